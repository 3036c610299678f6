"""The whole dialogue through pipes: exact output, no errors, status 1."""

import os
import stat
import subprocess
import tempfile
import unittest

import demo
from demo import NAN, Target

# Only a guard against a hang; no test depends on how long a run takes.
HANG_GUARD_SECONDS = 60

# Entries typed, the quotient's renderings, the comparison line.
ENTRY_SETS = [
    ("sum and quotient", "10\n4\n2.5\n7\n", ("2.5",), "a2 < b2\n"),
    ("six digits", "1\n3\n5\n5\n", ("0.333333",), "a2 == b2\n"),
    ("whole quotient", "6\n3\n9\n1\n", ("2",), "a2 > b2\n"),
    ("two numbers on one line", "10 4\n2.5\n7\n", ("2.5",), "a2 < b2\n"),
    ("last entry without a line end", "10\n4\n2.5\n7", ("2.5",), "a2 < b2\n"),
    ("decimal comma", "2,5\n4\n2.5\n7\n", ("inf",), "a2 == b2\n"),
    ("negative zero divisor", "1\n-0\n-0\n0\n", ("-inf",), "a2 == b2\n"),
    # Float quotients whose six digits differ from the exact quotient's.
    ("single precision 27/29", "27\n29\n1\n2\n", ("0.931035",), "a2 < b2\n"),
    ("single precision 16/51", "16\n51\n1\n2\n", ("0.313726",), "a2 < b2\n"),
    ("single precision 7/71", "7\n71\n1\n2\n", ("0.0985916",), "a2 < b2\n"),
    ("single precision 3118990/4972606", "3118990\n4972606\n1\n2\n", ("0.627235",), "a2 < b2\n"),
    ("a word", "ciao\n4\n2.5\n7\n", NAN, "a2 == b2\n"),
    ("immediate end of input", "", NAN, "a2 == b2\n"),
]


def run(entries=b"", stdin=None, stdout=subprocess.PIPE, env=None, close_stdin=False):
    """Runs the program once; entries go through a pipe unless stdin is given."""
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
        self.transcripts = [demo.transcript(q, comparison) for q in quotients]

    def check(self, test, raw):
        if Target.windows:
            # Text mode ends every line in \r\n; the pause prompt is the
            # interpreter's own, so only its place right after is checked.
            text = raw.decode("ascii")
            self._assert_one_of(test, text, [t.replace("\n", "\r\n") for t in self.transcripts], prefix=True)
            test.assertRegex(text.rsplit("b2\r\n", 1)[1], r"\S", "the pause prompt follows the comparison")
        else:
            pause = demo.POSIX_PAUSE + "\n"
            self._assert_one_of(test, raw.decode("ascii"), [t + pause for t in self.transcripts], prefix=False)

    @staticmethod
    def _assert_one_of(test, text, candidates, prefix):
        matches = [c for c in candidates if (text.startswith(c) if prefix else text == c)]
        if not matches:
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
    def test_exhausted_or_missing_input_neither_hangs_nor_fails(self):
        with open(os.devnull, "rb") as null:
            for name, kwargs in [("/dev/null", {"stdin": null}), ("closed", {"close_stdin": True})]:
                with self.subTest(name):
                    result = run(**kwargs)
                    ExpectedOutput(NAN, "a2 == b2\n").check(self, result.stdout)
                    self.assertEqual(result.returncode, 1)

    def test_full_output_device_is_not_a_crash(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        with open("/dev/full", "wb") as full:
            result = run(entries=b"10\n4\n2.5\n7\n", stdout=full)
        self.assertEqual(result.returncode, 1)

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
            result = run(entries=b"10\n4\n2.5\n7\n", env=env)
            self.assertFalse(os.path.exists(marker))
            ExpectedOutput(("2.5",), "a2 < b2\n").check(self, result.stdout)


if __name__ == "__main__":
    demo.main()
