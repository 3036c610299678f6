"""Tests what tools/install-deps says and does on machines unlike this one.

Each case runs the script with a PATH of its own. The PATH holds the few
commands the script itself uses, taken from this machine, and stand-ins for
the package tools and CMake. The stand-ins record how they were called. So
the test shows a system without apt, a CMake older than the presets need,
and a Debian release that lacks a package, without installing anything.
"""

import functools
import json
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness
import platforms

# The script under test, from the command line.
INSTALL_DEPS = None

# What the script runs besides the tools a case stands in for.
BASICS = ["bash", "sh", "env", "awk", "sed", "sort", "head", "cat", "printf", "tr", "dirname"]


class Machine:
    """A PATH with the basics, and stand-ins that log their arguments."""

    def __init__(self, test):
        self.bin = tempfile.mkdtemp()
        test.addCleanup(shutil.rmtree, self.bin)
        self.log = os.path.join(self.bin, "calls.log")
        for name in BASICS:
            found = shutil.which(name)
            if found:
                os.symlink(found, os.path.join(self.bin, name))
        # The stand-in id says root, so that the script asks for no sudo.
        self.stand_in("id", "echo 0")

    def stand_in(self, name, body="true"):
        path = os.path.join(self.bin, name)
        with open(path, "w", encoding="utf-8") as script:
            script.write('#!/bin/sh\necho "%s $*" >> "%s"\n%s\n' % (name, self.log, body))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def tools(self, *names):
        for name in names:
            self.stand_in(name)

    def cmake(self, version):
        self.stand_in("cmake", 'echo "cmake version %s"' % version)

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as log:
            return log.read().splitlines()

    def run(self, *groups, script=None):
        return subprocess.run(
            [script or INSTALL_DEPS] + list(groups),
            env={"PATH": self.bin, "HOME": self.bin},
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=60,
        )


class WithoutApt(unittest.TestCase):
    def test_passes_in_silence_when_every_command_is_there(self):
        machine = Machine(self)
        machine.tools("g++", "make", "ninja", "python3")
        machine.cmake("3.31.6")
        for groups in (["build"], ["test"], ["build", "test"], ["test", "presets"]):
            with self.subTest(groups):
                run = machine.run(*groups)
                self.assertEqual((run.returncode, run.stderr), (0, ""))

    def test_names_what_is_missing_with_the_command_that_installs_it(self):
        cases = [
            # manager, present, group, what the install line must say
            ("dnf", ["g++", "cmake"], "presets", "sudo dnf install make ninja-build"),
            ("pacman", ["cmake", "make"], "build", "sudo pacman -S --needed gcc"),
            ("zypper", ["clang++", "cmake", "make"], "test", "sudo zypper install python3"),
            ("brew", ["c++", "make"], "build", "brew install cmake"),
        ]
        for manager, present, group, install in cases:
            with self.subTest(manager=manager, group=group):
                machine = Machine(self)
                machine.tools(manager, *[tool for tool in present if tool != "cmake"])
                if "cmake" in present:
                    machine.cmake("3.31.6")
                run = machine.run(group)
                self.assertEqual(run.returncode, 1)
                self.assertIn("no apt-get here", run.stderr)
                self.assertIn(install, run.stderr)
                self.assertEqual([call for call in machine.calls() if call.startswith(manager)], [])

    def test_names_a_missing_compiler_in_words_where_it_knows_no_manager(self):
        machine = Machine(self)
        machine.tools("make")
        machine.cmake("3.31.6")
        run = machine.run("build")
        self.assertEqual(run.returncode, 1)
        self.assertIn("a C++ compiler (c++, g++ or clang++)", run.stderr)
        self.assertIn("with your system's package manager", run.stderr)


def presets_cmake():
    """Returns the oldest CMake that reads the presets, as tools/presets-cmake reads it."""
    script = os.path.join(os.path.dirname(INSTALL_DEPS), "presets-cmake")
    shown = subprocess.run(["sh", script], capture_output=True, text=True, check=True).stdout
    major, minor, patch = shown.split(".")
    return int(major), int(minor), int(patch)


# The groups of the documented blocks that use the presets: the program's,
# the suite's and the benchmark's.
USING_PRESETS = [["presets"], ["test", "presets"], ["bench"]]


