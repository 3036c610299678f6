"""Checks the page's size against the README's "one file of about N kB".

The README must give the figure once. The page's size must be within a
tenth of N kB, where a kB is 1000 bytes. A learner copies the page to a
host or a phone, and the README's figure tells them what to expect. The
figure stays true only if a build checks it.
"""

import os
import re
import unittest

import harness

# How near the page's size must be to the README's figure, as a fraction
# of the figure.
WITHIN = 0.1


class PageSizeTest(unittest.TestCase):
    page = None
    readme = None

    def test_the_page_is_the_size_the_readme_gives(self):
        with open(self.readme, encoding="utf-8") as file:
            said = re.findall(r"one file of about (\d+) kB", file.read())
        self.assertEqual(len(said), 1, "the README gives the page's size once")
        size = os.path.getsize(self.page) / 1000
        wanted = int(said[0])
        self.assertLessEqual(
            abs(size - wanted), wanted * WITHIN, "the page is %.1f kB, the README says %d" % (size, wanted)
        )


def take(arguments):
    PageSizeTest.page = arguments.page
    PageSizeTest.readme = arguments.readme


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--page", required=True, help="the page built")
    parser.add_argument("--readme", required=True, help="the README that gives its size")
    harness.main(parser, take)
