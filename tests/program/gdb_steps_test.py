"""gdb's steps kept for the next step test (gdb_steps.py --cache) are
given again only for what they were made from: after an edit to a
source, for other entries, or with another gdb, the answer is the one
made anew."""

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

    def steps(self, entries, cache=True, path=None):
        command = [sys.executable, "-B", SCRIPT, "--compiler", self.compiler, "--standard", "11"]
        command += ["--main", os.path.join(self.source, "main.cpp"), "--source-dir", self.source]
        command += ["--entries", entries] + (["--cache", self.cache] if cache else [])
        environment = dict(os.environ, PATH=path or os.environ["PATH"])
        return subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True, env=environment).stdout

    def prepend_a_line(self, name):
        path = os.path.join(self.source, name)
        with open(path, encoding="utf-8") as file:
            text = file.read()
        with open(path, "w", encoding="utf-8") as file:
            file.write("\n" + text)

    def another_gdb(self):
        """A PATH whose gdb says it is another, and notes that it stepped."""
        folder = os.path.join(self.scratch, "another")
        os.mkdir(folder)
        self.stepped = os.path.join(folder, "stepped")
        gdb = os.path.join(folder, "gdb")
        with open(gdb, "w", encoding="utf-8") as file:
            file.write(
                '#!/bin/sh\n[ "$1" = --version ] && { echo "another gdb"; exit 0; }\n'
                'touch "%s"\nexec "%s" "$@"\n' % (self.stepped, shutil.which("gdb"))
            )
        os.chmod(gdb, os.stat(gdb).st_mode | stat.S_IXUSR)
        return folder + os.pathsep + os.environ["PATH"]

    def test_an_answer_kept_serves_only_what_it_was_made_from(self):
        entries = readme_entries()
        first = self.steps(entries)
        self.assertEqual(self.steps(entries), first, "the same arguments, the answer kept")
        # Each change on top of those before it. The answer must be the one
        # made without the cache; and another gdb, which steps the same,
        # must have run.
        for change, make, typed in [
            ("main.cpp moved a line down", lambda: self.prepend_a_line("main.cpp"), entries),
            ("numero.h moved a line down", lambda: self.prepend_a_line("numero.h"), entries),
            ("other entries", lambda: None, "7\n" + entries),
            ("another gdb", self.another_gdb, "7\n" + entries),
        ]:
            with self.subTest(change):
                path = make()
                kept = self.steps(typed, path=path)
                if path:
                    self.assertTrue(os.path.exists(self.stepped), "gdb stepped the program again")
                # Compared as whole answers, which are too long to show.
                self.assertTrue(kept == self.steps(typed, cache=False, path=path), "the answer made anew")


def take(arguments):
    GdbStepsCacheTest.compiler = arguments.compiler
    GdbStepsCacheTest.sources = arguments.source_dir


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--compiler", required=True, help="the C++ compiler of the native build")
    parser.add_argument("--source-dir", required=True, help="the program's sources")
    harness.main(parser, take)
