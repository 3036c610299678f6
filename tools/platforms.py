#!/usr/bin/env python3
"""Makes CMakePresets.json, and HACKING.md's platform table and blocks, from
platforms.txt, which says what each field means.

    tools/platforms.py --write   rewrites them from the table
    tools/platforms.py --check   fails, with a diff, where they differ from it
"""

import argparse
import difflib
import json
import os
import re
import sys

import doc_blocks

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(TOP, "platforms.txt")
PRESETS = os.path.join(TOP, "CMakePresets.json")
HACKING = os.path.join(TOP, "HACKING.md")

# The oldest CMake that reads presets of this format (version 6).
PRESETS_FORMAT = 6
PRESETS_CMAKE = {"major": 3, "minor": 25, "patch": 0}

# The CMake host names of the hosts a build is offered on, by its hosts field.
HOSTS = {"any": ["Linux", "Darwin", "Windows"], "posix": ["Linux", "Darwin"], "linux": ["Linux"]}
HOST_CONDITIONS = {
    "linux-host": {"type": "equals", "lhs": "${hostSystemName}", "rhs": "Linux"},
    "posix-host": {"type": "notEquals", "lhs": "${hostSystemName}", "rhs": "Windows"},
}
RUNS = {"native": "natively", "wine": "Wine", "none": "not run"}
# The cross toolchain of each target system, in cmake/toolchains.
TOOLCHAINS = {"Linux": "linux-cross", "Windows": "mingw-w64", "WASI": "wasi"}
BUILD_FIELDS = {
    "preset",
    "title",
    "target",
    "system",
    "processor",
    "triple",
    "compiler",
    "library",
    "runs",
    "hosts",
    "group",
    "packages",
    "commands",
    "tests",
    "settings",
    "targets",
    "retries",
    "environment",
    "note",
    "block",
}
BLOCK_FIELDS = {"block", "install", "ci"}


def read(path=TABLE):
    """The table's builds and blocks, each a dict of its fields, in order."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    builds, blocks = [], []
    for number, paragraph in enumerate(re.split(r"\n\s*\n", text)):
        lines = [line for line in paragraph.splitlines() if line.strip() and not line.startswith("#")]
        if not lines:
            continue
        entry = {}
        for line in lines:
            name, colon, value = line.partition(":")
            if not colon or name != name.strip() or name in entry:
                raise ValueError("%s: %r is no field of its own, in entry %d" % (path, line, number))
            entry[name] = value.strip()
        kind, fields = (blocks, BLOCK_FIELDS) if "preset" not in entry else (builds, BUILD_FIELDS)
        unknown = set(entry) - fields
        if unknown:
            raise ValueError("%s: unknown fields %s in %r" % (path, ", ".join(sorted(unknown)), lines[0]))
        kind.append(entry)
    named = {block["block"] for block in blocks}
    for build in builds:
        if build.get("block") and build["block"] not in named:
            raise ValueError(
                "%s: %s names the block %s, which has no entry" % (path, build["preset"], build["block"])
            )
    return builds, blocks


def pairs(text):
    """NAME=VALUE words, as a dict."""
    return dict(word.split("=", 1) for word in text.split())


def host_mixin(build):
    return {"posix": ["posix-host"], "linux": ["linux-host"]}.get(build["hosts"], [])


def configure_preset(build):
    preset = {
        "name": build["preset"],
        "inherits": (["program"] if build["preset"] == "release" else ["developer"]) + host_mixin(build),
        "displayName": build["title"],
    }
    variables = {}
    if build.get("triple"):
        preset["toolchainFile"] = "${sourceDir}/cmake/toolchains/%s.cmake" % TOOLCHAINS[build["system"]]
        variables["NUMERO_TARGET_TRIPLE"] = build["triple"]
        variables["NUMERO_TARGET_PROCESSOR"] = build["processor"]
        if build["runs"] not in RUNS:
            variables["NUMERO_TARGET_EMULATOR"] = ";".join(build["runs"].split())
        if build["system"] == "Linux" and build["compiler"] == "Clang":
            variables["NUMERO_TARGET_COMPILER"] = "clang"
    elif build.get("compiler") == "Clang":
        variables["CMAKE_CXX_COMPILER"] = "clang++"
    variables.update(pairs(build.get("settings", "")))
    if variables:
        preset["cacheVariables"] = variables
    return preset


def build_preset(build):
    preset = {"name": build["preset"]}
    if host_mixin(build):
        preset["inherits"] = host_mixin(build)
    preset["configurePreset"] = build["preset"]
    if build.get("targets"):
        preset["targets"] = build["targets"].split()
    return preset


def test_preset(build):
    preset = {
        "name": build["preset"],
        "inherits": ["tests"] + host_mixin(build),
        "configurePreset": build["preset"],
    }
    if build.get("environment"):
        preset["environment"] = pairs(build["environment"])
    if build.get("retries"):
        preset["execution"] = {"repeat": {"mode": "until-pass", "count": int(build["retries"])}}
    return preset


def workflow_preset(build):
    steps = ["configure", "build"] + (["test"] if build["tests"] != "none" else [])
    return {
        "name": build["preset"],
        "displayName": build["title"],
        "steps": [{"type": step, "name": build["preset"]} for step in steps],
    }


def presets(builds):
    """CMakePresets.json, as text."""
    mixins = [
        {"name": name, "hidden": True, "condition": condition} for name, condition in HOST_CONDITIONS.items()
    ]
    document = {
        "version": PRESETS_FORMAT,
        "cmakeMinimumRequired": PRESETS_CMAKE,
        "vendor": {
            "numero": {"made from": "platforms.txt, by tools/platforms.py --write: change that, not this"}
        },
        "configurePresets": [
            {
                "name": "program",
                "hidden": True,
                "generator": "Ninja",
                "binaryDir": "${sourceDir}/build/${presetName}",
            },
            {
                "name": "developer",
                "hidden": True,
                "inherits": "program",
                "cacheVariables": {
                    "CMAKE_BUILD_TYPE": "RelWithDebInfo",
                    "CMAKE_EXPORT_COMPILE_COMMANDS": "ON",
                    "NUMERO_DEVELOPER_MODE": "ON",
                    "NUMERO_CHECK_STANDARDS": "OFF",
                },
            },
        ]
        + mixins
        + [configure_preset(build) for build in builds],
        "buildPresets": mixins + [build_preset(build) for build in builds],
        "testPresets": [
            {
                "name": "tests",
                "hidden": True,
                "output": {"outputOnFailure": True},
                "execution": {"noTestsAction": "error"},
            }
        ]
        + mixins
        + [test_preset(build) for build in builds if build["tests"] != "none"],
        # A workflow is what a block runs.
        "workflowPresets": [workflow_preset(build) for build in builds if build.get("block")],
    }
    return json.dumps(document, indent=2) + "\n"


def offered(builds, host):
    """The presets a host offers, by kind, as CMake lists them."""
    here = [build for build in builds if host in HOSTS[build["hosts"]]]
    return {
        "configure": [build["preset"] for build in here],
        "build": [build["preset"] for build in here],
        "test": [build["preset"] for build in here if build["tests"] != "none"],
    }


TESTS = {"suite": "the whole suite", "static": "only the tests that read the build", "none": "no tests"}


def table(builds):
    """HACKING.md's platform table."""
    rows = [
        "| preset | target | compiler, standard library | run with | what runs |",
        "|---|---|---|---|---|",
    ]
    for build in builds:
        runs = RUNS.get(build["runs"], "`%s`" % build["runs"])
        what = TESTS[build["tests"]] + (": " + build["note"] if build.get("note") else "")
        rows.append(
            "| `%s` | %s | %s, %s | %s | %s |"
            % (build["preset"], build["target"], build["compiler"], build["library"], runs, what)
        )
    return "\n".join(rows) + "\n"


