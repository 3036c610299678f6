"""Tests the dialogue on a real pseudo-terminal, as a person at a console sees it.

The oracle is demo.py's steps, taken from the README's session, and the
terminal's settings from before the run. The tests check each case that a
terminal can type, that one key ends the pause unechoed with status 1,
that signals and Ctrl-Z during the pause leave the terminal as it was, and
that the pause leaves no input unread. Under Wine, one test checks the
Windows build's pause."""

import os
import re
import resource
import shlex
import shutil
import signal
import sys
import termios
import time
import unittest

import pexpect

import demo
from demo import END_OF_INPUT, PROMPT_END, TYPED_AHEAD, Target

# This timeout only guards against a hang. No test depends on how long a
# run takes.
HANG_GUARD_SECONDS = 30
# The interval at which a wait polls the terminal's mode.
POLL_SECONDS = 0.05

# Texts that the program shows only when it waits: for an entry at a
# prompt, or for a key at the pause. A wait for a dialogue text fails as
# soon as one of these comes first, because the text would then never come.
WAITS = (PROMPT_END, demo.POSIX_PAUSE)

# A script that runs the program, prints its exit status, and then reads
# one line from the same terminal. Any input that the program left unread
# comes first in that line.
LEFTOVER_READER = """
import subprocess, sys
status = subprocess.call(sys.argv[1:])
print("status=%d" % status, flush=True)
print("left=%r" % sys.stdin.readline(), flush=True)
"""
# The text that LEFTOVER_READER shows once the program has ended.
READER_STATUS = "status="


def spawn(command, arguments, **options):
    """Starts COMMAND on a new pseudo-terminal, under the hang guard. Every
    step here first waits for the program's output or terminal mode. So
    pexpect's delays of 50 ms before each send and 100 ms after closing are
    not needed; they took most of this test's time. The delay for ending a
    child that still runs at the end stays, because the child must be gone
    before the next test."""
    child = pexpect.spawn(command, arguments, timeout=HANG_GUARD_SECONDS, encoding="ascii", **options)
    child.delaybeforesend = None
    child.ptyproc.delayafterclose = 0
    return child


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def on_terminal(line):
    """LINE as the terminal shows it, with each "\\n" as "\\r\\n"."""
    return line.replace("\n", "\r\n")


def quotient_pattern(renderings):
    return "(%s)" % "|".join(re.escape(r) for r in renderings)


def shown_so_far(child):
    """What CHILD showed, up to the end of the match that ended its last wait."""
    return child.before + (child.after if isinstance(child.after, str) else "")


def expect_first(test, child, wanted, later=(), what=None):
    """Waits for WANTED, a regular expression, in CHILD's next output, and
    returns its match. LATER are texts that come only after WANTED. The
    wait fails at once if one of them comes first or the output ends.
    WANTED would then never come, and the hang guard would only delay the
    failure. The match that starts first wins, so a LATER text inside
    WANTED's own match does not count."""
    patterns = [wanted] + [re.escape(text) for text in later]
    index = child.expect(patterns + [pexpect.EOF])
    if index == 0:
        return child.match
    how = "its output ended" if index == len(patterns) else "it showed %r first" % child.after
    test.fail("%s never came: %s, after %r" % (what or repr(wanted), how, child.before))


def in_key_mode(child):
    """Whether the terminal reads single keys without echo (the pause's mode)."""
    local_modes = termios.tcgetattr(child.child_fd)[3]
    return not local_modes & (termios.ICANON | termios.ECHO)


def expect_before_key_mode(test, child, text):
    """Waits for TEXT, which the program shows before its pause. It fails at
    once if CHILD's output ends, or if the terminal enters the pause's mode
    first. Either means the program has gone past TEXT."""
    deadline = time.monotonic() + HANG_GUARD_SECONDS
    while time.monotonic() < deadline:
        index = child.expect_exact([text, pexpect.EOF, pexpect.TIMEOUT], timeout=POLL_SECONDS)
        if index == 0:
            return
        if index == 1:
            test.fail("%r never came: the output ended, after %r" % (text, child.before))
        if in_key_mode(child):
            test.fail("%r never came: the pause took the terminal, after %r" % (text, child.before))
    test.fail("%r never came, after %r" % (text, child.before))


