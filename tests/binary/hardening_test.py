"""Checks that the built program carries the hardening it was built with.

It reads the program and its own objects with binutils. It also asks the
compiler, with the program's own compile commands, which macros it defines
and what code it makes. Each test says which protection it checks.
cmake/Hardening.cmake says which protections there are, and why.
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

import harness


def output(command, cwd=None):
    return subprocess.run(command, check=True, capture_output=True, text=True, cwd=cwd).stdout


class Build:
    """What the command line named. take() fills it in before the tests run."""

    readelf = objdump = nm = None
    compile_commands = None
    program = None
    objects = []
    sanitized = False


def compile_commands_of_program():
    """The program's own compile commands, as argument lists, with their folders."""
    with open(Build.compile_commands, encoding="utf-8") as file:
        entries = json.load(file)
    wanted = {os.path.realpath(path) for path in Build.objects}
    commands = []
    for entry in entries:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        target = arguments[arguments.index("-o") + 1]
        if os.path.realpath(os.path.join(entry["directory"], target)) in wanted:
            commands.append((arguments, entry["directory"]))
    return commands


def options_of(arguments):
    """A compile command without its source, its output and its dependency file."""
    kept = []
    skip = False
    for argument in arguments[:-1]:
        if skip:
            skip = False
        elif argument == "-o":
            skip = True
        elif argument not in ("-c",) and not argument.startswith(("-MD", "-MT", "-MF", "-MQ")):
            kept.append(argument)
    return kept


def macros(arguments, directory, extra=()):
    """The macros the compiler has defined at the end of this compile, name to value."""
    listing = output(options_of(arguments) + list(extra) + ["-dM", "-E", arguments[-1]], cwd=directory)
    defined = {}
    for line in listing.splitlines():
        match = re.match(r"#define (\w+)(?: (.*))?$", line)
        if match:
            defined[match.group(1)] = (match.group(2) or "").strip()
    return defined


# A function whose frame is larger than a guard page, which stack probes walk.
LARGE_FRAME = """
int large_frame(int index) {
    volatile char frame[1 << 18];
    frame[index] = 1;
    return frame[index * 2];
}
"""


def large_frame_code(arguments, directory, source, extra=()):
    """The assembly this compile command makes of the source, without debug
    information, which would record the flags themselves."""
    return output(options_of(arguments) + ["-g0"] + list(extra) + ["-S", "-o", "-", source], cwd=directory)


def start_files(arguments, directory):
    """The C runtime's start files that this compiler links into a program."""
    compiler = [arguments[0]] + [a for a in arguments if a.startswith(("--target", "-m32", "-m64"))]
    found = []
    for name in ("Scrt1.o", "crti.o", "crtn.o"):
        path = output(compiler + ["-print-file-name=" + name], cwd=directory).strip()
        if os.path.isabs(path) and os.path.exists(path):
            found.append(os.path.normpath(path))
    return found


class ElfProgram:
    def __init__(self, path):
        self.header = output([Build.readelf, "-W", "-h", path])
        self.segments = output([Build.readelf, "-W", "-l", path])
        self.dynamic = output([Build.readelf, "-W", "-d", path])

    def segment_flags(self, name):
        for line in self.segments.splitlines():
            fields = line.split()
            if fields and fields[0] == name:
                # Type Offset VirtAddr PhysAddr FileSiz MemSiz Flg Align:
                # the flags are the letters between the sizes and the alignment.
                return "".join(fields[6:-1])
        return None


def control_flow_features(path):
    """The x86 or AArch64 control-flow features an ELF file is marked with.

    A program, and most objects, carry them in a GNU property note; newer
    AArch64 objects carry them as build attributes instead, which the linker
    turns into that note."""
    found = set()
    notes = output([Build.readelf, "-W", "-n", path])
    for match in re.finditer(r"(?:x86|AArch64) feature: (.*)", notes):
        found.update(name.strip() for name in match.group(1).split(","))
    attributes = output([Build.readelf, "-W", "-A", path])
    found.update(re.findall(r"Tag_Feature_(\w+):\s*1\b", attributes))
    return found


class HardeningTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = output([Build.objdump, "-p", Build.program])
        cls.windows = "file format pe" in cls.headers
        # objdump lists the flags set in DllCharacteristics below it, one per line.
        block = re.search(r"^DllCharacteristics\s+[0-9a-fA-F]+\n((?:\t+\S+\n)*)", cls.headers, re.M)
        cls.dll_characteristics = set(block.group(1).split()) if block else set()
        cls.elf = None if cls.windows else ElfProgram(Build.program)
        cls.commands = compile_commands_of_program()
        cls.defined = [macros(arguments, directory) for arguments, directory in cls.commands]

    def test_compile_commands_name_every_object(self):
        self.assertEqual(len(self.commands), len(Build.objects), "one compile command for each object")

    def test_position_independent(self):
        if self.windows:
            self.assertIn("DYNAMIC_BASE", self.dll_characteristics)
            relocations = re.search(
                r"Entry 5 [0-9a-fA-F]+ ([0-9a-fA-F]+) Base Relocation Directory", self.headers
            )
            self.assertTrue(relocations and int(relocations.group(1), 16) > 0, "ASLR needs relocations")
            if re.search(r"file format pei?-x86-64", self.headers):
                self.assertIn("HIGH_ENTROPY_VA", self.dll_characteristics)
        else:
            self.assertRegex(self.elf.header, r"Type:\s+DYN")
            self.assertRegex(self.elf.dynamic, r"\(FLAGS_1\).*\bPIE\b")

    def test_relocations_read_only_once_loaded(self):
        if self.windows:
            self.skipTest("Windows programs have no lazy binding to guard")
        self.assertIsNotNone(self.elf.segment_flags("GNU_RELRO"), "a GNU_RELRO segment")
        self.assertRegex(self.elf.dynamic, r"\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b")

    def test_stack_not_executable(self):
        if self.windows:
            self.assertIn("NX_COMPAT", self.dll_characteristics)
        else:
            flags = self.elf.segment_flags("GNU_STACK")
            self.assertIsNotNone(flags, "a GNU_STACK segment, without which the stack is executable")
            self.assertNotIn("E", flags)

    def test_own_code_checks_its_stack(self):
        undefined = "".join(output([Build.nm, "-u", path]) for path in Build.objects).split()
        checks = [symbol for symbol in undefined if re.fullmatch(r"_*stack_chk_fail(_local)?", symbol)]
        self.assertTrue(checks, "no call of the stack protector's check in the program's own objects")

    def test_large_frames_probed(self):
        if self.windows:
            self.skipTest("Windows programs probe every large frame already")
        # Every compile uses the same source file, as the sanitizers write its path into the code.
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        source = os.path.join(scratch, "large_frame.cpp")
        with open(source, "w", encoding="utf-8") as file:
            file.write(LARGE_FRAME)
        for arguments, directory in self.commands:
            with self.subTest(arguments[-1]):
                # The compiler shows what probes look like, if it makes any.
                probed = large_frame_code(arguments, directory, source, ["-fstack-clash-protection"])
                unprobed = large_frame_code(arguments, directory, source, ["-fno-stack-clash-protection"])
                if probed == unprobed:
                    self.assertNotIn("-fstack-clash-protection", arguments, "a flag that makes no probe")
                    self.skipTest("this compiler emits no stack probes")
                # The assembly is compared whole, as a diff of it would say little.
                own = large_frame_code(arguments, directory, source)
                self.assertTrue(own == probed, "a large frame unprobed")

    def test_control_flow_markers(self):
        if self.windows:
            self.skipTest(
                "no control-flow markers in a MinGW-w64 program (MSVC's /guard:cf is not built here)"
            )
        if re.search(r"Machine:\s+(Advanced Micro Devices X86-64|Intel 80386)", self.elf.header):
            wanted = {"IBT", "SHSTK"}
        elif re.search(r"Machine:\s+AArch64", self.elf.header):
            wanted = {"BTI", "PAC"}
        else:
            self.skipTest("no control-flow markers on this processor")
        if wanted <= control_flow_features(Build.program):
            return
        # A program carries a marker only when every object linked in does.
        unmarked = 0
        for path in Build.objects:
            with self.subTest(path):
                features = control_flow_features(path)
                unmarked += not wanted <= features
                self.assertTrue(wanted <= features, "the object's markers: %s" % ", ".join(sorted(features)))
        if unmarked:
            return
        arguments, directory = self.commands[0]
        lacking = [
            path for path in start_files(arguments, directory) if not wanted <= control_flow_features(path)
        ]
        if lacking:
            self.skipTest(
                "the program cannot carry %s: the C runtime's %s lack it"
                % ("+".join(sorted(wanted)), ", ".join(lacking))
            )
        self.fail("every object linked in has %s, yet the program lacks it" % "+".join(sorted(wanted)))

    def test_standard_library_checks(self):
        for (arguments, _), defined in zip(self.commands, self.defined):
            with self.subTest(arguments[-1]):
                if "__GLIBCXX__" in defined:
                    self.assertTrue("_GLIBCXX_ASSERTIONS" in defined, "libstdc++ without _GLIBCXX_ASSERTIONS")
                elif "_LIBCPP_VERSION" in defined:
                    if "_LIBCPP_HARDENING_MODE_NONE" in defined:
                        mode = defined.get("_LIBCPP_HARDENING_MODE")
                        self.assertNotIn(
                            mode,
                            (None, "_LIBCPP_HARDENING_MODE_NONE", defined["_LIBCPP_HARDENING_MODE_NONE"]),
                        )
                    else:
                        self.assertEqual(defined.get("_LIBCPP_ENABLE_ASSERTIONS"), "1")
                else:
                    self.fail("neither libstdc++ nor libc++")

    def test_checked_c_library_calls(self):
        for (arguments, directory), defined in zip(self.commands, self.defined):
            with self.subTest(arguments[-1]):
                if "__OPTIMIZE__" not in defined or Build.sanitized:
                    self.assertFalse("_FORTIFY_SOURCE" in defined, "only optimised, unsanitized builds")
                    continue
                # The C library shows the highest level it gives when asked for 3.
                best = macros(arguments, directory, ["-U_FORTIFY_SOURCE", "-D_FORTIFY_SOURCE=3"])
                level = next((m for m in ("__USE_FORTIFY_LEVEL", "__MINGW_FORTIFY_LEVEL") if m in best), None)
                if level is None:
                    self.skipTest("this C library has no checked calls")
                self.assertGreaterEqual(int(best[level]), 2)
                self.assertEqual(defined.get(level), best[level], "checked calls at level %s" % best[level])


def take(arguments):
    Build.readelf, Build.objdump, Build.nm = arguments.readelf, arguments.objdump, arguments.nm
    Build.compile_commands = arguments.compile_commands
    Build.program = arguments.program
    Build.objects = arguments.objects
    Build.sanitized = arguments.sanitized


if __name__ == "__main__":
    parser = harness.parser(__doc__)
    parser.add_argument("--sanitized", action="store_true", help="a build with the sanitizers")
    parser.add_argument("--readelf", help="needed for ELF programs")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("objects", nargs="+", help="the program's own objects")
    harness.main(parser, take)
