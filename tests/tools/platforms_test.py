"""Checks that the files made from platforms.txt match what it makes now.

tools/platforms.py --write makes CMakePresets.json, HACKING.md's list of
builds, its blocks and its table of tools, and the README's list of
browsers. They are committed, for CMake, the IDEs and readers. This test
fails on a hand edit to them, or on a change to the table not carried over.
It also fails on a browser engine without both an entry and a driver, on a
CMake version that the project names in two ways, and on a release that
does not run each of the README's blocks. It checks that tools/platforms.py
refuses an entry whose fields do not fit its kind, and names its line. It
checks that tools/platforms-table reads the table as Python does.
"""

import difflib
import os
import re
import subprocess
import tempfile
import unittest

import harness
import platforms


class PlatformsTest(unittest.TestCase):
    def test_made_files_match_the_table(self):
        for path, now, wanted in platforms.made():
            with self.subTest(os.path.basename(path)):
                if now != wanted:
                    diff = "".join(
                        difflib.unified_diff(now.splitlines(True), wanted.splitlines(True), path, "made")
                    )
                    self.fail(
                        "%s differs from what platforms.txt makes (tools/platforms.py --write):\n%s"
                        % (path, diff)
                    )

    def test_every_group_with_packages_is_one_install_deps_knows(self):
        builds = platforms.read().builds
        with open(os.path.join(platforms.TOP, "tools", "install-deps"), encoding="utf-8") as file:
            script = file.read()
        for build in builds:
            if build.get("packages"):
                with self.subTest(build["build"]):
                    self.assertIn("\n    %s)\n" % build["group"], script)

    def test_each_release_runs_every_block_of_the_readme(self):
        # A learner may have any release, so each release must run every
        # block that the README marks for CI, as .ci/block lists them. A
        # block counts when it runs as it is, typed into (dialogue:), or
        # where the release carries its packages (carried:). refused: does not.
        marked = subprocess.run(
            [os.path.join(platforms.TOP, ".ci", "block"), "--list"],
            env=dict(os.environ, DOCS="README.md"),
            capture_output=True,
            text=True,
            check=True,
        ).stdout.split()
        self.assertTrue(marked, "the README marks blocks for CI")
        for release in platforms.read().releases:
            with self.subTest(release["release"]):
                runs = {
                    entry.split(":")[-1]
                    for entry in release["blocks"].split()
                    if entry.split(":")[0] in (entry, "dialogue", "carried")
                }
                self.assertEqual(
                    [name for name in marked if name not in runs], [], "README blocks it does not run"
                )

    def test_the_shell_reads_the_table_as_python_does(self):
        # tools/install-deps, .ci/run, .ci/versions and
        # cmake/BrowserEngines.cmake read it through tools/platforms-table.
        table = platforms.read()
        versioned = [entry["tool"] for entry in table.tools] + [entry["browser"] for entry in table.browsers]
        for kind, entries in zip(platforms.KINDS, table):
            with self.subTest(kind):
                self.assertTrue(entries, "the table has entries of this kind")
                fields = sorted(platforms.fields_of(kind, versioned) - {kind})
                shown = subprocess.run(
                    ["sh", os.path.join(platforms.TOP, "tools", "platforms-table"), kind] + fields,
                    capture_output=True,
                    text=True,
                    check=True,
                ).stdout
                wanted = "".join(
                    "\t".join([entry[kind]] + [entry.get(field, "") for field in fields]) + "\n"
                    for entry in entries
                )
                self.assertEqual(shown, wanted)

    def test_the_cmake_versions_the_project_names_agree(self):
        (oldest, newest), releases = platforms.project_cmake(), platforms.read().releases
        tested = sorted(tuple(int(part) for part in release["cmake"].split(".")[:2]) for release in releases)
        self.assertEqual(
            (oldest, newest), (tested[0], tested[-1]), "CMakeLists.txt's range, and CI's releases'"
        )
        with open(platforms.README, encoding="utf-8") as file:
            said = "CMake %d.%d and newer" % oldest
            self.assertTrue(said in file.read(), "the README says %r" % said)
        # Only the presets' builds run this script, so it asks for the presets' CMake.
        with open(os.path.join(platforms.TOP, "cmake", "FetchWindowsCMake.cmake"), encoding="utf-8") as file:
            asked = re.search(r"^cmake_minimum_required\(VERSION (\d+)\.(\d+)\)", file.read(), re.M)
        presets = platforms.PRESETS_CMAKE
        self.assertEqual(
            asked.groups(), (str(presets["major"]), str(presets["minor"])), "FetchWindowsCMake.cmake"
        )

    def test_each_browser_engine_has_an_entry_and_a_driver(self):
        # The configure step and install-deps know an engine by its entry
        # alone, and the page's tests start it by its driver's name.
        drivers_folder = os.path.join(platforms.TOP, "tests", "program", "browsers")
        drivers = {name[: -len(".mjs")] for name in os.listdir(drivers_folder) if name.endswith(".mjs")}
        drivers.discard("launch")
        engines = [engine["browser"] for engine in platforms.read().browsers]
        self.assertEqual(sorted(engines), sorted(drivers), "the engines platforms.txt lists, and the drivers")


