"""How every test script here takes its arguments and runs its tests.

Each script names its own arguments with argparse; -k PATTERN and
--failfast go on to unittest, as they would with python -m unittest. A
script that runs a command takes it last, after --, so that the command's
own options are not read as the script's.
"""

import argparse
import sys
import unittest


def parser(description):
    """A parser for a script whose docstring is its description."""
    parser = argparse.ArgumentParser(
        description=description, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("-k", dest="patterns", action="append", default=[], help="run only matching tests")
    parser.add_argument("--failfast", action="store_true", help="stop at the first failure")
    return parser


def main(parser, take):
    """Parses the command line, hands the script's arguments to take, and
    runs the tests of the script that was started."""
    arguments = parser.parse_args()
    take(arguments)
    argv = [sys.argv[0]]
    for pattern in arguments.patterns:
        argv += ["-k", pattern]
    if arguments.failfast:
        argv.append("--failfast")
    unittest.main(module="__main__", argv=argv, verbosity=2)
