"""The files made from platforms.txt are what it makes of them now.

CMakePresets.json, HACKING.md's platform table, blocks and table of tools,
and the README's list of browsers, are made by
tools/platforms.py --write and committed, for CMake, the IDEs and readers;
a hand edit to them, or a change to the table not carried over, fails here;
so does a browser engine without both its entry and its driver, a version
of CMake that the project names in two ways, and a release that does not
run each of the README's blocks.
"""

import difflib
import os
import re
import subprocess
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
        builds = platforms.read()[0]
        with open(os.path.join(platforms.TOP, "tools", "install-deps"), encoding="utf-8") as file:
            script = file.read()
        for build in builds:
            if build.get("packages"):
                with self.subTest(build["preset"]):
                    self.assertIn("\n    %s)\n" % build["group"], script)

    def test_each_release_runs_every_block_of_the_readme(self):
        # A learner may have any release: each runs every block that the
        # README marks for CI, as .ci/block lists them: as it is, typed
        # into (dialogue:), or where the release carries its packages
        # (carried:), but not as one that must fail there (refused:).
        marked = subprocess.run(
            [os.path.join(platforms.TOP, ".ci", "block"), "--list"],
            env=dict(os.environ, DOCS="README.md"),
            capture_output=True,
            text=True,
            check=True,
        ).stdout.split()
        self.assertTrue(marked, "the README marks blocks for CI")
        for release in platforms.read()[3]:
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
        # tools/install-deps, .ci/run and .ci/versions read it through
        # tools/platforms-table.
        builds, blocks, tools, releases = platforms.read()
        for kind, entries, fields in [
            ("preset", builds, platforms.BUILD_FIELDS),
            ("block", blocks, platforms.BLOCK_FIELDS),
            ("tool", tools, platforms.TOOL_FIELDS),
            ("release", releases, platforms.release_fields(tools)),
        ]:
            with self.subTest(kind):
                fields = sorted(fields - {kind})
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
        (oldest, newest), releases = platforms.project_cmake(), platforms.read()[3]
        tested = sorted(tuple(int(part) for part in release["cmake"].split(".")[:2]) for release in releases)
        self.assertEqual(
            (oldest, newest), (tested[0], tested[-1]), "CMakeLists.txt's range, and CI's releases'"
        )
        with open(platforms.README, encoding="utf-8") as file:
            said = "CMake %d.%d and newer" % oldest
            self.assertTrue(said in file.read(), "the README says %r" % said)
        # A script that only the presets' builds run asks for the presets' CMake.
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
        engines = {tool["tool"]: tool for tool in platforms.read()[2] if tool["shown"] == "browsers"}
        self.assertEqual(sorted(engines), sorted(drivers), "the engines platforms.txt lists, and the drivers")
        for name, engine in engines.items():
            with self.subTest(name):
                self.assertTrue(engine.get("browser"), "the names of its browser's program")
                self.assertIn(engine.get("display", "x"), ["x"], "x, or no display field")


if __name__ == "__main__":
    harness.main(harness.parser(__doc__), lambda arguments: None)
