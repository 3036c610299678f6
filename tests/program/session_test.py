"""Checks that the README's session is what a terminal shows.

The program runs on a pseudo-terminal. The test types each of the
session's entries once its prompt is on the screen, then a key at the
pause. The oracle is the README's session block. The terminal's output,
with "\r\n" turned back into "\n" and the blanks at the end of each line
removed, must equal that block byte for byte. A screen shows no blank at
the end of a line, so the README has none.
"""

import io
import re
import unittest

import pexpect

import demo
import doc_blocks
import harness
from demo import Target
from terminal_test import HANG_GUARD_SECONDS, expect_before_key_mode, wait_for_key_mode


def as_shown(raw):
    """Returns the text a terminal shows for RAW. Each "\r\n" becomes "\n",
    and blanks at the end of a line are removed."""
    return re.sub(r"[ \t]+\n", "\n", raw.replace("\r\n", "\n"))


class SessionTest(unittest.TestCase):
    readme = None

    def test_the_readme_session_is_what_the_terminal_shows(self):
        if Target.windows:
            self.skipTest("Windows shows its interpreter's own pause prompt")
        shown = io.StringIO()
        child = pexpect.spawn(
            Target.command[0], Target.command[1:], timeout=HANG_GUARD_SECONDS, encoding="ascii"
        )
        self.addCleanup(child.close, force=True)
        child.logfile_read = shown
        # The waits do not check what the prompts and the pause say. The
        # comparison below checks that. Every prompt ends in PROMPT_END, and
        # the pause shows itself by the terminal's mode. A wait for a prompt
        # fails once the pause has the terminal or the program has ended.
        for entry in demo.SESSION:
            expect_before_key_mode(self, child, demo.PROMPT_END)
            child.sendline(entry)
        wait_for_key_mode(self, child)
        child.send("k")
        child.expect(pexpect.EOF)
        child.wait()
        self.assertEqual(child.exitstatus, 1)
        self.assertEqual(as_shown(shown.getvalue()), doc_blocks.block_text(self.readme, demo.SESSION_MARKER))


def take(arguments):
    demo.take_target(arguments)
    SessionTest.readme = arguments.readme


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--readme", required=True, help="the README whose session is checked")
    demo.target_arguments(parser)
    harness.main(parser, take)
