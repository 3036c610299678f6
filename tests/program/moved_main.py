"""main.cpp with its lines moved, for the page's steps to follow: a line
added at its top, and the first read's call split over two lines.

  python3 moved_main.py MAIN.cpp MOVED.cpp
"""

import sys

ADDED = "// A line more at the top: every line below moves down by one.\n"
CALL = "    a1.input();\n"
SPLIT = "    a1\n        .input();\n"


def main():
    source, moved = sys.argv[1:]
    with open(source, encoding="utf-8") as file:
        text = file.read()
    if CALL not in text:
        sys.exit("moved_main.py: %s has no line %r to split" % (source, CALL))
    with open(moved, "w", encoding="utf-8") as file:
        file.write(ADDED + text.replace(CALL, SPLIT, 1))


if __name__ == "__main__":
    main()
