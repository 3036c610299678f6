"""The README's session is what a terminal shows.

The program runs on a pseudo-terminal and is typed the session's entries, each
once its prompt is on the screen, then a key at the pause. What the terminal
shows, with its line ends made plain again and without the blanks that end a
line (a screen shows none), must be the README's block, byte for byte.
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
    """The text a terminal shows for what it was sent: plain line ends, and no
    blanks at the end of a line."""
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
        # Whatever the prompts and the pause say, it is the comparison below
        # that judges them: every prompt ends so, and the pause is known by
        # the terminal's mode. A wait for a prompt fails once the pause has
        # the terminal, or the program has ended.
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
