"""Checks the benchmark's yardstick, bench/bare_dialogue.cpp, against the
program.

The yardstick is the program's dialogue with bare numbers. The test types
the README's session and every entry set of dialogue_test into both. The
yardstick must print what the program prints on standard output, byte for
byte, and end with the same status. The yardstick keeps its own copy of
the program's texts. This test is what keeps the two copies the same.
"""

import subprocess
import unittest

import demo
import harness
from dialogue_test import ENTRY_SETS, HANG_GUARD_SECONDS

# The two programs, and the command that starts each of them: an
# emulator, or nothing.
PROGRAM = None
YARDSTICK = None
LAUNCHER = []


def run(program, entries):
    # The key for the pause follows the entries, so the run ends.
    return subprocess.run(
        LAUNCHER + [program],
        input=(entries + "k").encode(),
        capture_output=True,
        timeout=HANG_GUARD_SECONDS,
    )


class YardstickTest(unittest.TestCase):
    def test_prints_what_the_program_prints(self):
        cases = [("the README's session", demo.SESSION_LINES)] + [
            (name, entries) for name, entries, *_ in ENTRY_SETS
        ]
        for name, entries in cases:
            with self.subTest(name):
                program, yardstick = run(PROGRAM, entries), run(YARDSTICK, entries)
                self.assertEqual(yardstick.stdout.decode(), program.stdout.decode())
                self.assertEqual(yardstick.returncode, program.returncode)


def take(arguments):
    global PROGRAM, YARDSTICK, LAUNCHER
    PROGRAM, YARDSTICK, LAUNCHER = arguments.program, arguments.yardstick, arguments.launcher


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--program", required=True, help="the program")
    parser.add_argument("--yardstick", required=True, help="the bare-number dialogue")
    parser.add_argument("launcher", nargs="*", help="what starts each, such as an emulator")
    harness.main(parser, take)
