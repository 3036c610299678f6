"""What a debugger's "step" does with the program: the oracle of the page's
steps. The same files are built natively by the compiler given, at the
level and in the standard the page's program is built at (-O0 -g, and
-std=c++STANDARD), and run under gdb with the entries as standard input:
from main's first line, step after step until main has returned, with
every file but those shown stepped over (the standard library, the pause). At each
stop it notes the line that each file shown marks: that of the innermost
frame in that file, or none.

  python3 gdb_steps.py --compiler CXX --standard NN --main MAIN.cpp --source-dir SRC
      --entries TEXT [--entries TEXT ...] [--commands LIST ...] [--breakpoint-lines]
      [--cache DIR]

prints, as JSON, a list for each --entries TEXT (the lines typed, with
"\\n" between them, and the key that ends the pause): the stops, each
{"numero.h": LINE or null, "main.cpp": LINE or null, "objects": [...],
"calls": [...], "returned": [...]}, the objects being main's variables,
each {"name", "type", "line" (where it is declared), "value"}: what gdb
holds in the object's one data member, as {"int": N}, {"bool": B} or, for
a floating type, {"bits": its bytes in hex, little end first, "size": 4
or 8}. The calls are the frames of the files shown, main first, each
{"function" (its name as "bt" gives it), "line" (where it stopped, or
where it calls the next), "this" (null, or the name an outer frame has
for the object it points at, a variable or a parameter, else
"temporaneo"), "thisAt" (null, or the index in the calls, main's 0, of
the outer frame that names that object, the outermost if more do, else
of the innermost outer frame whose stack holds it: a frame's stack runs
from its $sp up to the $sp of the call it was made from, main's from its
$sp up, and null if none holds it), "thisMembers" (null, or that
object's members, as this stop finds them), "params": [{"name", "type",
"value", "members"}, ...], "locals": [{"name", "type", "line" (where
it is declared), "members", "value"}, ...]}: its parameters, this
aside, and its own variables, by line, all those in scope, declared yet
or not. A parameter's value is as an object's above; a variable's is
null for an object, whose members tell it. The members of an object are
its data members as "print" shows them, each {"name", "value"}, the
value as above, in the order they are declared, those of its bases and
of the structs inside it in their place under their own names, and no
static ones; for a value that is not an object, members is null. The
returned are the functions of the files shown that returned a value
since the stop before, in the order they returned, each {"function",
"value"}.

With --commands LIST, one for each --entries, gdb runs those commands
instead, with commas between them: step (as above), next, finish,
continue, and "break FILE:LINE", which sets a breakpoint. The stops are
then the one at main's first line and one after each command but a
break, until the program has left the files shown; each stop has the
command that reached it ("command", null for the first).

With --breakpoint-lines, gdb runs nothing: the answer for each --entries
is, for each file shown, by line from 1, the line that "break FILE:LINE"
puts its breakpoint on, or null where gdb finds no code for it.

With --cache DIR, what it printed for the same arguments, the same
compiler and gdb, and the same files (the sources, and this script) is
printed again from DIR, where each answer is kept: the page's step test
runs in each engine, and each would otherwise build and step the same
program. Runs at once take turns, so the first one's answer serves the
others.

Run by gdb itself (gdb -x gdb_steps.py), it is the script that steps,
reading what to do from the environment.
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
    """A value as gdb holds it: a bool, a whole number, a float's bytes, or,
    for a Numero<T>, that of its one data member."""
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
            # A value in a register: Python keeps no NaN's sign, gdb's text does.
            bits = bytearray(struct.pack("<f" if size == 4 else "<d", float(value)))
            if math.isnan(float(value)) and str(value).startswith("-"):
                bits[-1] |= 0x80
        return {"bits": bytes(bits).hex(), "size": size}
    return {"int": int(value)}


def objects_of_main(frame):
    """main's variables, in the frame of main, with the value of each one:
    what "print OBJECT" shows of its one member."""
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
    """The variables of frame's function, in the blocks that hold its pc."""
    found = []
    block = frame.block()
    while block is not None:
        found += [symbol for symbol in block if symbol.is_variable and not symbol.is_argument]
        if block.function is not None:
            break
        block = block.superblock
    return found


def arguments(frame):
    """frame's arguments, in order, the artificial this among them."""
    block = frame.block()
    while block.function is None:
        block = block.superblock
    return [symbol for symbol in block if symbol.is_argument]


