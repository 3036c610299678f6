"""Tests gdb_steps.py, the script that makes gdb's answers for the page's
step tests.

GdbStepsCacheTest checks the cache (gdb_steps.py --cache). A kept answer
must serve only the arguments and files it was made from. After an edit
to a source, for other entries, or with another gdb, gdb must step the
program again. The oracle is a wrapper around gdb that counts the runs
that step.

GdbStepsMemoryTest checks what each call shows of memory: the members of
the object that its this points at, its parameters and variables, and
the frame that holds that object. It checks three programs: the program
itself, main.cpp with a function of its own (moved_main.py), and PROBE,
a program of objects of other shapes. The expected values come from the
entries typed and from the text of each main.cpp.
"""

import json
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

import harness
import readme_cases

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "gdb_steps.py")
MOVED_MAIN = os.path.join(HERE, "moved_main.py")

# What the memory tests type at the prompts: a1 and b1, then a2 and b2.
# main.cpp sets the ints itself.
TYPED = ["27", "29", "2.5", "7"]

# A program with objects of other shapes than Numero<T>'s: a base class,
# a struct inside a struct, a static member, a reference, a plain int, and
# a global object that no frame holds.
PROBE = """#include "numero.h"

struct Base {
    int primo;
};

struct Coppia {
    int x;
    bool y;
};

struct Derivato : Base {
    static int conta;
    Coppia coppia;
    double ultimo;
    int somma() { return primo + coppia.x; }
};

int Derivato::conta = 5;
static Derivato globale;

static int prova()
{
    int k = 3;
    Derivato d;
    d.primo = 1;
    d.coppia.x = 2;
    d.coppia.y = true;
    d.ultimo = 0.5;
    Derivato& alias = d;
    return alias.somma() + globale.somma() + k;
}

int main()
{
    Numero<int> n(prova());
    return n.getValue();
}
"""


def readme_entries():
    """Returns the README's session as typed, and a key for the pause."""
    [case] = [case for case in readme_cases.load() if case["name"] == readme_cases.README_CASES[0]]
    return case["typed"] + "k"


class GdbStepsCacheTest(unittest.TestCase):
    compiler = None
    sources = None

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        self.source = os.path.join(self.scratch, "src")
        shutil.copytree(self.sources, self.source)
        self.cache = os.path.join(self.scratch, "cache")
        self.path = self.counted_gdb()

    def counted_gdb(self):
        """Returns a PATH whose gdb is a wrapper around the real one. The
        wrapper notes each run other than gdb --version in the file runs.
        Once the file another exists beside it, gdb --version prints
        "another gdb"."""
        folder = os.path.join(self.scratch, "gdb")
        os.mkdir(folder)
        self.runs = os.path.join(folder, "runs")
        self.another = os.path.join(folder, "another")
        gdb = os.path.join(folder, "gdb")
        with open(gdb, "w", encoding="utf-8") as file:
            file.write(
                '#!/bin/sh\nif [ "$1" = --version ] && [ -e "%s" ]; then echo "another gdb"; exit 0; fi\n'
                '[ "$1" = --version ] || echo >>"%s"\nexec "%s" "$@"\n'
                % (self.another, self.runs, shutil.which("gdb"))
            )
        os.chmod(gdb, os.stat(gdb).st_mode | stat.S_IXUSR)
        return folder + os.pathsep + os.environ["PATH"]

    def stepped(self):
        """Returns how often gdb has stepped the program so far."""
        if not os.path.exists(self.runs):
            return 0
        with open(self.runs, encoding="utf-8") as file:
            return len(file.read())

    def steps(self, entries):
        command = [sys.executable, "-B", SCRIPT, "--compiler", self.compiler, "--standard", "11"]
        command += ["--main", os.path.join(self.source, "main.cpp"), "--source-dir", self.source]
        command += ["--entries", entries, "--cache", self.cache]
        environment = dict(os.environ, PATH=self.path)
        return subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True, env=environment).stdout

    def prepend_a_line(self, name):
        path = os.path.join(self.source, name)
        with open(path, encoding="utf-8") as file:
            text = file.read()
        with open(path, "w", encoding="utf-8") as file:
            file.write("\n" + text)

    def test_an_answer_kept_serves_only_what_it_was_made_from(self):
        entries = readme_entries()
        answer = self.steps(entries)
        self.assertEqual(self.stepped(), 1, "the first answer, made by gdb")
        # The answers are compared whole with assertTrue, because they are
        # too long to show in a failure.
        self.assertTrue(self.steps(entries) == answer, "the same arguments, the answer kept")
        self.assertEqual(self.stepped(), 1, "the same arguments, gdb not run again")
        # Each change comes on top of those before it, so a fault may also
        # fail the changes after its own. After each change, gdb must step
        # again, and the answer must be the new one. Where the lines moved
        # or the entries changed, the answer differs. Another gdb that
        # steps the same gives the same answer.
        for change, make, typed, differs in [
            ("main.cpp moved a line down", lambda: self.prepend_a_line("main.cpp"), entries, True),
            ("numero.h moved a line down", lambda: self.prepend_a_line("numero.h"), entries, True),
            ("other entries", lambda: None, "7\n" + entries, True),
            ("another gdb", lambda: open(self.another, "w").close(), "7\n" + entries, False),
        ]:
            with self.subTest(change):
                make()
                before, last = self.stepped(), answer
                answer = self.steps(typed)
                self.assertEqual(self.stepped(), before + 1, "gdb stepped the program again")
                self.assertTrue((answer != last) == differs, "the answer made anew")


