"""gdb's steps kept for the next step test (gdb_steps.py --cache) are
given again only for what they were made from: after an edit to a
source, or for other entries, the answer is the one made anew."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import harness

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gdb_steps.py")
# A line of the README's session, and the key at the pause.
ENTRIES = "10\n4\n5\n2\n1.5\n2.5\nk"


class GdbStepsCacheTest(unittest.TestCase):
    compiler = None
    sources = None

    def setUp(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        self.source = os.path.join(scratch, "src")
        shutil.copytree(self.sources, self.source)
        self.cache = os.path.join(scratch, "cache")

    def steps(self, entries=ENTRIES, cache=True):
        command = [sys.executable, "-B", SCRIPT, "--compiler", self.compiler, "--standard", "11"]
        command += ["--main", os.path.join(self.source, "main.cpp"), "--source-dir", self.source]
        command += ["--entries", entries] + (["--cache", self.cache] if cache else [])
        return subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True).stdout

    def test_an_answer_kept_serves_only_what_it_was_made_from(self):
        first = self.steps()
        self.assertEqual(self.steps(), first, "the same arguments, the answer kept")

        def prepend_a_line(name):
            path = os.path.join(self.source, name)
            with open(path, encoding="utf-8") as file:
                text = file.read()
            with open(path, "w", encoding="utf-8") as file:
                file.write("\n" + text)

        for change, make in [
            ("main.cpp moved a line down", lambda: prepend_a_line("main.cpp")),
            ("numero.h moved a line down", lambda: prepend_a_line("numero.h")),
            ("other entries", None),
        ]:
            with self.subTest(change):
                entries = ENTRIES if make else "7\n" + ENTRIES
                if make:
                    make()
                kept = self.steps(entries)
                # Compared as whole answers, which are too long to show.
                self.assertTrue(kept != first, "the change changes gdb's steps")
                self.assertTrue(kept == self.steps(entries, cache=False), "the answer made anew")


def take(arguments):
    GdbStepsCacheTest.compiler = arguments.compiler
    GdbStepsCacheTest.sources = arguments.source_dir


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--compiler", required=True, help="the C++ compiler of the native build")
    parser.add_argument("--source-dir", required=True, help="the program's sources")
    harness.main(parser, take)