def members(value):
    """The data members of value, an object, as "print" shows them: each
    {"name", "value"}, in the order they are declared, those of its bases
    and of the structs inside it in their place, under their own names;
    no static ones. None for a value that is not an object."""
    kind = value.type.strip_typedefs()
    if kind.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
        value = value.referenced_value()
        kind = value.type.strip_typedefs()
    if kind.code != gdb.TYPE_CODE_STRUCT:
        return None
    found = []
    # A static member has no place in the object, and so no bitpos.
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
    """frame's own variables, each {"name", "type", "line" (where it is
    declared), "members", "value" (that of a plain value, else None)},
    by line: all those in the blocks that hold its pc, declared yet or not."""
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
    """The index in frames (main first, the call whose this points at
    address last) of the innermost outer frame whose stack holds address:
    frame i has the bytes from its own $sp up to the $sp of frame i - 1,
    main all those from its $sp up. None if no outer frame holds it."""
    tops = [None] + [int(frame.read_register("sp")) for frame in frames]
    for index in reversed(range(len(frames) - 1)):
        if tops[index + 1] <= address and (tops[index] is None or address < tops[index]):
            return index
    return None


def call(frame, outer):
    """A frame as "bt" shows it, with the name that an outer frame (outer:
    the frames of the files shown, main first) has for the object its this
    points at, one of its variables or parameters, else a temporary's, and
    where that object is: the index in outer of the frame that names it,
    else of the frame whose stack holds it; with the data members of each
    parameter and variable, and those of the object this points at."""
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
    """Whether frame is in one of the files shown."""
    symtab = frame.find_sal().symtab
    return symtab is not None and os.path.basename(symtab.filename) in SHOWN


class Returns(gdb.FinishBreakpoint if gdb else object):
    """Notes, without stopping, the value a call returns, if any."""

    def __init__(self, frame, returned):
        super().__init__(frame, internal=True)
        self.function = frame.name()
        self.returned = returned

    def stop(self):
        if self.return_value is not None:
            self.returned.append({"function": self.function, "value": number(self.return_value)})
        return False


class Entered(gdb.Breakpoint if gdb else object):
    """On entry to a function, without stopping, waits for its return."""

    def __init__(self, function, returned):
        super().__init__(function, internal=True)
        self.returned = returned

    def stop(self):
        Returns(gdb.newest_frame(), self.returned)
        return False


def watch_returns(returned):
    """Entry breakpoints on the functions of the files shown that main's file
    defines or instantiates, main aside (it returns after the last stop)."""
    main = gdb.lookup_global_symbol("main")
    for block in (main.symtab.global_block(), main.symtab.static_block()):
        for symbol in block:
            # Line 0: what the compiler adds, such as the static initialisers.
            if (
                symbol.is_function
                and symbol.line > 0
                and symbol.name != main.name
                and os.path.basename(symbol.symtab.filename) in SHOWN
            ):
                Entered(symbol.name, returned)


def in_shown_call(frame):
    """Whether frame, or a call it was made from, is in a file shown."""
    while frame is not None:
        if shown(frame):
            return True
        frame = frame.older()
    return False


def step():
    """gdb's step, with every file but those shown stepped over, wherever it
    is: a call the step enters of a function of another file (the standard
    library's, the pause's) is finished, and the step goes on to the next
    line, as over a skipped function: it stops where the call returns if
    that begins a line other than the step's own, else steps on from there."""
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
    """Whether the program is stopped in a file shown: once it has left
    them (main returned) or ended, no stop is left."""
    try:
        return shown(gdb.selected_frame())
    except gdb.error:
        return False


def run_command(command):
    """One of a debugger's commands, as the page's controls give them: step
    (as step() does it), next, finish, continue, or "break FILE:LINE",
    which sets a breakpoint and does not run the program."""
    if command == "step":
        step()
    elif command in ("next", "finish", "continue"):
        gdb.execute(command, to_string=True)
    elif command.startswith("break "):
        gdb.execute(command, to_string=True)
    else:
        raise gdb.GdbError("gdb_steps.py: no such command: " + command)


def stop_here(returned):
    """The stop the program is at: the lines, main's objects, the calls,
    and what returned since the stop before."""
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
    """For each file shown, by line, the line that gdb's "break FILE:LINE"
    puts its breakpoint on, or None where it finds no code for it."""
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
        # The stop at main's first line, then one after each command that
        # runs the program, with the command, until the program has left
        # the files shown.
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
    """The gdb on the PATH, which steps the program."""
    found = shutil.which("gdb")
    if not found:
        sys.exit("gdb_steps.py: needs gdb")
    return found


def steps(args):
    """The stops for each of ARGS.entries, as a list."""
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
    """What an answer depends on: the arguments, the compiler and gdb (each
    program's path and what it says it is) and the bytes of each file the
    program and its stepping come from."""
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
    """The answer kept in ARGS.cache for these arguments, or one made now
    and kept there; one run at a time."""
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