@functools.lru_cache(maxsize=None)
def statuses():
    """Returns the statuses that install-deps ends with where the release
    cannot have what a group needs, as install-deps-status.sh defines them."""
    script = os.path.join(os.path.dirname(INSTALL_DEPS), "install-deps-status.sh")
    shown = subprocess.run(
        ["sh", "-c", '. "$0"; echo "$LACKS_PACKAGE $OLDER_CMAKE"', script],
        capture_output=True,
        text=True,
        check=True,
    ).stdout.split()
    return {"lacks a package": int(shown[0]), "older CMake": int(shown[1])}


# The oldest CMake the project builds with. The presets refuse it. It is
# the CMake of the oldest release CI runs on (platforms_test checks this).
OLDEST_CMAKE = "%d.%d.0" % platforms.project_cmake()[0]


class OlderCMake(unittest.TestCase):
    def test_stops_naming_the_presets_minimum_for_the_lines_that_need_them(self):
        major, minor, patch = presets_cmake()
        wanted = "%d.%d.%d" % (major, minor, patch)
        versions = [
            (OLDEST_CMAKE, True),
            ("%d.%d.9" % (major, minor - 1), True),
            (wanted, False),
            ("%d.0.0" % (major + 1), False),
        ]
        cases = [(version, warned, groups) for version, warned in versions for groups in USING_PRESETS]
        for version, warned, groups in cases:
            with self.subTest(version=version, groups=groups):
                machine = Machine(self)
                machine.tools("g++", "make", "ninja", "python3", "valgrind")
                machine.cmake(version)
                run = machine.run(*groups)
                self.assertEqual(run.returncode, statuses()["older CMake"] if warned else 0, run.stderr)
                lines = run.stderr.splitlines()
                if warned:
                    self.assertTrue(lines, "no word on the older CMake")
                    self.assertIn("this CMake is %s, older than the %s" % (version, wanted), lines[-1])
                    self.assertIn("Quick start", lines[-1])
                else:
                    self.assertEqual(lines, [])

    def test_the_minimum_is_the_presets_files_own(self):
        # A copy of the script, beside a CMakePresets.json that asks for a newer CMake.
        tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tree)
        os.mkdir(os.path.join(tree, "tools"))
        script = os.path.join(tree, "tools", "install-deps")
        for name in [
            "install-deps",
            "usage.sh",
            "install-deps-status.sh",
            "platforms-table",
            "presets-cmake",
        ]:
            shutil.copy(os.path.join(os.path.dirname(INSTALL_DEPS), name), os.path.join(tree, "tools"))
        shutil.copy(os.path.join(os.path.dirname(INSTALL_DEPS), os.pardir, "platforms.txt"), tree)
        with open(os.path.join(tree, "CMakePresets.json"), "w", encoding="utf-8") as file:
            json.dump(
                {"version": 6, "cmakeMinimumRequired": {"major": 3, "minor": 99, "patch": 7}}, file, indent=2
            )
        machine = Machine(self)
        machine.tools("g++", "make", "ninja", "python3", "valgrind")
        machine.cmake("3.31.6")
        run = machine.run("bench", script=script)
        self.assertEqual(run.returncode, statuses()["older CMake"], run.stderr)
        self.assertIn("this CMake is 3.31.6, older than the 3.99.7", run.stderr)

    def test_downloads_nothing_for_blocks_that_cannot_run(self):
        for groups in USING_PRESETS:
            with self.subTest(groups):
                machine = Machine(self)
                machine.tools("apt-get", "apt-cache", "g++", "ninja")
                machine.stand_in("dpkg-query", "exit 1")
                machine.cmake(OLDEST_CMAKE)
                run = machine.run(*groups)
                self.assertEqual(run.returncode, statuses()["older CMake"])
                self.assertEqual([call for call in machine.calls() if call.startswith("apt-get")], [])

    def test_judges_the_cmake_apt_would_install_before_installing_anything(self):
        # As on a fresh install, there is no CMake and no package lists yet.
        # The script must judge the release's own CMake, which apt names
        # once it has read the lists.
        for groups in USING_PRESETS:
            with self.subTest(groups):
                machine = Machine(self)
                lists = os.path.join(machine.bin, "lists")
                machine.tools("g++")
                machine.stand_in("apt-get", '[ "$1" = update ] && : >"%s"; true' % lists)
                machine.stand_in("dpkg-query", "exit 1")
                machine.stand_in(
                    "apt-cache",
                    '[ -e "%s" ] || exit 0\n'
                    'case "$1 $2" in\n'
                    '"policy cmake") printf "cmake:\\n  Installed: (none)\\n  Candidate: %s-1\\n" ;;\n'
                    '"policy "*) printf "%%s:\\n  Installed: (none)\\n  Candidate: 1.0\\n" "$2" ;;\n'
                    "esac" % (lists, OLDEST_CMAKE),
                )
                run = machine.run(*groups)
                self.assertEqual(run.returncode, statuses()["older CMake"], run.stderr)
                self.assertIn("this CMake is %s, older than the" % OLDEST_CMAKE, run.stderr.splitlines()[-1])
                self.assertEqual([call for call in machine.calls() if call.startswith("apt-get install")], [])

    def test_no_word_for_the_lines_that_need_no_presets(self):
        machine = Machine(self)
        machine.tools("g++", "make", "python3", "mmdebstrap", "git")
        machine.cmake(OLDEST_CMAKE)
        for groups in (["build"], ["test"], ["roots"], ["build", "test"]):
            with self.subTest(groups):
                run = machine.run(*groups)
                self.assertEqual((run.returncode, run.stderr), (0, ""))


