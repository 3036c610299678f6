"""Checks a 32-bit x86 build's own code for x87 arithmetic.

The build must leave its float and double arithmetic to SSE. The top of
src/numero.h says why. The float quotient must be a divss (or vdivss), and
no x87 add, subtract, multiply or divide may appear in the program's own
objects.
"""

import re
import subprocess
import unittest

import harness

X87_ARITHMETIC = re.compile(r"\sfi?(add|sub|subr|mul|div|divr)[sltp]?\s")
SSE_FLOAT_DIVISION = re.compile(r"\sv?divss\s")


def disassembly(objdump, path):
    return subprocess.run([objdump, "-d", path], check=True, capture_output=True, text=True).stdout


class SseArithmeticTest(unittest.TestCase):
    objdump = None
    objects = []

    def test_float_arithmetic_is_sse_only(self):
        listings = {path: disassembly(self.objdump, path) for path in self.objects}
        for path, listing in listings.items():
            with self.subTest(path):
                x87 = [line.strip() for line in listing.splitlines() if X87_ARITHMETIC.search(line)]
                self.assertEqual(x87, [], "x87 arithmetic")
        self.assertTrue(
            any(SSE_FLOAT_DIVISION.search(listing) for listing in listings.values()),
            "the float quotient is an SSE division",
        )


def take(arguments):
    SseArithmeticTest.objdump, SseArithmeticTest.objects = arguments.objdump, arguments.objects


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("objects", nargs="+", help="the program's own objects")
    harness.main(parser, take)
