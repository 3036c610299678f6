"""What the demonstration prints, and how the tests start it.

Each test script is run as

    script.py [--windows] [unittest options] -- COMMAND...

where COMMAND starts the program (under an emulator, if need be) and
--windows expects what the Windows build prints instead of the POSIX one.
"""

import sys
import unittest

POSIX_PAUSE = "Premere un tasto per continuare . . . "

# 0/0 prints with or without its sign bit, depending on the C library.
NAN = ("nan", "-nan")


def transcript(quotient, comparison):
    """The program's own output up to the pause, with POSIX line ends."""
    return (
        "\n\tAlcuni esempi di utilizzo della classe Numero\n\n"
        "\nint\nris = a + b -> ris = 0 + 4 = 4"
        "\n\nfloat\ninserisci il valore di a1 : "
        "inserisci il valore di b1 : "
        "ris1 = a1 / b1 -> " + quotient + "\n\ndouble\ninserisci il valore di a2 : "
        "inserisci il valore di b2 : " + comparison
    )


class Target:
    """The command that starts the program and the platform it was built for."""

    command = []
    windows = False


def main():
    """Takes this file's own arguments off the command line, then runs unittest."""
    argv = sys.argv[1:]
    if "--" not in argv:
        sys.exit("usage: %s [--windows] [unittest options] -- COMMAND..." % sys.argv[0])
    split = argv.index("--")
    own, Target.command = argv[:split], argv[split + 1 :]
    Target.windows = "--windows" in own
    own = [arg for arg in own if arg != "--windows"]
    unittest.main(module="__main__", argv=[sys.argv[0]] + own, verbosity=2)