def wait_for_key_mode(test, child, ended=()):
    """Waits until the terminal is in the pause's mode. The program sets the
    mode in its own time, after its last output. The wait fails at once if
    CHILD's output ends, or if it shows one of the texts ENDED, which mean
    that the program has ended."""
    deadline = time.monotonic() + HANG_GUARD_SECONDS
    patterns = [re.escape(text) for text in ended] + [pexpect.EOF, pexpect.TIMEOUT]
    while time.monotonic() < deadline:
        if in_key_mode(child):
            return
        # The wait for output replaces a sleep between polls.
        if child.expect(patterns, timeout=POLL_SECONDS) != len(patterns) - 1:
            test.fail("the pause never took the terminal: the program ended, after %r" % shown_so_far(child))
    test.fail("the pause never took the terminal: no single keys without echo")


class Console:
    """The program on a fresh terminal, and the settings it started with.
    ENDED are texts that mean the program has ended, other than the end of
    output. They come from whatever started the program, if anything did."""

    def __init__(self, test, command=None, preexec_fn=no_core_dumps, ended=()):
        self.test = test
        self.ended = tuple(ended)
        command = command or Target.command
        self.child = spawn(command[0], command[1:], preexec_fn=preexec_fn)
        test.addCleanup(self.child.close, force=True)
        self.settings_before = termios.tcgetattr(self.child.child_fd)

    def expect(self, text, later=WAITS):
        """Waits for TEXT. It fails as soon as the terminal shows one of
        LATER, or shows that the program has ended."""
        expect_first(self.test, self.child, re.escape(text), later + self.ended, repr(text))

    # The steps of demo.walk.
    def show(self, text):
        self.expect(on_terminal(text))

    def ask(self, prompt, entry):
        # Waiting for the prompt before typing checks that the prompt is on
        # the screen before the program waits for the entry.
        self.expect(prompt)
        if entry == END_OF_INPUT:
            self.child.sendeof()
        elif entry is not TYPED_AHEAD:
            self.child.sendline(entry)
            self.expect(entry + "\r\n")

    def result(self, renderings):
        expect_first(self.test, self.child, quotient_pattern(renderings), WAITS + self.ended, "the quotient")

    def run_to_pause(self, case):
        demo.walk(self, case)
        self.expect_waiting_at_pause()

    def expect_waiting_at_pause(self):
        # Another prompt instead of the pause would wait for an entry.
        self.expect(demo.POSIX_PAUSE, later=(PROMPT_END,))
        wait_for_key_mode(self.test, self.child, self.ended)
        self.test.assertTrue(self.child.isalive(), "the pause waits for a key")

    def expect_end(self):
        self.child.expect(pexpect.EOF)
        self.child.wait()
        self.test.assertEqual(
            termios.tcgetattr(self.child.child_fd),
            self.settings_before,
            "the terminal is left as the program found it",
        )
        return self.child


class PosixPauseTest(unittest.TestCase):
    """Tests of the pause that the POSIX build implements itself."""

    def setUp(self):
        if Target.host_pause:
            self.skipTest("the pause of the POSIX build")


