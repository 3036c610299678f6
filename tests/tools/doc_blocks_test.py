"""Checks that every reader of the docs' marked blocks ends a block alike.

The cases are in doc_blocks_cases.json. This test gives each case's docs to
tools/doc_blocks.py (which platforms.py and the program's tests use) and to
.ci/block (which CI uses). doc_blocks_test.mjs gives them to the page
tests' reader. Each reader must find the case's block, or fail with an
error that names the marker.
"""

import json
import os
import subprocess
import tempfile
import unittest

import doc_blocks
import harness

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "doc_blocks_cases.json"), encoding="utf-8") as file:
    TABLE = json.load(file)
CI_BLOCK = os.path.join(HERE, os.pardir, os.pardir, ".ci", "block")


class DocBlocksTest(unittest.TestCase):
    def docs(self, text):
        handle, path = tempfile.mkstemp(suffix=".md")
        self.addCleanup(os.remove, path)
        with os.fdopen(handle, "w", encoding="utf-8") as file:
            file.write(text)
        return path

    def test_python_reads_each_case(self):
        for case in TABLE["cases"]:
            with self.subTest(case["name"]):
                path = self.docs(case["doc"])
                if case["block"] is None:
                    with self.assertRaisesRegex(ValueError, TABLE["marker"]):
                        doc_blocks.block_text(path, TABLE["marker"])
                else:
                    self.assertEqual(doc_blocks.block_text(path, TABLE["marker"]), case["block"])

    def test_ci_reads_each_case(self):
        for case in TABLE["cases"]:
            with self.subTest(case["name"]):
                run = subprocess.run(
                    ["bash", CI_BLOCK, "--marker", TABLE["marker"]],
                    env=dict(os.environ, DOCS=self.docs(case["doc"])),
                    capture_output=True,
                    text=True,
                )
                if case["block"] is None:
                    self.assertNotEqual(run.returncode, 0, run.stdout)
                    self.assertIn(TABLE["marker"], run.stderr)
                else:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    # .ci/block prints the last line end too. The shell's
                    # $(...) takes it off, as it does for every block CI runs.
                    self.assertEqual(run.stdout, case["block"])


if __name__ == "__main__":
    harness.main(harness.parser(__doc__), lambda arguments: None)