# A table with an entry of each kind, which reads without an error. Each
# case below adds an entry to it.
GOOD = """# A comment, as the file's header is.

build: one
title: One
target: x86-64 Linux
compiler: GCC
library: libstdc++
runs: native
hosts: linux
tests: suite
block: first

block: first
install: presets

tool: gcc
title: GCC
packages: g++-[0-9]*

browser: chromium
title: Chromium
packages: chromium
programs: chromium

release: trixie
title: Debian 13 (trixie)
lane: 1
blocks: dialogue:build first
gcc: 14.2
chromium: 156
"""

# A build that fits its kind, eight lines, for the cases to change.
TWO = "build: two\ntitle: Two\ntarget: t\ncompiler: GCC\nlibrary: l\nruns: native\nhosts: linux\ntests: none"
SID = "release: sid\ntitle: Debian sid\nlane: 2\nblocks: first"

# Each case: what it adds to GOOD, the line of the addition that is refused
# (1 is its first line), and words of the error message.
REFUSED = [
    (
        "a field of another kind",
        TWO + "\ninstall: presets",
        9,
        "install is no field of a build (a block has it)",
    ),
    (
        "a browser's field in a tool",
        "tool: cmake\ntitle: C\npackages: cmake\nprograms: cmake",
        4,
        "a browser has it",
    ),
    ("a version of a tool with no entry", SID + "\nclang: 21.1", 5, "clang is no field of a release"),
    ("a missing field", TWO.replace("\nhosts: linux", ""), 1, "the build two has no hosts field"),
    (
        "a missing field after a comment",
        "# Its comment.\n" + SID.replace("\nlane: 2", ""),
        2,
        "has no lane field",
    ),
    ("a required field left empty", "block: second\ninstall:", 1, "the block second has no install field"),
    ("an unknown kind", "platform: two\ntitle: Two", 1, "'platform' is no kind of entry"),
    ("a kind's name after another field", "title: Two\nbuild: two", 1, "'title' is no kind of entry"),
    ("a value not of its form", TWO.replace("linux", "windows"), 7, "a build's hosts is any, posix or linux"),
    ("a judge CI has not", SID + " dialog:first", 4, "a release's blocks is block names"),
    ("a triple without a system", TWO + "\nprocessor: armv7l\ntriple: arm", 10, "needs a system field"),
    ("a field twice", "block: second\ninstall: x\ninstall: y", 3, "a second install field in one entry"),
    ("a name twice", "block: first\ninstall: x", 1, "a second block first"),
    ("a block with no entry", TWO + "\nblock: second", 9, "names the block second, which has no entry"),
    ("a line that is no field", "block: second\ninstall x", 2, "'install x' is no FIELD: VALUE line"),
]


class RefusedEntriesTest(unittest.TestCase):
    def table_file(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as file:
            file.write(text)
        self.addCleanup(os.remove, file.name)
        return file.name

    def test_the_good_table_reads(self):
        table = platforms.read(self.table_file(GOOD))
        names = [[entry[kind] for entry in entries] for kind, entries in zip(platforms.KINDS, table)]
        self.assertEqual(names, [["one"], ["first"], ["gcc"], ["chromium"], ["trixie"]])
        self.assertEqual(table.releases[0]["chromium"], "156")

    def test_an_entry_that_does_not_fit_its_kind_is_refused_at_its_line(self):
        # The added entry starts after GOOD's lines and a blank one.
        first = GOOD.count("\n") + 2
        for what, entry, line, why in REFUSED:
            with self.subTest(what):
                path = self.table_file(GOOD + "\n" + entry + "\n")
                with self.assertRaises(ValueError) as refused:
                    platforms.read(path)
                where, _, said = str(refused.exception).partition(": ")
                self.assertEqual(where, "%s:%d" % (path, first + line - 1), said)
                self.assertIn(why, said)


if __name__ == "__main__":
    harness.main(harness.parser(__doc__), lambda arguments: None)
