"""The docs' marked blocks end where every reader says they do.

tools/doc_blocks.py (for platforms.py and session_test) and .ci/block (for
CI) are each given the docs of every case in doc_blocks_cases.json, which
doc_blocks_test.mjs gives to the page tests' reader too: each must find the
case's block, or fail naming the marker.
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
                    # The shell's $(...) takes off a last line end, as it
                    # does from every block CI runs.
                    self.assertEqual(run.stdout, case["block"])


if __name__ == "__main__":
    harness.main(harness.parser(__doc__), lambda arguments: None)
