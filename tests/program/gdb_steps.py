"""Steps the native program under gdb and prints each stop as JSON. This is
the oracle for the page's debugger. The script builds the same sources
with the given compiler, at the page's level and standard (-O0 -g and
-std=c++STANDARD). It runs the program under gdb with the entries as
standard input. It starts at main's first line and steps until the
program leaves the files shown. A step passes over the code of all other
files, such as the standard library and the pause. At each stop, it
records for each file shown the line of the innermost frame in that file,
or null.

  python3 gdb_steps.py --compiler CXX --standard NN --main MAIN.cpp --source-dir SRC
      --entries TEXT [--entries TEXT ...] [--commands LIST ...] [--breakpoint-lines]
      [--cache DIR]

Each --entries TEXT is the lines typed, joined by "\\n", then the key that
ends the pause. The script prints a JSON list with one list of stops for
each --entries. Each stop is {"numero.h": LINE or null, "main.cpp": LINE
or null, "objects": [...], "calls": [...], "returned": [...]}.

"objects" lists main's variables, by line. Each is {"name", "type",
"line", "value"}, where "line" is the line of its declaration. "value" is
the value of the object's one data member: {"int": N}, {"bool": B}, or for
a floating type {"bits": its bytes in hex, little end first, "size": 4 or
8}.

"calls" lists the frames in the files shown, main first. Each is:
- "function": its name, as "bt" prints it.
- "line": where it stopped, or where it calls the next frame.
- "this": null, or the name that an outer frame gives the object that
  this points at (a variable or a parameter). If no outer frame names it,
  "this" is "temporaneo".
- "thisAt": null, or the index in "calls" (main is 0) of the outer frame
  that names that object. If several do, it is the outermost. If none
  does, it is the innermost outer frame whose stack holds the object. A
  frame's stack runs from its $sp up to the $sp of its caller; main's runs
  from its $sp up. It is null if no frame holds it.
- "thisMembers": null, or the members of that object at this stop.
- "params": [{"name", "type", "value", "members"}, ...], the parameters
  other than this.
- "locals": [{"name", "type", "line", "members", "value"}, ...], the
  frame's own variables by line. The list holds all those in scope,
  whether or not their declaration has run yet.
A parameter's "value" has the form of an object's value above. A
variable's "value" is null when it is an object; its "members" then hold
the values. "members" are the data members as "print" shows them, each
{"name", "value"}, in declaration order. The members of bases and of
nested structs appear in place, under their own names. Static members are
left out. For a value that is not an object, "members" is null.

"returned" lists the functions of the files shown that returned a value
since the stop before, in the order they returned. Each is {"function",
"value"}.

With --commands LIST, one for each --entries, gdb runs those commands
instead of stepping. LIST separates them with commas. The commands are
step (as above), next, finish, continue, and "break FILE:LINE", which sets
a breakpoint. The first stop is at main's first line. Each command except
a break adds one stop, until the program leaves the files shown. Each
stop then has "command", the command that reached it (null for the
first).

With --breakpoint-lines, gdb does not run the program. For each
--entries, the answer maps each file shown to a list, one item per line
from line 1. The item is the line where "break FILE:LINE" puts its
breakpoint, or null where gdb finds no code.

With --cache DIR, the script keeps each answer in DIR. It prints the kept
answer again when the arguments, the compiler, gdb and the files (the
sources and this script) are the same. The page's step tests run in
each engine, and each would otherwise build and step the same program.
Concurrent runs take a lock in turn, so the first run's answer serves the
others.

When gdb runs this file (gdb -x gdb_steps.py), it is the stepping script.
It then reads its instructions from the environment.
"""

import fcntl
import hashlib
import json
import math
import os
import re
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
    """Converts a gdb value to JSON: a bool, an integer or a float's bytes.
    For a struct such as Numero<T>, it converts the one data member."""
    kind = value.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_STRUCT:
        [member] = [field for field in kind.fields() if hasattr(field, "bitpos") and not field.is_base_class]
        return number(value[member])
    if kind.code == gdb.TYPE_CODE_BOOL:
        return {"bool": bool(value)}
    if kind.code == gdb.TYPE_CODE_FLT:
        size = kind.sizeof
        if value.address is not None:
            bits = bytes(gdb.selected_inferior().read_memory(value.address, size))
        else:
            # A value in a register has no address. Python's float drops a
            # NaN's sign, so the sign is taken from gdb's text.
            bits = bytearray(struct.pack("<f" if size == 4 else "<d", float(value)))
            if math.isnan(float(value)) and str(value).startswith("-"):
                bits[-1] |= 0x80
        return {"bits": bytes(bits).hex(), "size": size}
    return {"int": int(value)}