class TerminalTest(unittest.TestCase):
    """Runs at a terminal, whichever code does the pause. Wine's console is
    skipped."""

    def setUp(self):
        if Target.windows:
            self.skipTest("Wine's console draws its text its own way")

    # Each run: its name, the dialogue case it types, and the key that ends
    # the pause.
    RUNS = [
        ("each prompt waits for its entry", "the README's session", "x"),
        (
            "a second number on a line is taken without waiting",
            "two numbers on one line",
            "\x1b[A",  # an arrow key: one press, several bytes
        ),
        ("end of input at the first prompt still pauses", "end of input at once", " "),
    ]

    def test_every_case_a_terminal_can_type(self):
        """Runs each case of dialogue_cases.json that a terminal can type,
        including newly added ones. It types the lines at the prompts, and
        the end of input where the case ends its input. It checks the output
        and the pause."""
        for name, case in demo.CASES.items():
            if case.pipe_only:
                continue
            with self.subTest(name):
                console = Console(self)
                console.run_to_pause(case)
                console.child.send(" ")
                self.assertEqual(console.expect_end().exitstatus, 1)

    def test_one_key_ends_the_pause_unechoed(self):
        for name, case, key in self.RUNS:
            with self.subTest(name):
                console = Console(self)
                console.run_to_pause(demo.CASES[case])
                console.child.send(key)
                child = console.expect_end()
                self.assertEqual(child.before, "\r\n", "the key is not echoed; the pause ends its line")
                self.assertEqual(child.exitstatus, 1)


class SignalTest(PosixPauseTest):
    def test_ending_signal_during_pause_restores_terminal_first(self):
        interrupts = [
            ("Ctrl-C", signal.SIGINT, lambda child: child.sendintr()),
            ("Ctrl-\\", signal.SIGQUIT, lambda child: child.sendcontrol("\\")),
            ("SIGTERM", signal.SIGTERM, lambda child: child.kill(signal.SIGTERM)),
            ("SIGHUP", signal.SIGHUP, lambda child: child.kill(signal.SIGHUP)),
        ]
        for name, expected, interrupt in interrupts:
            with self.subTest(name):
                console = Console(self)
                console.run_to_pause(demo.CASES["six digits"])
                interrupt(console.child)
                child = console.expect_end()
                self.assertIsNone(child.exitstatus)
                self.assertEqual(child.signalstatus, expected)


class LeftoverTest(PosixPauseTest):
    """The shell reads whatever the pause leaves in the terminal's input.
    So the pause must take a key whole, and end only on a key press."""

    def run_with_reader(self, preexec_fn=no_core_dumps):
        command = [sys.executable, "-B", "-c", LEFTOVER_READER] + Target.command
        console = Console(self, command, preexec_fn, ended=(READER_STATUS,))
        console.run_to_pause(demo.CASES["whole quotient"])
        return console

    def expect_nothing_left(self, console):
        status = expect_first(self, console.child, re.escape(READER_STATUS) + r"(-?\d+)\r\n")
        self.assertEqual(status.group(1), "1", "the program's status")
        console.child.sendline("end")
        console.child.expect(r"left=(.*)\r\n")
        self.assertEqual(console.child.match.group(1), repr("end\n"))

    def test_an_arrow_key_is_taken_whole(self):
        console = self.run_with_reader()
        console.child.send("\x1b[A")
        self.expect_nothing_left(console)

    def test_a_signal_ignored_before_the_pause_stays_ignored(self):
        def ignoring_hangups():
            no_core_dumps()
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

        console = self.run_with_reader(ignoring_hangups)
        # If the hangup ended the pause, the key would be left unread. The
        # key is sent only once the hangup has reached the program. Sent at
        # once, it could reach the pause first and end it before the hangup.
        program = child_of(console.child.pid)
        os.killpg(console.child.pid, signal.SIGHUP)
        wait_until_not_pending(self, program, signal.SIGHUP)
        console.child.send("k")
        self.expect_nothing_left(console)


def child_of(parent):
    """The process id of PARENT's only child, read from /proc."""
    children = []
    for entry in os.listdir("/proc"):
        try:
            with open(os.path.join("/proc", entry, "stat")) as stat:
                # The fields after the process name, which ends at the last ")".
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == parent:
            children.append(int(entry))
    if len(children) != 1:
        raise AssertionError("%d has one child, not %r" % (parent, children))
    return children[0]