def block(builds, entry):
    """The commands of a block: its install, then each of its builds' workflow."""
    lines = ["tools/install-deps " + entry["install"]]
    lines += ["cmake --workflow --preset " + b["preset"] for b in builds if b.get("block") == entry["block"]]
    return "\n".join(lines) + "\n"


TABLE_BEGIN = "<!-- made from platforms.txt: the table -->\n"
TABLE_END = "<!-- end of what platforms.txt made -->\n"


def hacking(builds, blocks, text):
    """HACKING.md with its platform table and its blocks made anew."""
    begin, end = text.find(TABLE_BEGIN), text.find(TABLE_END)
    if begin < 0 or end < begin:
        raise ValueError("HACKING.md lacks the lines %r and %r" % (TABLE_BEGIN, TABLE_END))
    text = text[: begin + len(TABLE_BEGIN)] + table(builds) + text[end:]
    for entry in blocks:
        start, stop = doc_blocks.block_span(text, "ci: " + entry["block"], "HACKING.md")
        text = text[:start] + block(builds, entry) + text[stop:]
    return text


def made():
    """Each file made from the table: its path, what it holds, what it should hold."""
    builds, blocks = read()
    with open(PRESETS, encoding="utf-8") as file:
        presets_now = file.read()
    with open(HACKING, encoding="utf-8") as file:
        hacking_now = file.read()
    return [
        (PRESETS, presets_now, presets(builds)),
        (HACKING, hacking_now, hacking(builds, blocks, hacking_now)),
    ]


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--write", action="store_true", help="rewrite the files made from the table")
    action.add_argument("--check", action="store_true", help="fail where they differ from it")
    arguments = parser.parse_args()
    differ = False
    for path, now, wanted in made():
        if now == wanted:
            continue
        if arguments.write:
            with open(path, "w", encoding="utf-8") as file:
                file.write(wanted)
            print("platforms.py: wrote %s" % os.path.relpath(path, TOP))
        else:
            differ = True
            name = os.path.relpath(path, TOP)
            sys.stdout.writelines(
                difflib.unified_diff(
                    now.splitlines(True), wanted.splitlines(True), name, name + " (from platforms.txt)"
                )
            )
    if differ:
        sys.exit(
            "platforms.py: these files differ from platforms.txt; tools/platforms.py --write makes them anew"
        )


if __name__ == "__main__":
    main()