def objects_of_main(frame):
    """main's variables, found from FRAME outward, sorted by line. Each
    value is that of the object's one data member (see number)."""
    while frame is not None and frame.name() != "main":
        frame = frame.older()
    if frame is None:
        return []
    found = []
    for symbol in locals_of(frame):
        found.append(
            {
                "name": symbol.name,
                "type": str(symbol.type),
                "line": symbol.line,
                "value": number(symbol.value(frame)),
            }
        )
    return sorted(found, key=lambda entry: entry["line"])


def locals_of(frame):
    """The variables of FRAME's function in the blocks that hold its pc,
    up to the function's own block."""
    found = []
    block = frame.block()
    while block is not None:
        found += [symbol for symbol in block if symbol.is_variable and not symbol.is_argument]
        if block.function is not None:
            break
        block = block.superblock
    return found


def arguments(frame):
    """FRAME's arguments in order, including the artificial this."""
    block = frame.block()
    while block.function is None:
        block = block.superblock
    return [symbol for symbol in block if symbol.is_argument]


def members(value):
    """The data members of VALUE as "print" shows them, each {"name",
    "value"}, in declaration order. It follows a reference first. Members
    of bases and of nested structs appear in place, under their own names.
    Static members are left out. It returns None if VALUE is not a struct."""
    kind = value.type.strip_typedefs()
    if kind.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        value = value.referenced_value()
        kind = value.type.strip_typedefs()
    if kind.code != gdb.TYPE_CODE_STRUCT:
        return None
    found = []
    # A static member is not stored in the object, so it has no bitpos.
    for field in kind.fields():
        if not hasattr(field, "bitpos"):
            continue
        inner = members(value[field])
        if inner is not None:
            found += inner
        else:
            found.append({"name": field.name, "value": number(value[field])})
    return found


def variables(frame):
    """FRAME's own variables, sorted by line. Each is {"name", "type",
    "line" (of its declaration), "members", "value"}. "value" is None for
    an object. The list holds every variable in the blocks that hold the
    pc, whether or not its declaration has run yet."""
    found = []
    for symbol in locals_of(frame):
        value = symbol.value(frame)
        inside = members(value)
        found.append(
            {
                "name": symbol.name,
                "type": str(symbol.type),
                "line": symbol.line,
                "members": inside,
                "value": number(value) if inside is None else None,
            }
        )
    return sorted(found, key=lambda entry: entry["line"])


def holder(address, frames):
    """The index of the innermost outer frame whose stack holds ADDRESS.
    FRAMES runs from main to the call whose this points at ADDRESS; that
    last call is not a candidate. Frame i holds the bytes from its own $sp
    up to the $sp of frame i - 1. main holds all bytes from its $sp up.
    It returns None if no outer frame holds ADDRESS."""
    tops = [None] + [int(frame.read_register("sp")) for frame in frames]
    for index in reversed(range(len(frames) - 1)):
        if tops[index + 1] <= address and (tops[index] is None or address < tops[index]):
            return index
    return None


def call(frame, outer):
    """FRAME as one item of "calls" (see the module's docstring). OUTER is
    the frames of the files shown outside FRAME, main first. "this" is the
    name that an outer frame's variable or parameter gives the object, or
    "temporaneo". "thisAt" is the index in OUTER of the frame that names
    it, or else of the frame whose stack holds it (see holder)."""
    this = None
    this_at = None
    this_members = None
    params = []
    for symbol in arguments(frame):
        if symbol.name == "this":
            this = "temporaneo"
            pointer = symbol.value(frame)
            this_members = members(pointer.dereference())
            candidates = []
            for depth, older in enumerate(outer):
                candidates += [(known, older, depth) for known in locals_of(older) + arguments(older)]
            for candidate, older, depth in candidates:
                if candidate.name != "this" and pointer == candidate.value(older).address:
                    this = candidate.name
                    this_at = depth
                    break
            else:
                this_at = holder(int(pointer), outer + [frame])
        else:
            value = symbol.value(frame)
            params.append(
                {
                    "name": symbol.name,
                    "type": str(symbol.type),
                    "value": number(value),
                    "members": members(value),
                }
            )
    return {
        "function": frame.name(),
        "line": frame.find_sal().line,
        "this": this,
        "params": params,
        "locals": variables(frame),
        "thisMembers": this_members,
        "thisAt": this_at,
    }


def shown(frame):
    """Whether FRAME's source file is one of the files shown."""
    symtab = frame.find_sal().symtab
    return symtab is not None and os.path.basename(symtab.filename) in SHOWN


class Returns(gdb.FinishBreakpoint if gdb else object):
    """Records the value that a call returns, if any, without stopping."""

    def __init__(self, frame, returned):
        super().__init__(frame, internal=True)
        self.function = frame.name()
        self.returned = returned

    def stop(self):
        if self.return_value is not None:
            self.returned.append({"function": self.function, "value": number(self.return_value)})
        return False


