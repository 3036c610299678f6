"""Writes main.cpp with its lines moved and a function of its own.

The page's step tests follow the moved file's steps and calls. The script
makes three changes:
- It adds a line at the top.
- It splits main's first call of a member that is a statement of its own
  over two lines. In main.cpp as it is, that call is a1.input();.
- It adds a function, mostra, that takes a Numero<int> by value. mostra
  calls members of its parameter and of a variable of its own. main calls
  mostra after the statement that first assigns to one of main's
  Numero<int> objects. If there is no such statement, main calls it after
  the statement that declares main's last Numero<int>.

The script finds what it changes by its shape, not by its text, so that
main.cpp may be edited freely: a comment added to a line, an object
renamed, another member called first. If it finds no member call to
split, or no Numero<int> for mostra, it says so on standard error and
makes the other changes. If it finds no main, it says so and only adds
the line at the top. It always writes the moved file, and it never fails
the build.

  python3 moved_main.py MAIN.cpp MOVED.cpp
"""

import re
import sys

ADDED = "// A line more at the top: every line below moves down by one.\n"
MAIN = re.compile(r"^\s*int\s+main\s*\(")
# A call of a member on an object, as a statement: "    a1.input();".
MEMBER_CALL = re.compile(r"^(\s*)([A-Za-z_]\w*)(\.[A-Za-z_]\w*\s*\(.*)$")
DECLARED = re.compile(r"\bNumero<int>\s+([A-Za-z_]\w*)")
ASSIGNED = re.compile(r"^\s*([A-Za-z_]\w*)\s*=[^=]")
FUNCTION = (
    "static int mostra(Numero<int> n)\n{\n"
    "    Numero<int> doppio = n + n;\n"
    "    return n.getValue() + doppio.getValue();\n}\n\n"
)


def say(text):
    print("moved_main.py: " + text, file=sys.stderr)


def statement_end(lines, at):
    """Returns the line where the statement that begins at line AT ends.
    That is the first line from AT on whose code ends with ";", once a
    "//" comment is cut off. If no line does, it returns AT."""
    for end in range(at, len(lines)):
        if lines[end].split("//")[0].rstrip().endswith(";"):
            return end
    return at


def moved(lines):
    """Returns the lines of main.cpp, changed as the module's docstring
    says, except the line added at the top."""
    main = next((at for at, line in enumerate(lines) if MAIN.match(line)), None)
    if main is None:
        say("no main found: the lines are only moved")
        return lines
    body = range(main + 1, len(lines))
    split = next((at for at in body if MEMBER_CALL.match(lines[at])), None)
    if split is None:
        say("no call of a member in main to split: none is split")
    else:
        indent, name, rest = MEMBER_CALL.match(lines[split]).groups()
        lines[split] = "%s%s\n%s    %s\n" % (indent, name, indent, rest.rstrip("\n"))
    declared = [(at, found.group(1)) for at in body for found in [DECLARED.search(lines[at])] if found]
    if not declared:
        say("no Numero<int> in main: no function of main.cpp's own")
        return lines
    names = {name for _, name in declared}
    assigned = [
        (at, found.group(1))
        for at in body
        for found in [ASSIGNED.match(lines[at])]
        if found and found.group(1) in names
    ]
    at, name = (assigned or declared[-1:])[0]
    indent = re.match(r"\s*", lines[at]).group(0)
    lines[statement_end(lines, at)] += "%smostra(%s);\n" % (indent, name)
    lines[main] = FUNCTION + lines[main]
    return lines


def main():
    source, target = sys.argv[1:]
    with open(source, encoding="utf-8") as file:
        lines = file.readlines()
    with open(target, "w", encoding="utf-8") as file:
        file.write(ADDED + "".join(moved(lines)))


if __name__ == "__main__":
    main()
