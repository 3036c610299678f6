"""Checks the README's table of entries against dialogue_cases.json.

The table must be the one that readme_cases.py makes from the cases. The
table's first case must be the README's own session: its typed lines
must equal the session's entries, as demo reads them from the README.
"""

import unittest

import demo
import harness
import readme_cases


class ReadmeCasesTest(unittest.TestCase):
    readme = None

    def test_the_table_is_made_from_the_cases(self):
        with open(self.readme, encoding="utf-8") as file:
            text = file.read()
        self.assertEqual(
            text, readme_cases.made(text), "run: python3 tests/program/readme_cases.py --write README.md"
        )

    def test_the_readme_case_is_the_session(self):
        cases = {case["name"]: case for case in readme_cases.load()}
        self.assertEqual(cases[readme_cases.README_CASES[0]]["typed"], demo.SESSION_LINES)


def take(arguments):
    ReadmeCasesTest.readme = arguments.readme


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--readme", required=True, help="the README")
    harness.main(parser, take)
