"""Checks the presets each kind of host offers, as that host's CMake lists them.

The CMake command given lists the presets of the source folder, and
evaluates their conditions itself. With --stand-in, the test writes the
host's name into a copy of the presets in place of ${hostSystemName}, so
that this CMake evaluates them as a CMake on that host would.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
import platforms

# What each host offers, as platforms.txt says.
BUILDS = platforms.read().builds
OFFERED = {host: platforms.offered(BUILDS, host) for host in platforms.HOSTS["any"]}

SECTION = re.compile(r"^Available (\w+) presets:$")
PRESET = re.compile(r'^\s+"([^"]+)"')


def listed_presets(output):
    """The preset names under each "Available ... presets:" heading."""
    listed = {}
    section = None
    for line in output.splitlines():
        line = line.rstrip("\r")
        heading = SECTION.match(line)
        preset = PRESET.match(line)
        if heading:
            section = listed.setdefault(heading.group(1), [])
        elif section is not None and preset:
            section.append(preset.group(1))
    return listed


class PresetsTest(unittest.TestCase):
    host = None
    source_dir = None
    cmake = None
    stand_in = False

    def list_presets(self):
        directory = self.source_dir
        if self.stand_in:
            directory = tempfile.mkdtemp()
            self.addCleanup(shutil.rmtree, directory)
            with open(os.path.join(self.source_dir, "CMakePresets.json"), encoding="utf-8") as presets:
                text = presets.read()
            with open(os.path.join(directory, "CMakePresets.json"), "w", encoding="utf-8") as copy:
                copy.write(text.replace("${hostSystemName}", self.host))
        run = subprocess.run(
            self.cmake + ["--list-presets=all"],
            cwd=directory,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=120,
        )
        self.assertEqual(run.returncode, 0, run.stderr)
        return listed_presets(run.stdout)

    def test_host_lists_only_the_presets_that_work_there(self):
        listed = self.list_presets()
        for kind, expected in OFFERED[self.host].items():
            with self.subTest(kind):
                self.assertEqual(sorted(listed.get(kind, [])), sorted(expected))


def take(arguments):
    PresetsTest.host = arguments.host
    PresetsTest.stand_in = arguments.stand_in
    PresetsTest.source_dir = arguments.source_dir
    PresetsTest.cmake = arguments.cmake


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--host", required=True, choices=sorted(OFFERED))
    parser.add_argument("--stand-in", action="store_true", help="evaluate the conditions as on that host")
    parser.add_argument("--source-dir", required=True, help="the folder of CMakePresets.json")
    parser.add_argument("cmake", nargs="+", help="the CMake command, under an emulator if need be")
    harness.main(parser, take)
