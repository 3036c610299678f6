"""What a debugger's "step" does with the program: the oracle of the page's
steps. The same files are built natively by the compiler given, at the
level the page's program is built at (-O0 -g), and run under gdb with the
entries as standard input: from main's first line, step after step until
main has returned, with the standard library and the pause stepped over
(gdb's skip). At each stop it notes the line that each file shown marks:
that of the innermost frame in that file, or none.

  python3 gdb_steps.py --compiler CXX --main MAIN.cpp --source-dir SRC
      --entries TEXT [--entries TEXT ...]

prints, as JSON, a list for each --entries TEXT (the lines typed, with
"\\n" between them, and the key that ends the pause): the stops, each
{"numero.h": LINE or null, "main.cpp": LINE or null, "objects": [...]},
the objects being main's variables, each {"name", "type", "line" (where
it is declared), "value"}: what gdb prints for OBJECT.valore, as
{"int": N} or, for a floating type, {"bits": its bytes in hex, little
end first, "size": 4 or 8}.

Run by gdb itself (gdb -x gdb_steps.py), it is the script that steps,
reading what to do from the environment.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SHOWN = ["numero.h", "main.cpp"]

try:
    import gdb  # type: ignore
except ImportError:
    gdb = None


def number(value):
    """A number as gdb holds it: a whole number, or a float's bytes."""
    kind = value.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_FLT:
        size = kind.sizeof
        return {"bits": struct.pack("<f" if size == 4 else "<d", float(value)).hex(), "size": size}
    return {"int": int(value)}


def objects_of_main(frame):
    """main's variables, in the frame of main, with the value of each one's
    valore: what "print OBJECT.valore" shows."""
    while frame is not None and frame.name() != "main":
        frame = frame.older()
    if frame is None:
        return []
    found = []
    block = frame.block()
    while block is not None:
        for symbol in block:
            if symbol.is_variable and not symbol.is_argument:
                value = symbol.value(frame)
                found.append(
                    {
                        "name": symbol.name,
                        "type": str(symbol.type),
                        "line": symbol.line,
                        "value": number(value["valore"]),
                    }
                )
        if block.function is not None:
            break
        block = block.superblock
    return sorted(found, key=lambda entry: entry["line"])


def step_in_gdb():
    out = os.environ["GDB_STEPS_OUT"]
    for command in [
        "set pagination off",
        "set confirm off",
        "skip -gfi /usr/*",
        "skip -fi " + os.environ["GDB_STEPS_SKIP"],
        "break main",
        "run < " + os.environ["GDB_STEPS_INPUT"] + " > /dev/null",
    ]:
        print(gdb.execute(command, to_string=True))
    stops = []
    while True:
        try:
            frame = gdb.selected_frame()
        except gdb.error:
            break
        lines = {name: None for name in SHOWN}
        innermost = frame.find_sal().symtab
        if innermost is None or os.path.basename(innermost.filename) not in SHOWN:
            break
        while frame is not None:
            sal = frame.find_sal()
            name = os.path.basename(sal.symtab.filename) if sal.symtab else None
            if name in lines and lines[name] is None:
                lines[name] = sal.line
            frame = frame.older()
        lines["objects"] = objects_of_main(gdb.selected_frame())
        stops.append(lines)
        gdb.execute("step", to_string=True)
    with open(out, "w", encoding="utf-8") as file:
        json.dump(stops, file)
    if gdb.selected_inferior().pid:
        gdb.execute("kill", to_string=True)


def main():
    import argparse

    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--main", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--entries", action="append", required=True)
    args = parser.parse_args()
    gdb_program = shutil.which("gdb")
    if not gdb_program:
        sys.exit("gdb_steps.py: needs gdb")
    pause = os.path.join(args.source_dir, "console_pause.cpp")
    with tempfile.TemporaryDirectory() as scratch:
        program = os.path.join(scratch, "numero-demo")
        subprocess.run(
            [
                args.compiler,
                "-O0",
                "-g",
                "-std=c++11",
                "-I",
                args.source_dir,
                args.main,
                pause,
                "-o",
                program,
            ],
            check=True,
        )
        results = []
        for entries in args.entries:
            typed = os.path.join(scratch, "entries")
            out = os.path.join(scratch, "stops.json")
            with open(typed, "w", encoding="utf-8") as file:
                file.write(entries)
            environment = dict(
                os.environ,
                GDB_STEPS_OUT=out,
                GDB_STEPS_INPUT=typed,
                GDB_STEPS_SKIP=os.path.realpath(pause),
            )
            ran = subprocess.run(
                [gdb_program, "-nx", "-q", "-batch", "-x", os.path.abspath(__file__), program],
                env=environment,
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                text=True,
            )
            if ran.returncode != 0 or not os.path.exists(out):
                sys.exit("gdb_steps.py: gdb failed, saying:\n" + ran.stdout)
            with open(out, encoding="utf-8") as file:
                results.append(json.load(file))
    json.dump(results, sys.stdout)


if gdb is not None:
    step_in_gdb()
elif __name__ == "__main__":
    main()