def whole(number):
    return {"int": number}


def single(number):
    """Returns the bits of NUMBER rounded to the nearest float."""
    return {"bits": struct.pack("<f", number).hex(), "size": 4}


def double(number):
    return {"bits": struct.pack("<d", number).hex(), "size": 8}


def valore(value):
    """Returns a Numero<T>'s members: its one member, valore, holding VALUE."""
    return [{"name": "valore", "value": value}]


def line_of(path, text):
    """Returns the number, from 1, of the line of the file at PATH that
    holds TEXT. Exactly one line must hold it."""
    with open(path, encoding="utf-8") as file:
        found = [number for number, line in enumerate(file, 1) if text in line]
    if len(found) != 1:
        raise AssertionError("%r is on lines %s of %s, not on one" % (text, found, path))
    return found[0]


def names(members):
    return None if members is None else [member["name"] for member in members]


def innermost_this(stops):
    """Returns the this, thisAt and thisMembers of each stop's innermost
    call, sorted by this's name. The calls on one line may run in either
    order."""
    seen = [
        (stop["calls"][-1]["this"], stop["calls"][-1]["thisAt"], stop["calls"][-1]["thisMembers"])
        for stop in stops
    ]
    return sorted(seen, key=lambda entry: str(entry[0]))


class GdbStepsMemoryTest(unittest.TestCase):
    """Checks the calls' members, variables and thisAt. Each test finds its
    stops by the text of main.cpp's line and by the functions running."""

    compiler = None
    sources = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp()
        cls.made = {}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def program(self, name):
        """Returns the main.cpp of the program NAME and gdb's stops through
        it. gdb steps each program once for all the tests. "main" is
        main.cpp itself, "moved" is main.cpp as moved_main.py moves it, and
        "probe" is PROBE."""
        if name not in self.made:
            main = os.path.join(self.sources, "main.cpp")
            if name != "main":
                os.makedirs(os.path.join(self.scratch, name))
                main, original = os.path.join(self.scratch, name, "main.cpp"), main
            if name == "moved":
                subprocess.run([sys.executable, "-B", MOVED_MAIN, original, main], check=True)
            elif name == "probe":
                with open(main, "w", encoding="utf-8") as file:
                    file.write(PROBE)
            command = [sys.executable, "-B", SCRIPT, "--compiler", self.compiler, "--standard", "11"]
            command += ["--main", main, "--source-dir", self.sources]
            command += ["--entries", "\n".join(TYPED) + "\nk"]
            ran = subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True)
            [stops] = json.loads(ran.stdout)
            self.made[name] = (main, stops)
        return self.made[name]

    def stops_at(self, name, text, functions):
        """Returns the stops through the program NAME whose calls are
        FUNCTIONS, main first, and whose main.cpp line is the line that
        holds TEXT. It fails if there is none."""
        main, stops = self.program(name)
        line = line_of(main, text)
        found = [
            stop
            for stop in stops
            if stop["main.cpp"] == line and [call["function"] for call in stop["calls"]] == functions
        ]
        self.assertTrue(found, "no stop in %s on main.cpp's %r" % (" > ".join(functions), text))
        return found

    def assertMembers(self, shown, expected, what):
        """EXPECTED is the members, or only their names where the object
        is not made yet. An object not made yet has whatever bytes the
        stack held, so only the names are compared."""
        if expected is not None and all(isinstance(member, str) for member in expected):
            shown = names(shown)
        self.assertEqual(shown, expected, what)

    def test_each_call_shows_its_objects_and_the_frame_that_holds_this(self):
        int_, float_, double_ = "Numero<int>", "Numero<float>", "Numero<double>"
        quotient = struct.unpack("<f", struct.pack("<f", float(TYPED[0]) / float(TYPED[1])))[0]
        for what, text, called, this, this_at, this_members, params in [
            # Before its constructor has run, b's bytes are whatever the
            # stack held.
            (
                "b made in main",
                "Numero<int> b(4);",
                "Numero<int>::Numero",
                "b",
                0,
                ["valore"],
                [("v", "int", None, whole(4))],
            ),
            (
                "a + b, a's operator+",
                "ris = a + b;",
                "Numero<int>::operator+",
                "a",
                0,
                valore(whole(0)),
                [("other", int_, valore(whole(4)), whole(4))],
            ),
            (
                "a + b's sum, made in operator+'s frame",
                "ris = a + b;",
                "Numero<int>::operator+ > Numero<int>::Numero",
                "temporaneo",
                1,
                ["valore"],
                [("v", "int", None, whole(4))],
            ),
            (
                "the sum assigned to ris, still 0",
                "ris = a + b;",
                "Numero<int>::operator=",
                "ris",
                0,
                valore(whole(0)),
                [("other", int_, valore(whole(4)), whole(4))],
            ),
            (
                "ris read, now the sum",
                "ris.getValue()",
                "Numero<int>::getValue",
                "ris",
                0,
                valore(whole(4)),
                [],
            ),
            ("a1 read in, still 0", "a1.input();", "Numero<float>::input", "a1", 0, valore(single(0)), []),
            (
                "a1 / b1, a1's operator/",
                "ris1 = a1 / b1;",
                "Numero<float>::operator/",
                "a1",
                0,
                valore(single(float(TYPED[0]))),
                [("other", float_, valore(single(float(TYPED[1]))), single(float(TYPED[1])))],
            ),
            (
                "a1 / b1's quotient, made in operator/'s frame",
                "ris1 = a1 / b1;",
                "Numero<float>::operator/ > Numero<float>::Numero",
                "temporaneo",
                1,
                ["valore"],
                [("v", "float", None, single(quotient))],
            ),
            (
                "a2 > b2, a2's operator>",
                "if (a2 > b2)",
                "Numero<double>::operator>",
                "a2",
                0,
                valore(double(float(TYPED[2]))),
                [("other", double_, valore(double(float(TYPED[3]))), double(float(TYPED[3])))],
            ),
        ]:
            with self.subTest(what):
                functions = ["main"] + called.split(" > ")
                for stop in self.stops_at("main", text, functions):
                    call = stop["calls"][-1]
                    self.assertEqual((call["this"], call["thisAt"]), (this, this_at), "this and where it is")
                    self.assertMembers(call["thisMembers"], this_members, "this's members")
                    self.assertEqual(
                        [(param["name"], param["type"], param["value"]) for param in call["params"]],
                        [(name, kind, value) for name, kind, _, value in params],
                        "the parameters",
                    )
                    for param, (name, _, members, _) in zip(call["params"], params):
                        self.assertMembers(param["members"], members, name + "'s members")
                    self.assertEqual(call["locals"], [], "no variables of its own")
                    main = stop["calls"][0]
                    self.assertEqual((main["this"], main["thisAt"], main["thisMembers"]), (None, None, None))

    def test_main_lists_all_its_variables_declared_yet_or_not(self):
        main, stops = self.program("main")
        with open(main, encoding="utf-8") as file:
            declared = [
                (found.group(2), "Numero<%s>" % found.group(1), number)
                for number, line in enumerate(file, 1)
                for found in [re.search(r"\bNumero<(\w+)>\s+(\w+)", line)]
                if found
            ]
        self.assertLessEqual(
            {"a", "b", "ris"}, {name for name, _, _ in declared}, "main's text, as read here"
        )
        first = stops[0]["calls"][0]
        self.assertEqual(
            [(local["name"], local["type"], local["line"]) for local in first["locals"]], declared
        )
        for local in first["locals"]:
            self.assertEqual(names(local["members"]), ["valore"], local["name"])
            self.assertIsNone(local["value"], local["name"] + ": an object's value is in its members")
        # At a1.input(), these objects are all made and a1 is not read yet.
        # Numero() holds 0, b was made with 4, and ris was assigned a + b.
        # a2 and b2 are made later, so they are not checked.
        [stop] = self.stops_at("main", "a1.input();", ["main"])
        made = {local["name"]: local["members"] for local in stop["calls"][0]["locals"]}
        zero = single(0)
        expected = {"a": whole(0), "b": whole(4), "ris": whole(4), "a1": zero, "b1": zero, "ris1": zero}
        self.assertEqual(
            {name: made[name] for name in expected}, {name: valore(v) for name, v in expected.items()}
        )

    def test_a_function_of_main_cpp_shows_its_parameter_and_variable(self):
        # mostra(Numero<int> n) { Numero<int> doppio = n + n; return n.getValue() + doppio.getValue(); }
        sum_line = "Numero<int> doppio = n + n;"
        main, _ = self.program("moved")
        declared = line_of(main, sum_line)
        # The stops in n + n, before its sum is made and after.
        for stop in self.stops_at("moved", sum_line, ["main", "mostra", "Numero<int>::operator+"]):
            mostra, plus = stop["calls"][1:]
            [n] = mostra["params"]
            self.assertEqual((n["name"], n["type"], names(n["members"])), ("n", "Numero<int>", ["valore"]))
            self.assertEqual(
                [(local["name"], local["type"], local["line"], local["value"]) for local in mostra["locals"]],
                [("doppio", "Numero<int>", declared, None)],
            )
            self.assertEqual((plus["this"], plus["thisAt"]), ("n", 1), "n + n: n, mostra's parameter")
            self.assertEqual(plus["thisMembers"], n["members"])
            self.assertEqual(plus["params"][0]["members"], n["members"], "other, a copy of n")
        [held] = n["members"][0]["value"].values()
        [stop] = self.stops_at(
            "moved", sum_line, ["main", "mostra", "Numero<int>::operator+", "Numero<int>::Numero"]
        )
        made = stop["calls"][-1]
        self.assertEqual((made["this"], made["thisAt"]), ("temporaneo", 2), "the sum, in operator+'s frame")
        self.assertEqual(made["params"][0]["value"], whole(2 * held))
        reads = self.stops_at(
            "moved", "return n.getValue() + doppio.getValue();", ["main", "mostra", "Numero<int>::getValue"]
        )
        self.assertEqual(
            innermost_this(reads), [("doppio", 1, valore(whole(2 * held))), ("n", 1, valore(whole(held)))]
        )
        for stop in reads:
            [doppio] = stop["calls"][1]["locals"]
            self.assertEqual(doppio["members"], valore(whole(2 * held)), "doppio, made")

    def test_members_of_bases_and_inner_structs_in_their_place_without_static_ones(self):
        members = [
            {"name": "primo", "value": whole(1)},
            {"name": "x", "value": whole(2)},
            {"name": "y", "value": {"bool": True}},
            {"name": "ultimo", "value": double(0.5)},
        ]
        # globale is in static storage, which starts as zeros.
        zeros = [
            {"name": "primo", "value": whole(0)},
            {"name": "x", "value": whole(0)},
            {"name": "y", "value": {"bool": False}},
            {"name": "ultimo", "value": double(0)},
        ]
        main, _ = self.program("probe")
        # somma is defined in PROBE's main.cpp too, so the stop's main.cpp
        # line is somma's own line.
        sums = self.stops_at("probe", "int somma()", ["main", "prova", "Derivato::somma"])
        # d is prova's variable. No frame names globale, and it is in no
        # frame's stack.
        self.assertEqual(innermost_this(sums), [("d", 1, members), ("temporaneo", None, zeros)])
        for stop in sums:
            self.assertEqual(
                stop["calls"][1]["locals"],
                [
                    {
                        "name": "k",
                        "type": "int",
                        "line": line_of(main, "int k = 3;"),
                        "members": None,
                        "value": whole(3),
                    },
                    {
                        "name": "d",
                        "type": "Derivato",
                        "line": line_of(main, "Derivato d;"),
                        "members": members,
                        "value": None,
                    },
                    {
                        "name": "alias",
                        "type": "Derivato &",
                        "line": line_of(main, "Derivato& alias"),
                        "members": members,
                        "value": None,
                    },
                ],
            )


def take(arguments):
    for test in [GdbStepsCacheTest, GdbStepsMemoryTest]:
        test.compiler = arguments.compiler
        test.sources = arguments.source_dir


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--compiler", required=True, help="the C++ compiler of the native build")
    parser.add_argument("--source-dir", required=True, help="the program's sources")
    harness.main(parser, take)
