#!/usr/bin/env python3
"""Makes CMakePresets.json, HACKING.md's platform table, blocks and table of
tools, and the README's list of browsers from platforms.txt, which says what
each field means.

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
README = os.path.join(TOP, "README.md")

# The oldest CMake that reads presets of this format (version 6).
PRESETS_FORMAT = 6
PRESETS_CMAKE = {"major": 3, "minor": 25, "patch": 0}


def project_cmake():
    """The oldest CMake the project builds with, and the newest it was
    tested with, as CMakeLists.txt's cmake_minimum_required names them:
    two (major, minor) pairs. That line is where they are written."""
    with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as file:
        found = re.search(
            r"^cmake_minimum_required\(VERSION (\d+)\.(\d+)\.\.\.(\d+)\.(\d+)\)", file.read(), re.M
        )
    oldest_major, oldest_minor, newest_major, newest_minor = (int(part) for part in found.groups())
    return (oldest_major, oldest_minor), (newest_major, newest_minor)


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
BLOCK_FIELDS = {"block", "install"}
TOOL_FIELDS = {"tool", "title", "packages", "shown", "browser", "folders", "driver", "display"}


def release_fields(tools):
    """A release's fields: its own, and a version of each tool, by the tool's name."""
    return {"release", "title", "lane", "blocks"} | {tool["tool"] for tool in tools}


def read(path=TABLE):
    """The table's builds, blocks, tools and releases, each a dict of its
    fields, in order."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    entries = []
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
        entries.append((entry, lines[0]))
    # An entry's kind is the first of these fields it has; one with none is a block's.
    kinds = {"preset": [], "tool": [], "release": [], "block": []}
    for entry, first in entries:
        kinds[next((kind for kind in kinds if kind in entry), "block")].append((entry, first))
    fields = {
        "preset": BUILD_FIELDS,
        "block": BLOCK_FIELDS,
        "tool": TOOL_FIELDS,
        "release": release_fields([tool for tool, _ in kinds["tool"]]),
    }
    for kind, listed in kinds.items():
        for entry, first in listed:
            unknown = set(entry) - fields[kind]
            if unknown:
                raise ValueError("%s: unknown fields %s in %r" % (path, ", ".join(sorted(unknown)), first))
    builds, blocks, tools, releases = ([entry for entry, _ in kinds[kind]] for kind in fields)
    named = {block["block"] for block in blocks}
    for build in builds:
        if build.get("block") and build["block"] not in named:
            raise ValueError(
                "%s: %s names the block %s, which has no entry" % (path, build["preset"], build["block"])
            )
    return builds, blocks, tools, releases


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
        # Two tests at once: a test waits at times on its emulator, its
        # terminal or its browser, and the other keeps a second core busy,
        # as a cross build's tests would leave it idle where nothing else
        # runs beside them. Three at once made the page's tests quicker
        # alone, but no quicker in CI, whose two cores the other lanes keep
        # busy, and each test then took longer.
        "testPresets": [
            {
                "name": "tests",
                "hidden": True,
                "output": {"outputOnFailure": True},
                "execution": {"noTestsAction": "error", "jobs": 2},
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


TESTS = {"suite": "all tests", "static": "the tests that read the build", "none": "no tests"}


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


def hacking(builds, blocks, text):
    """HACKING.md with its platform table and its blocks made anew."""
    text = between(text, "the table", table(builds), "HACKING.md")
    for entry in blocks:
        start, stop = doc_blocks.block_span(text, "ci: " + entry["block"], "HACKING.md")
        text = text[:start] + block(builds, entry) + text[stop:]
    return text


def tools_table(tools, releases):
    """HACKING.md's table of each release's tools."""
    rows = ["| tool | %s |" % " | ".join(release["title"] for release in releases)]
    rows.append("|---" * (len(releases) + 1) + "|")
    for tool in tools:
        if tool["shown"] == "tools":
            versions = [release.get(tool["tool"], "not used") for release in releases]
            rows.append("| %s | %s |" % (tool["title"], " | ".join(versions)))
    return "\n".join(rows) + "\n"


def browsers(tools, releases):
    """The README's list of the browsers the page is tested in, by release."""
    lines = []
    for release in releases:
        engines = [
            "%s %s" % (tool["title"], release[tool["tool"]])
            for tool in tools
            if tool["shown"] == "browsers" and tool["tool"] in release
        ]
        if engines:
            listed = ", ".join(engines[:-1]) + " and " + engines[-1] if len(engines) > 1 else engines[0]
            lines.append("- %s: %s" % (release["title"], listed))
    return "\n".join(lines) + "\n"


def between(text, what, made, where):
    """TEXT with what lies between the markers of WHAT made anew."""
    begin = "<!-- made from platforms.txt: %s -->\n" % what
    end = "<!-- end of what platforms.txt made -->\n"
    start = text.find(begin)
    if start < 0 or text.count(begin) != 1:
        raise ValueError("%s has %d lines %r, not one" % (where, text.count(begin), begin.strip()))
    start += len(begin)
    stop = text.find(end, start)
    if stop < 0:
        raise ValueError("%s: no line %r after %r" % (where, end.strip(), begin.strip()))
    return text[:start] + made + text[stop:]


def made():
    """Each file made from the table: its path, what it holds, what it should hold."""
    builds, blocks, tools, releases = read()
    now = {}
    for path in (PRESETS, HACKING, README):
        with open(path, encoding="utf-8") as file:
            now[path] = file.read()
    hacking_made = between(
        hacking(builds, blocks, now[HACKING]), "the tools", tools_table(tools, releases), "HACKING.md"
    )
    return [
        (PRESETS, now[PRESETS], presets(builds)),
        (HACKING, now[HACKING], hacking_made),
        (README, now[README], between(now[README], "the browsers", browsers(tools, releases), "README.md")),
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
