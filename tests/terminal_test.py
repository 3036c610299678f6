"""The dialogue on a real pseudo-terminal, as a person at a console sees it."""

import re
import resource
import signal
import termios
import unittest

import pexpect

import demo
from demo import Target

# Only a guard against a hang; no test depends on how long a run takes.
HANG_GUARD_SECONDS = 30

PROMPTS = ["inserisci il valore di a1 : ", "inserisci il valore di b1 : ",
           "inserisci il valore di a2 : ", "inserisci il valore di b2 : "]


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class Console:
    """The program on a fresh terminal, with the settings it started from."""

    def __init__(self, test):
        self.test = test
        self.child = pexpect.spawn(Target.command[0], Target.command[1:], timeout=HANG_GUARD_SECONDS,
                                   encoding="ascii", preexec_fn=no_core_dumps)
        test.addCleanup(self.child.close, force=True)
        self.settings_before = termios.tcgetattr(self.child.child_fd)

    def answer(self, prompt, entry):
        # Waiting for the prompt before typing shows it is on the screen
        # before the program waits for the entry.
        self.child.expect_exact(prompt)
        self.child.sendline(entry)

    def expect_line(self, pattern):
        self.child.expect(pattern + r"\r\n")

    def expect_waiting_at_pause(self):
        self.child.expect_exact(demo.POSIX_PAUSE)
        self.test.assertTrue(self.child.waitnoecho(), "echo is off while the pause waits")
        local_modes = termios.tcgetattr(self.child.child_fd)[3]
        self.test.assertFalse(local_modes & termios.ICANON, "the pause reads a key, not a line")
        self.test.assertTrue(self.child.isalive(), "the pause waits for a key")

    def expect_end(self):
        self.child.expect(pexpect.EOF)
        self.child.wait()
        self.test.assertEqual(termios.tcgetattr(self.child.child_fd), self.settings_before,
                              "the terminal is left as the program found it")
        return self.child

    def run_to_pause(self, entries, quotient, comparison):
        self.child.expect_exact("Alcuni esempi di utilizzo della classe Numero")
        self.expect_line(re.escape("ris = a + b -> ris = 0 + 4 = 4"))
        for prompt, entry in zip(PROMPTS[:2], entries[:2]):
            self.answer(prompt, entry)
        self.expect_line(re.escape("ris1 = a1 / b1 -> ") + quotient)
        for prompt, entry in zip(PROMPTS[2:], entries[2:]):
            self.answer(prompt, entry)
        self.expect_line(re.escape(comparison))
        self.expect_waiting_at_pause()


class TerminalTest(unittest.TestCase):
    def setUp(self):
        if Target.windows:
            self.skipTest("the pause of the POSIX build")

    def test_each_prompt_waits_and_one_key_ends_the_pause(self):
        console = Console(self)
        console.run_to_pause(["10", "4", "2.5", "7"], re.escape("2.5"), "a2 < b2")
        console.child.send("x")
        # The key is not echoed; the pause ends its line itself.
        console.child.expect_exact("\r\n")
        self.assertEqual(console.expect_end().exitstatus, 1)

    def test_second_number_on_a_line_is_taken_without_waiting(self):
        console = Console(self)
        console.answer(PROMPTS[0], "10 4")
        console.child.expect_exact(PROMPTS[1])
        console.expect_line(re.escape("ris1 = a1 / b1 -> 2.5"))
        console.answer(PROMPTS[2], "9")
        console.answer(PROMPTS[3], "1")
        console.expect_line(re.escape("a2 > b2"))
        console.expect_waiting_at_pause()
        console.child.send("\x1b[A")  # an arrow key: one press, several bytes
        self.assertEqual(console.expect_end().exitstatus, 1)

    def test_end_of_input_at_first_prompt_still_pauses(self):
        console = Console(self)
        console.child.expect_exact(PROMPTS[0])
        console.child.sendeof()
        console.child.expect_exact(PROMPTS[1])
        console.expect_line(re.escape("ris1 = a1 / b1 -> ") + "-?nan")
        for prompt in PROMPTS[2:]:
            console.child.expect_exact(prompt)
        console.expect_line(re.escape("a2 == b2"))
        console.expect_waiting_at_pause()
        console.child.send(" ")
        self.assertEqual(console.expect_end().exitstatus, 1)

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
                console.run_to_pause(["6", "3", "5", "5"], re.escape("2"), "a2 == b2")
                interrupt(console.child)
                child = console.expect_end()
                self.assertIsNone(child.exitstatus)
                self.assertEqual(child.signalstatus, expected)


class WineConsole:
    """The Windows build on a terminal under Wine, whose console draws its
    text with cursor movements: a blank becomes "move one right"."""

    CURSOR_RIGHT = re.compile(r"\x1b\[(\d*)C")
    OTHER_ESCAPES = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r")

    def __init__(self, test):
        self.child = pexpect.spawn(Target.command[0], Target.command[1:], timeout=HANG_GUARD_SECONDS,
                                   encoding="ascii", codec_errors="replace")
        test.addCleanup(self.child.close, force=True)
        self.raw = ""
        self.seen = 0

    def wait_for(self, text):
        # Escape sequences can be split between reads, so the whole output
        # is made plain again each time.
        while True:
            found = self._plain().find(text, self.seen)
            if found >= 0:
                self.seen = found + len(text)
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
        steps = [(PROMPTS[0], "10"), (PROMPTS[1], "4"), ("ris1 = a1 / b1 -> 2.5\n", None),
                 (PROMPTS[2], "2.5"), (PROMPTS[3], "7"), ("a2 < b2\n", None)]
        for text, entry in steps:
            console.wait_for(text)
            if entry is not None:
                console.child.send(entry + "\r")
        console.wait_for("Press any key")
        # A pause that waits for a key is still there three seconds on.
        with self.assertRaises(pexpect.TIMEOUT):
            console.child.expect(pexpect.EOF, timeout=3)
        console.child.send("x")
        console.child.expect(pexpect.EOF)
        console.child.wait()
        self.assertEqual(console.child.exitstatus, 1)


if __name__ == "__main__":
    demo.main()
