"""main.cpp with its lines moved and a function of its own, for the page's
steps and calls to follow: a line added at its top, the first read's call
split over two lines, and a function of main.cpp that takes a Numero<int>
by value and calls members of it and of a variable of its own, called from
main once ris has its sum.

  python3 moved_main.py MAIN.cpp MOVED.cpp
"""

import sys

ADDED = "// A line more at the top: every line below moves down by one.\n"
CALL = "    a1.input();\n"
SPLIT = "    a1\n        .input();\n"
MAIN = "int main()\n"
FUNCTION = (
    "static int mostra(Numero<int> n)\n{\n"
    "    Numero<int> doppio = n + n;\n"
    "    return n.getValue() + doppio.getValue();\n}\n\n"
)
SUM = "    ris = a + b;\n"
SHOW = "    mostra(ris);\n"


def main():
    source, moved = sys.argv[1:]
    with open(source, encoding="utf-8") as file:
        text = file.read()
    for line in (CALL, MAIN, SUM):
        if line not in text:
            sys.exit("moved_main.py: %s has no line %r" % (source, line))
    text = text.replace(CALL, SPLIT, 1).replace(MAIN, FUNCTION + MAIN, 1).replace(SUM, SUM + SHOW, 1)
    with open(moved, "w", encoding="utf-8") as file:
        file.write(ADDED + text)


if __name__ == "__main__":
    main()