def pending_signals(pid):
    """The signals pending for process PID, as a mask with bit N-1 for
    signal N. It returns None once the process is gone or a zombie."""
    try:
        with open("/proc/%d/status" % pid) as status:
            fields = dict(line.split(":", 1) for line in status if ":" in line)
    except OSError:
        return None
    if fields.get("State", "").split()[:1] in (["Z"], ["X"]):
        return None
    return int(fields["SigPnd"], 16) | int(fields["ShdPnd"], 16)


def wait_until_not_pending(test, pid, signal_number):
    """Waits until SIGNAL_NUMBER is no longer pending for process PID. The
    kernel drops an ignored, unblocked signal at once. A blocked signal
    stays pending until the process unblocks it; it is then taken, or
    dropped if ignored. Once a caught signal is taken, its handler has run."""
    deadline = time.monotonic() + HANG_GUARD_SECONDS
    while time.monotonic() < deadline:
        pending = pending_signals(pid)
        if pending is None or not pending & (1 << (signal_number - 1)):
            return
        time.sleep(POLL_SECONDS / 10)
    test.fail("signal %d stayed pending in process %d" % (signal_number, pid))


class JobControlTest(PosixPauseTest):
    """Ctrl-Z during the pause, then fg (or bg first), under a job-control shell.

    The test needs a shell. A program spawned directly on a terminal leads
    its own session, so its process group is orphaned. The kernel discards
    the terminal's stop signals for an orphaned group."""

    SHELLS = [("bash", ["--norc", "--noprofile", "-i"]), ("dash", ["-i"])]
    PROMPT = "@@> "
    SETTINGS = re.compile(r"<<([0-9a-f:]+)>>")

    def test_stopped_pause_gives_the_terminal_back_and_takes_it_again(self):
        for shell, arguments in self.SHELLS:
            with self.subTest(shell):
                session = self.stopped_at_pause(shell, arguments)
                self.continue_and_end(session)

    def test_pause_continued_in_background_stops_again_and_leaves_the_terminal(self):
        # In the background, the pause must not take the terminal from the
        # shell. Setting the terminal's mode stops the program again, until
        # it is in the foreground.
        for shell, arguments in self.SHELLS:
            with self.subTest(shell):
                session = self.stopped_at_pause(shell, arguments)
                session.sendline("bg")
                session.expect_exact(self.PROMPT)
                self.wait_until_stopped(session)
                self.assertEqual(
                    self.terminal_settings(session),
                    self.before,
                    "in the background, the terminal is as it was",
                )
                self.continue_and_end(session)

    def stopped_at_pause(self, shell, arguments):
        """A shell session whose program was stopped by Ctrl-Z at the pause."""
        if shutil.which(shell) is None:
            self.skipTest("no %s here" % shell)
        # An empty HISTFILE keeps bash from writing its history to $HOME.
        env = dict(os.environ, PS1=self.PROMPT, TERM="dumb", HISTFILE="")
        session = spawn(shell, arguments, env=env)
        self.addCleanup(session.close, force=True)
        session.expect_exact(self.PROMPT)
        self.before = self.terminal_settings(session)

        self.command = " ".join(shlex.quote(word) for word in Target.command)
        session.sendline(self.command)
        console = ShellConsole(self, session, self.PROMPT)
        demo.walk(console, demo.CASES["the README's session"])
        console.expect_waiting_at_pause()

        session.sendcontrol("z")
        session.expect_exact(self.PROMPT)
        self.assertEqual(
            self.terminal_settings(session), self.before, "while stopped, the terminal is as it was"
        )
        return session

    def continue_and_end(self, session):
        """Sends fg, then checks that one key ends the pause, unechoed, with
        status 1, and that the terminal is as it was."""
        session.sendline("fg")
        # The shell names the job it continues, then the pause takes the
        # terminal again. A shell prompt instead of either means that there
        # was no job to continue, or that it has ended.
        named = self.command + "\r\n"
        expect_first(self, session, re.escape(named), [self.PROMPT], repr(named))
        wait_for_key_mode(self, session, [self.PROMPT])
        session.send("k")
        session.expect_exact(self.PROMPT)
        self.assertNotIn("k", session.before, "the key is not echoed")
        session.sendline("echo status=$?")
        session.expect(r"status=(\d+)\r\n")
        self.assertEqual(session.match.group(1), "1")
        self.assertEqual(
            self.terminal_settings(session), self.before, "after the pause, the terminal is as it was"
        )
        session.sendline("exit")
        session.expect(pexpect.EOF)

    def wait_until_stopped(self, session):
        """Runs "jobs" until the shell reports the job stopped. It fails at
        once if the shell reports it neither stopped nor running, because
        the job has then ended."""
        deadline = time.monotonic() + HANG_GUARD_SECONDS
        while time.monotonic() < deadline:
            session.sendline("jobs")
            session.expect_exact(self.PROMPT)
            if "Stopped" in session.before:
                return
            if "Running" not in session.before:
                break
            time.sleep(0.1)
        self.fail("the pause, continued in the background, never stopped again: %r" % session.before)

    def terminal_settings(self, session):
        session.sendline('echo "<<$(stty -g)>>"')
        session.expect(self.SETTINGS)
        settings = session.match.group(1)
        session.expect_exact(self.PROMPT)
        return settings


