"""gdb's steps kept for the next step test (gdb_steps.py --cache) are
given again only for what they were made from: after an edit to a
source, for other entries, or with another gdb, gdb steps the program
again."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import harness
import readme_cases

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gdb_steps.py")


def readme_entries():
    """The README's session as typed, and a key at the pause."""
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
        """A PATH whose gdb is the real one, noting each run that steps;
        once ANOTHER exists beside it, it says it is another gdb."""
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
        """How often gdb has stepped the program so far."""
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
        # Compared as whole answers, which are too long to show.
        self.assertTrue(self.steps(entries) == answer, "the same arguments, the answer kept")
        self.assertEqual(self.stepped(), 1, "the same arguments, gdb not run again")
        # Each change on top of those before it (so a fault may fail the
        # changes after its own too): gdb must step again, and
        # its answer is the new one (where the lines moved or the entries
        # changed, another answer; another gdb that steps the same, the same).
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


def take(arguments):
    GdbStepsCacheTest.compiler = arguments.compiler
    GdbStepsCacheTest.sources = arguments.source_dir


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--compiler", required=True, help="the C++ compiler of the native build")
    parser.add_argument("--source-dir", required=True, help="the program's sources")
    harness.main(parser, take)