class ReleaseLackingAPackage(unittest.TestCase):
    """A Debian release where apt knows every package but one."""

    def machine(self, lacking):
        machine = Machine(self)
        machine.cmake("3.31.6")
        machine.tools("apt-get", "g++", "make")
        # Nothing is installed yet.
        machine.stand_in("dpkg-query", "exit 1")
        machine.stand_in(
            "apt-cache",
            'case "$1 $2" in\n'
            '"policy %s") printf "%%s:\\n  Installed: (none)\\n  Candidate: (none)\\n" "$2" ;;\n'
            '"policy "*) printf "%%s:\\n  Installed: (none)\\n  Candidate: 1.0\\n" "$2" ;;\n'
            '"showpkg "*) printf "Package: %%s\\nReverse Provides: \\n" "$2" ;;\n'
            "esac" % lacking,
        )
        return machine

    def test_says_which_package_and_what_for_and_installs_nothing(self):
        machine = self.machine("wine")
        run = machine.run("windows")
        self.assertEqual(run.returncode, statuses()["lacks a package"])
        self.assertIn(
            "carries no package wine, which the windows group needs "
            "(the Windows cross build, tested under Wine).",
            run.stderr,
        )
        self.assertNotIn("installation candidate", run.stderr)
        self.assertEqual([call for call in machine.calls() if call.startswith("apt-get install")], [])

    def test_a_package_wanted_where_carried_is_left_out_with_a_word(self):
        machine = self.machine("firefox-esr")
        run = machine.run("browsers")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("carries no package firefox-esr: what needs it is left out.", run.stderr)
        installs = [call.split() for call in machine.calls() if call.startswith("apt-get install")]
        self.assertEqual(len(installs), 1)
        self.assertNotIn("firefox-esr", installs[0])
        self.assertIn("chromium", installs[0])
        self.assertNotIn("chromium?", installs[0])

    def installed(self, group):
        machine = self.machine("no-such-package")
        run = machine.run(group)
        self.assertEqual(run.returncode, 0, run.stderr)
        installs = [call for call in machine.calls() if call.startswith("apt-get install")]
        self.assertEqual(len(installs), 1)
        return set(installs[0].split())

    def test_installs_what_the_release_carries(self):
        installed = self.installed("build")
        for package in ("cmake", "make", "g++"):
            self.assertIn(package, installed)

    def test_a_group_brings_what_the_group_it_builds_on_brings(self):
        pairs = [("test", "build"), ("presets", "build"), ("gates", "test"), ("gates", "presets")]
        pairs += [("architectures", "presets")]
        for group, base in pairs:
            with self.subTest(group):
                self.assertLessEqual(self.installed(base), self.installed(group))


def take(arguments):
    global INSTALL_DEPS
    INSTALL_DEPS = arguments.install_deps


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--install-deps", required=True, help="the script under test")
    harness.main(parser, take)