class ShellConsole(Console):
    """The program started from a shell on the session's terminal. The
    shell's PROMPT means that the program has ended."""

    def __init__(self, test, session, prompt):
        self.test = test
        self.child = session
        self.ended = (prompt,)


class WineConsole:
    """The Windows build on a terminal under Wine. Wine's console draws text
    with cursor movements, so a blank may arrive as "move one right"."""

    CURSOR_RIGHT = re.compile(r"\x1b\[(\d*)C")
    OTHER_ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r")

    def __init__(self, test):
        self.child = pexpect.spawn(
            Target.command[0],
            Target.command[1:],
            timeout=HANG_GUARD_SECONDS,
            encoding="ascii",
            codec_errors="replace",
        )
        test.addCleanup(self.child.close, force=True)
        self.raw = ""
        self.seen = 0

    # The steps of demo.walk. The console may draw leading blanks and tabs
    # as cursor movements, so show looks for a fixed text line by line,
    # stripped.
    def show(self, text):
        for line in text.split("\n"):
            if line.strip():
                self.wait_for(line.strip())

    def ask(self, prompt, entry):
        self.wait_for(prompt)
        self.child.send(entry + "\r")

    def result(self, renderings):
        self.wait_for(*renderings)

    def wait_for(self, *texts):
        """Waits for the first of TEXTS to appear after what was seen so far."""
        # An escape sequence can be split between reads, so the whole output
        # is converted to plain text again each time.
        while True:
            plain = self._plain()
            found = [(plain.find(text, self.seen), text) for text in texts]
            found = [(at, text) for at, text in found if at >= 0]
            if found:
                at, text = min(found)
                self.seen = at + len(text)
                return
            self.raw += self.child.read_nonblocking(4096, timeout=HANG_GUARD_SECONDS)

    def _plain(self):
        text = self.CURSOR_RIGHT.sub(lambda m: " " * int(m.group(1) or 1), self.raw)
        return self.OTHER_ESCAPES.sub("", text)


class WineConsoleTest(unittest.TestCase):
    def setUp(self):
        if not Target.windows:
            self.skipTest("the pause of the Windows build")

    def test_pause_waits_for_a_key_then_the_program_exits_1(self):
        console = WineConsole(self)
        demo.walk(console, demo.CASES["the README's session"])
        console.wait_for("Press any key")
        # A pause that waits for a key is still running three seconds later.
        with self.assertRaises(pexpect.TIMEOUT):
            console.child.expect(pexpect.EOF, timeout=3)
        console.child.send("x")
        console.child.expect(pexpect.EOF)
        console.child.wait()
        self.assertEqual(console.child.exitstatus, 1)


if __name__ == "__main__":
    demo.main(__doc__)
