"""Runs the whole dialogue through pipes, for each of the dialogue's cases.

The oracle is demo.transcripts. It makes a case's possible transcripts
from the texts of the README's session and the case's quotients and
comparison. Each run must print one of them, followed by the pause
prompt. It must write nothing to standard error, and it must end with
status 1. Further tests check these:
- If the input ends at once, the run passes the same three checks.
- The program ends with status 1 when its output device is full.
- The pause reads one byte and leaves the rest.
- The pause never runs a program named pause from PATH.
"""

import os
import stat
import subprocess
import tempfile
import threading
import unittest

import demo
from demo import Target

# This timeout only guards against a hang. No test depends on how long a
# run takes.
HANG_GUARD_SECONDS = 60

# The dialogue's cases, each as its name, the entries typed, the
# quotient's renderings and the comparison line.
ENTRY_SETS = [(name, case.typed, case.quotients, case.comparison) for name, case in demo.CASES.items()]
SESSION = demo.CASES["the README's session"]
AT_ONCE = demo.CASES["end of input at once"]


def run(entries=b"", stdin=None, stdout=subprocess.PIPE, env=None, close_stdin=False):
    """Runs the program once. ENTRIES go through a pipe unless STDIN is
    given or CLOSE_STDIN is set."""
    return subprocess.run(
        Target.command,
        input=None if stdin is not None or close_stdin else entries,
        stdin=stdin,
        stdout=stdout,
        stderr=subprocess.PIPE,
        env=env,
        timeout=HANG_GUARD_SECONDS,
        preexec_fn=(lambda: os.close(0)) if close_stdin else None,
    )


class ExpectedOutput:
    """Matches a run's raw bytes against the transcripts it may print."""

    def __init__(self, quotients, comparison):
        self.transcripts = demo.transcripts(quotients, comparison)

    def check(self, test, raw):
        text = raw.decode("ascii")
        if Target.windows:
            # Text mode ends every line in \r\n. The pause prompt is the
            # interpreter's own, so the test checks only that some text
            # follows the comparison.
            candidates = [t.replace("\n", "\r\n") for t in self.transcripts]
            matches = [c for c in candidates if text.startswith(c)]
            if not matches:
                test.assertEqual(text, candidates[0])
            test.assertRegex(text[len(matches[0]) :], r"\S", "the pause prompt follows the comparison")
        else:
            candidates = [t + demo.POSIX_PAUSE + "\n" for t in self.transcripts]
            if text not in candidates:
                test.assertEqual(text, candidates[0])


class DialogueTest(unittest.TestCase):
    def test_entry_sets(self):
        for name, entries, quotients, comparison in ENTRY_SETS:
            with self.subTest(name):
                result = run(entries=entries.encode())
                ExpectedOutput(quotients, comparison).check(self, result.stdout)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.returncode, 1)


class RobustnessTest(unittest.TestCase):
    def test_end_of_input_at_once_neither_hangs_nor_fails(self):
        # The input ends in three ways: an empty pipe, an empty file, or no
        # standard input at all.
        with open(os.devnull, "rb") as null:
            for name, kwargs in [
                ("empty pipe", {}),
                ("/dev/null", {"stdin": null}),
                ("closed", {"close_stdin": True}),
            ]:
                with self.subTest(name):
                    result = run(**kwargs)
                    ExpectedOutput(AT_ONCE.quotients, AT_ONCE.comparison).check(self, result.stdout)
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(result.returncode, 1)

    def test_full_output_device_is_not_a_crash(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        with open("/dev/full", "wb") as full:
            result = run(entries=demo.SESSION_LINES.encode(), stdout=full)
        self.assertEqual(result.returncode, 1)

    def test_pause_takes_one_byte_and_leaves_the_rest(self):
        if Target.windows:
            self.skipTest("Windows runs its interpreter's own pause")
        # The test sends the bytes after the entries only once the pause
        # prompt is out, so only the pause can read them. The test keeps the
        # pipe's reading end open, to read afterwards what the program left.
        reading, writing = os.pipe()
        program = subprocess.Popen(
            Target.command, stdin=reading, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        guard = threading.Timer(HANG_GUARD_SECONDS, program.kill)
        guard.start()
        try:
            os.write(writing, demo.SESSION_LINES.encode())
            shown = b""
            while not shown.endswith(demo.POSIX_PAUSE.encode()):
                more = program.stdout.read1(4096)
                self.assertTrue(more, "the pause prompt appears: %r" % shown)
                shown += more
            os.write(writing, b"AB")
            os.close(writing)
            program.communicate()
        finally:
            guard.cancel()
        self.assertEqual(program.returncode, 1)
        self.assertEqual(os.read(reading, 16), b"B")
        os.close(reading)

    def test_pause_program_on_path_is_never_run(self):
        if Target.windows:
            self.skipTest("Windows runs its interpreter's built-in pause")
        with tempfile.TemporaryDirectory() as bait:
            marker = os.path.join(bait, "ran")
            pause = os.path.join(bait, "pause")
            with open(pause, "w") as script:
                script.write("#!/bin/sh\necho hijacked\ntouch '%s'\n" % marker)
            os.chmod(pause, stat.S_IRWXU)
            env = dict(os.environ, PATH=bait + os.pathsep + os.environ.get("PATH", ""))
            result = run(entries=demo.SESSION_LINES.encode(), env=env)
            self.assertFalse(os.path.exists(marker))
            ExpectedOutput(SESSION.quotients, SESSION.comparison).check(self, result.stdout)


if __name__ == "__main__":
    demo.main(__doc__)
