"""Makes the README's table of what some entries print.

The table comes from dialogue_cases.json, the cases that the dialogue
tests run. It has one row for each case named in README_CASES, in that
order. Without --write, the script prints the table. With --write, it
puts the table into README.md between the BEGIN and END markers.
readme_cases_test checks that the README's table is the one made here.

  python3 readme_cases.py [--write] README.md
"""

import json
import os
import sys

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dialogue_cases.json")
README_CASES = ["the README's session", "whole quotient", "six digits", "a decimal comma", "a word"]
BEGIN = "<!-- made from tests/program/dialogue_cases.json -->"
END = "<!-- end of what dialogue_cases.json made -->"


def load():
    """Returns the cases, as dialogue_cases.json gives them."""
    with open(CASES, encoding="utf-8") as file:
        return json.load(file)


def table():
    cases = {case["name"]: case for case in load()}
    lines = ["| you type | the quotient line ends in | the comparison prints |", "|---|---|---|"]
    for name in README_CASES:
        case = cases[name]
        typed = ", ".join("`%s`" % entry for entry in case["typed"].strip("\n").split("\n"))
        quotient = " or ".join("`%s`" % rendering for rendering in case["quotient"])
        lines.append("| %s | %s | `%s` |" % (typed, quotient, case["comparison"]))
    return "\n".join(lines)


def made(readme_text):
    """Returns README_TEXT with the table between the markers made anew
    from the cases."""
    start = readme_text.index(BEGIN) + len(BEGIN)
    end = readme_text.index(END)
    return readme_text[:start] + "\n" + table() + "\n" + readme_text[end:]


def main():
    write = "--write" in sys.argv
    readme = [argument for argument in sys.argv[1:] if argument != "--write"][0]
    text = open(readme, encoding="utf-8").read()
    if write:
        open(readme, "w", encoding="utf-8").write(made(text))
    else:
        print(table())


if __name__ == "__main__":
    main()
