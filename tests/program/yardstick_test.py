"""The page's yardstick, bare_dialogue.cpp, is the program's dialogue with
bare numbers: for the README's session and every entry set of the dialogue
test, it prints what the program prints, byte for byte, and ends with the
same status. Its texts are its own copy of the program's, so this is what
holds the two together.
"""

import subprocess
import unittest

import demo
import harness
from dialogue_test import ENTRY_SETS, HANG_GUARD_SECONDS

# The two programs, and what starts them (an emulator, or nothing).
PROGRAM = None
YARDSTICK = None
LAUNCHER = []


def run(program, entries):
    # The key for the pause follows the entries.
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