class Entered(gdb.Breakpoint if gdb else object):
    """On entry to a function, sets a Returns on its frame, without stopping."""

    def __init__(self, function, returned):
        super().__init__(function, internal=True)
        self.returned = returned

    def stop(self):
        Returns(gdb.newest_frame(), self.returned)
        return False


def watch_returns(returned):
    """Sets an Entered breakpoint on each function in the files shown that
    main's file defines or instantiates. main is left out, because it
    returns after the last stop."""
    main = gdb.lookup_global_symbol("main")
    for block in (main.symtab.global_block(), main.symtab.static_block()):
        for symbol in block:
            # Functions at line 0 are the compiler's own, such as the static
            # initialisers.
            if (
                symbol.is_function
                and symbol.line > 0
                and symbol.name != main.name
                and os.path.basename(symbol.symtab.filename) in SHOWN
            ):
                Entered(symbol.name, returned)


def in_shown_call(frame):
    """Whether FRAME, or any frame it was called from, is in a file shown."""
    while frame is not None:
        if shown(frame):
            return True
        frame = frame.older()
    return False


def step():
    """gdb's step, passing over every file that is not shown. When the step
    enters a function of another file (the standard library, the pause),
    this finishes that call. If the return point begins a line other than
    the step's start line, the step stops there. Otherwise it steps on, as
    gdb does over a skipped function."""
    start = gdb.selected_frame().find_sal()
    gdb.execute("step", to_string=True)
    while True:
        try:
            frame = gdb.selected_frame()
        except gdb.error:
            return
        if shown(frame) or not in_shown_call(frame):
            return
        gdb.execute("finish", to_string=True)
        frame = gdb.selected_frame()
        sal = frame.find_sal()
        other_line = (sal.symtab.filename, sal.line) != (start.symtab.filename, start.line)
        if shown(frame) and not (sal.pc == frame.pc() and other_line):
            gdb.execute("step", to_string=True)


def stopped():
    """Whether the program is stopped in a file shown. It is False once the
    program has left them (main returned) or has ended."""
    try:
        return shown(gdb.selected_frame())
    except gdb.error:
        return False


def run_command(command):
    """Runs one of the page's controls as a gdb command: step (through
    step()), next, finish, continue, or "break FILE:LINE". A break sets a
    breakpoint and does not run the program."""
    if command == "step":
        step()
    elif command in ("next", "finish", "continue"):
        gdb.execute(command, to_string=True)
    elif command.startswith("break "):
        gdb.execute(command, to_string=True)
    else:
        raise gdb.GdbError("gdb_steps.py: no such command: " + command)


def stop_here(returned):
    """The current stop: the lines, main's objects, the calls, and the
    values returned since the stop before. It empties RETURNED."""
    frame = gdb.selected_frame()
    lines = {name: None for name in SHOWN}
    frames = []
    while frame is not None:
        sal = frame.find_sal()
        name = os.path.basename(sal.symtab.filename) if sal.symtab else None
        if name in lines and lines[name] is None:
            lines[name] = sal.line
        if shown(frame):
            frames.insert(0, frame)
        frame = frame.older()
    lines["objects"] = objects_of_main(gdb.selected_frame())
    lines["calls"] = [call(frame, frames[:depth]) for depth, frame in enumerate(frames)]
    lines["returned"] = list(returned)
    del returned[:]
    return lines


def breakpoint_lines(out):
    """Writes to OUT, for each file shown and each of its lines, the line
    where gdb's "break FILE:LINE" puts its breakpoint, or None where gdb
    finds no code."""
    found = {}
    paths = json.loads(os.environ["GDB_STEPS_FILES"])
    for name in SHOWN:
        with open(paths[name], encoding="utf-8") as file:
            count = len(file.read().splitlines())
        lines = []
        for line in range(1, count + 1):
            try:
                said = gdb.execute(f"break {name}:{line}", to_string=True)
            except gdb.error:
                said = ""
            at = re.search(r"line (\d+)\.|:(\d+)\. \(\d+ locations\)", said)
            lines.append(int(at.group(1) or at.group(2)) if at else None)
            gdb.execute("delete", to_string=True)
        found[name] = lines
    with open(out, "w", encoding="utf-8") as file:
        json.dump(found, file)


def step_in_gdb():
    out = os.environ["GDB_STEPS_OUT"]
    if os.environ.get("GDB_STEPS_BREAKPOINTS"):
        breakpoint_lines(out)
        return
    commands = json.loads(os.environ.get("GDB_STEPS_COMMANDS", "null"))
    for command in [
        "set pagination off",
        "set confirm off",
        "break main",
    ]:
        print(gdb.execute(command, to_string=True))
    returned = []
    watch_returns(returned)
    print(gdb.execute("run < " + os.environ["GDB_STEPS_INPUT"] + " > /dev/null", to_string=True))
    stops = []
    if commands is None:
        while stopped():
            stops.append(stop_here(returned))
            step()
    else:
        # The first stop is at main's first line. Each command that runs
        # the program adds a stop, until the program leaves the files shown.
        stops.append(dict(stop_here(returned), command=None))
        for command in commands:
            run_command(command)
            if command.startswith("break "):
                continue
            if not stopped():
                break
            stops.append(dict(stop_here(returned), command=command))
    with open(out, "w", encoding="utf-8") as file:
        json.dump(stops, file)
    if gdb.selected_inferior().pid:
        gdb.execute("kill", to_string=True)


