"""main.cpp with its dialogue in a loop of ten, for the benchmark of the
page's controls and its way back (going_back.mjs --repeat 10): a run ten
times as long, with ten times the stops and the console, from the same
files. Everything from main's first statement to the pause runs ten
times over, in a block of its own.

  python3 looped_main.py MAIN.cpp LOOPED.cpp
"""

import re
import sys

TIMES = 10
MAIN = re.compile(r"^\s*int\s+main\s*\(")
PAUSE = re.compile(r"^\s*pauseConsole\s*\(\s*\)\s*;")


def looped(lines):
    """LINES with main's dialogue in the loop; the pause stays after it."""
    start = next(at for at, line in enumerate(lines) if MAIN.match(line))
    body = next(at for at in range(start, len(lines)) if "{" in lines[at]) + 1
    pause = next(at for at in range(body, len(lines)) if PAUSE.match(lines[at]))
    return (
        lines[:body]
        + [f"    for (int volta = 0; volta < {TIMES}; volta++) {{\n"]
        + lines[body:pause]
        + ["    }\n"]
        + lines[pause:]
    )


def main():
    source, out = sys.argv[1:3]
    with open(source, encoding="utf-8") as file:
        lines = file.readlines()
    with open(out, "w", encoding="utf-8") as file:
        file.writelines(looped(lines))


if __name__ == "__main__":
    main()
