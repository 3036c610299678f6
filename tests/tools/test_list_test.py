"""Checks that every test this build registers is in HACKING.md's list.

The list is the bullets after the line <!-- registered tests -->, up to the
first blank line. Each name in backticks there stands for the tests it
names. A word in capitals stands for any part of a name (page_test_ENGINE,
presets_test_HOST). A * stands for any text (Numero*). A name that starts
with _ adds to the name before it on its line (dialogue_test, _cxxNN).
"""

import json
import re
import subprocess
import unittest

import harness

MARKER = "<!-- registered tests -->"


def listed(hacking):
    """Returns the patterns of the names in the list, as regular expressions."""
    with open(hacking, encoding="utf-8") as file:
        lines = file.read().split("\n")
    start = lines.index(MARKER) + 1
    end = lines.index("", start)
    patterns = []
    for line in lines[start:end]:
        stem = ""
        for name in re.findall(r"`([^`]+)`", line):
            if name.startswith("_"):
                name = stem + name
            else:
                stem = name
            parts = re.split(r"([A-Z]{2,}|\*)", name)
            patterns.append(
                "".join(
                    "\\w+" if re.fullmatch(r"[A-Z]{2,}", part) else ".*" if part == "*" else re.escape(part)
                    for part in parts
                )
            )
    return patterns


class TestListTest(unittest.TestCase):
    build = ctest = hacking = None

    def test_every_registered_test_is_listed(self):
        shown = subprocess.run(
            [self.ctest, "--show-only=json-v1"], cwd=self.build, capture_output=True, text=True, check=True
        ).stdout
        registered = [test["name"] for test in json.loads(shown)["tests"]]
        self.assertIn("test_list_test", registered, "the tests as CTest registers them here")
        patterns = listed(self.hacking)
        missing = [
            name for name in registered if not any(re.fullmatch(pattern, name) for pattern in patterns)
        ]
        self.assertEqual(missing, [], "tests that HACKING.md's list of the tests leaves out")


def take(arguments):
    TestListTest.build, TestListTest.ctest, TestListTest.hacking = (
        arguments.build,
        arguments.ctest,
        arguments.hacking,
    )


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--ctest", required=True, help="the ctest that lists its tests")
    parser.add_argument("--hacking", required=True, help="HACKING.md")
    harness.main(parser, take)