def gdb_program():
    """The path of the gdb on the PATH. It exits if there is none."""
    found = shutil.which("gdb")
    if not found:
        sys.exit("gdb_steps.py: needs gdb")
    return found


def steps(args):
    """Builds the program and returns a list of stops for each of
    ARGS.entries."""
    debugger = gdb_program()
    pause = os.path.join(args.source_dir, "console_pause.cpp")
    with tempfile.TemporaryDirectory() as scratch:
        program = os.path.join(scratch, "numero-demo")
        subprocess.run(
            [
                args.compiler,
                "-O0",
                "-g",
                "-std=c++" + args.standard,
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
        for index, entries in enumerate(args.entries):
            typed = os.path.join(scratch, "entries")
            out = os.path.join(scratch, "stops.json")
            with open(typed, "w", encoding="utf-8") as file:
                file.write(entries)
            environment = dict(
                os.environ,
                GDB_STEPS_OUT=out,
                GDB_STEPS_INPUT=typed,
            )
            if args.commands:
                environment["GDB_STEPS_COMMANDS"] = json.dumps(args.commands[index].split(","))
            if args.breakpoint_lines:
                environment["GDB_STEPS_BREAKPOINTS"] = "1"
                files = {"numero.h": os.path.join(args.source_dir, "numero.h"), "main.cpp": args.main}
                environment["GDB_STEPS_FILES"] = json.dumps(files)
            ran = subprocess.run(
                [debugger, "-nx", "-q", "-batch", "-x", os.path.abspath(__file__), program],
                env=environment,
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                text=True,
            )
            if ran.returncode != 0 or not os.path.exists(out):
                sys.exit("gdb_steps.py: gdb failed, saying:\n" + ran.stdout)
            with open(out, encoding="utf-8") as file:
                results.append(json.load(file))
    return results


def answer_key(args):
    """A hash of all an answer depends on: the arguments, the compiler's and
    gdb's paths and --version output, and the bytes of main, this script
    and every file in the source folder."""
    digest = hashlib.sha256()
    arguments = [args.compiler, args.standard, args.main, args.entries, args.commands, args.breakpoint_lines]
    digest.update(json.dumps(arguments).encode())
    for program in [args.compiler, gdb_program()]:
        version = subprocess.run([program, "--version"], stdout=subprocess.PIPE, check=True).stdout
        digest.update(program.encode() + b"\0" + version + b"\0")
    sources = [os.path.join(args.source_dir, name) for name in sorted(os.listdir(args.source_dir))]
    for path in [args.main, os.path.abspath(__file__)] + sources:
        if os.path.isfile(path):
            with open(path, "rb") as file:
                digest.update(path.encode() + b"\0" + file.read() + b"\0")
    return digest.hexdigest()


def cached_steps(args):
    """The answer kept in ARGS.cache for these arguments. If there is none,
    it makes the answer and keeps it. A lock lets one run in at a time."""
    os.makedirs(args.cache, exist_ok=True)
    kept = os.path.join(args.cache, answer_key(args) + ".json")
    with open(os.path.join(args.cache, "lock"), "w", encoding="utf-8") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(kept):
            with open(kept, encoding="utf-8") as file:
                return json.load(file)
        results = steps(args)
        with open(kept + ".new", "w", encoding="utf-8") as file:
            json.dump(results, file)
        os.replace(kept + ".new", kept)
        return results


def main():
    import argparse

    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--standard", required=True, help="as the page's program is built: 11 for C++11")
    parser.add_argument("--main", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--entries", action="append", required=True)
    parser.add_argument(
        "--commands",
        action="append",
        help="for each --entries in turn, the commands to run, with commas between them",
    )
    parser.add_argument(
        "--breakpoint-lines",
        action="store_true",
        help="for each --entries, where gdb's break puts a breakpoint on each line of each file shown",
    )
    parser.add_argument("--cache", help="a folder that keeps each answer, for a run with the same arguments")
    args = parser.parse_args()
    if args.commands and len(args.commands) != len(args.entries):
        parser.error("give one --commands for each --entries, or none")
    json.dump(cached_steps(args) if args.cache else steps(args), sys.stdout)


if gdb is not None:
    step_in_gdb()
elif __name__ == "__main__":
    main()
