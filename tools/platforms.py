#!/usr/bin/env python3
"""Makes files from platforms.txt: CMakePresets.json, HACKING.md's list of
builds, its blocks and its table of tools, and the README's list of
browsers. platforms.txt says what each of its fields means.

    tools/platforms.py --write   rewrites them from the table
    tools/platforms.py --check   fails, with a diff, where they differ from it
"""

import argparse
import collections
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

# The presets' format version, and the oldest CMake that reads that format.
PRESETS_FORMAT = 6
PRESETS_CMAKE = {"major": 3, "minor": 25, "patch": 0}


def project_cmake():
    """Returns the oldest CMake the project builds with, and the newest it
    was tested with, as two (major, minor) pairs. They are written only in
    CMakeLists.txt's cmake_minimum_required line, which this reads."""
    with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as file:
        found = re.search(
            r"^cmake_minimum_required\(VERSION (\d+)\.(\d+)\.\.\.(\d+)\.(\d+)\)", file.read(), re.M
        )
    oldest_major, oldest_minor, newest_major, newest_minor = (int(part) for part in found.groups())
    return (oldest_major, oldest_minor), (newest_major, newest_minor)


# For each value of a build's hosts field, the CMake host names that offer it.
HOSTS = {"any": ["Linux", "Darwin", "Windows"], "posix": ["Linux", "Darwin"], "linux": ["Linux"]}
HOST_CONDITIONS = {
    "linux-host": {"type": "equals", "lhs": "${hostSystemName}", "rhs": "Linux"},
    "posix-host": {"type": "notEquals", "lhs": "${hostSystemName}", "rhs": "Windows"},
}
# How HACKING.md's list says a build's programs run. It says nothing for native.
RUNS = {"native": "", "wine": "run under Wine", "none": "not run"}
# The cross toolchain of each target system, in cmake/toolchains.
TOOLCHAINS = {"Linux": "linux-cross", "Windows": "mingw-w64", "WASI": "wasi"}
TESTS = {"suite": "all tests", "static": "the tests that read the build", "none": "no tests"}

# Each kind of entry, by the name its first line gives: the fields it must
# have (its name first), and the fields it may have. A release may also
# have a field for each tool and browser, named after it, with its version.
KINDS = {
    "build": (
        ["build", "title", "target", "compiler", "library", "runs", "hosts", "tests"],
        ["system", "processor", "triple", "group", "packages", "commands", "settings", "targets"]
        + ["retries", "environment", "note", "block"],
    ),
    "block": (["block", "install"], []),
    "tool": (["tool", "title", "packages"], []),
    "browser": (["browser", "title", "packages", "programs"], ["folders", "driver", "display"]),
    "release": (["release", "title", "lane", "blocks"], []),
}
# The fields whose values must match a pattern: the pattern, and its words in errors.
FORMS = {
    ("build", "hosts"): ("|".join(HOSTS), "any, posix or linux"),
    ("build", "tests"): ("|".join(TESTS), "suite, static or none"),
    ("build", "system"): ("|".join(TOOLCHAINS), "Linux, Windows or WASI"),
    ("build", "retries"): (r"[1-9][0-9]*", "a whole number"),
    ("browser", "display"): ("x", "x"),
    ("release", "lane"): (r"[1-9][0-9]*", "a whole number"),
    ("release", "blocks"): (
        r"((dialogue|refused|carried):)?[a-z0-9-]+( ((dialogue|refused|carried):)?[a-z0-9-]+)*",
        "block names, each alone or after dialogue:, refused: or carried:",
    ),
}
# The fields of a build that need other fields in the same entry.
NEEDS = {"triple": ["system", "processor"], "packages": ["group"]}


# platforms.txt's entries by kind. Each is a dict of its fields, in the file's order.
Table = collections.namedtuple("Table", ["builds", "blocks", "tools", "browsers", "releases"])


def fields_of(kind, table_tools):
    """The fields an entry of KIND may have."""
    required, optional = KINDS[kind]
    return set(required) | set(optional) | (set(table_tools) if kind == "release" else set())


def read(path=TABLE):
    """Returns the table's entries as a Table. An entry that breaks the
    table's rules raises a ValueError that names the line and the reason:
    for example, an entry of no known kind, a field its kind does not have,
    a field its kind needs and lacks, or a value not of its field's form."""
    where = os.path.relpath(path, TOP) if path.startswith(TOP + os.sep) else path

    def refuse(number, why):
        raise ValueError("%s:%d: %s" % (where, number, why))

    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    # Each paragraph, as (line number, line) pairs, without its comment lines.
    paragraphs, paragraph = [], []
    for number, line in enumerate(lines + [""], 1):
        if not line.strip():
            if paragraph:
                paragraphs.append(paragraph)
            paragraph = []
        elif not line.startswith("#"):
            paragraph.append((number, line))
    # Each entry: its kind, the number of its first line, and its fields,
    # each with its line's number.
    entries = []
    for paragraph in paragraphs:
        fields = {}
        for number, line in paragraph:
            name, colon, value = line.partition(":")
            if not colon or not name or name != name.strip() or " " in name:
                refuse(number, "%r is no FIELD: VALUE line" % line)
            if name in fields:
                refuse(number, "a second %s field in one entry" % name)
            fields[name] = (number, value.strip())
        kind = next(iter(fields))
        if kind not in KINDS:
            refuse(
                paragraph[0][0],
                "%r is no kind of entry: an entry's first line is build:, block:, tool:, browser: or "
                "release:, then its name" % kind,
            )
        entries.append((kind, paragraph[0][0], fields))
    versioned = [fields[kind][1] for kind, _, fields in entries if kind in ("tool", "browser")]
    named = {kind: set() for kind in KINDS}
    for kind, start, fields in entries:
        name = fields[kind][1]
        allowed = fields_of(kind, versioned)
        for field, (number, value) in fields.items():
            if field not in allowed:
                owners = [other for other in KINDS if other != kind and field in fields_of(other, versioned)]
                refuse(
                    number,
                    "%s is no field of a %s%s"
                    % (field, kind, " (a %s has it)" % " or a ".join(owners) if owners else ""),
                )
            form = FORMS.get((kind, field))
            if form and not re.fullmatch(form[0], value):
                refuse(number, "a %s's %s is %s, not %r" % (kind, field, form[1], value))
        for field in KINDS[kind][0]:
            if not fields.get(field, (0, ""))[1]:
                refuse(start, "the %s %s has no %s field" % (kind, name or "without a name", field))
        if kind == "build":
            for field, needed in NEEDS.items():
                for other in needed:
                    if field in fields and other not in fields:
                        refuse(fields[field][0], "a build with a %s field needs a %s field" % (field, other))
        if name in named[kind]:
            refuse(start, "a second %s %s" % (kind, name))
        named[kind].add(name)
    for kind, start, fields in entries:
        if kind == "build" and fields.get("block", (0, ""))[1] not in named["block"] | {""}:
            number, block = fields["block"]
            refuse(
                number, "the build %s names the block %s, which has no entry" % (fields["build"][1], block)
            )
    values = {kind: [] for kind in KINDS}
    for kind, _, fields in entries:
        values[kind].append({field: value for field, (_, value) in fields.items()})
    return Table(*values.values())


def pairs(text):
    """Returns NAME=VALUE words as a dict."""
    return dict(word.split("=", 1) for word in text.split())


def host_mixin(build):
    return {"posix": ["posix-host"], "linux": ["linux-host"]}.get(build["hosts"], [])


def configure_preset(build):
    preset = {
        "name": build["build"],
        "inherits": (["program"] if build["build"] == "release" else ["developer"]) + host_mixin(build),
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
    preset = {"name": build["build"]}
    if host_mixin(build):
        preset["inherits"] = host_mixin(build)
    preset["configurePreset"] = build["build"]
    if build.get("targets"):
        preset["targets"] = build["targets"].split()
    return preset


def test_preset(build):
    preset = {
        "name": build["build"],
        "inherits": ["tests"] + host_mixin(build),
        "configurePreset": build["build"],
    }
    if build.get("environment"):
        preset["environment"] = pairs(build["environment"])
    if build.get("retries"):
        preset["execution"] = {"repeat": {"mode": "until-pass", "count": 1 + int(build["retries"])}}
    return preset


def workflow_preset(build):
    steps = ["configure", "build"] + (["test"] if build["tests"] != "none" else [])
    return {
        "name": build["build"],
        "displayName": build["title"],
        "steps": [{"type": step, "name": build["build"]} for step in steps],
    }


def presets(builds):
    """Returns CMakePresets.json as text."""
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
        # Two tests run at once. A test waits at times on its emulator, its
        # terminal or its browser, and the other test keeps the second core
        # busy. Without it, a cross build's tests would leave that core idle
        # where nothing else runs beside them. Three at once made the page's
        # tests quicker alone, but no quicker in CI, whose two cores the
        # other lanes keep busy, and each test then took longer.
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
        # Only a build with a block gets a workflow preset: blocks run workflows.
        "workflowPresets": [workflow_preset(build) for build in builds if build.get("block")],
    }
    return json.dumps(document, indent=2) + "\n"


def offered(builds, host):
    """Returns the presets that HOST offers, by kind, as CMake lists them."""
    here = [build for build in builds if host in HOSTS[build["hosts"]]]
    return {
        "configure": [build["build"] for build in here],
        "build": [build["build"] for build in here],
        "test": [build["build"] for build in here if build["tests"] != "none"],
    }


def table(builds):
    """Returns HACKING.md's list of the builds, one line each."""
    rows = []
    for build in builds:
        runs = RUNS.get(build["runs"], "run under `%s`" % build["runs"])
        what = TESTS[build["tests"]] + (": " + build["note"] if build.get("note") else "")
        # libstdc++, the library of most builds, goes unsaid, as natively does.
        library = "" if build["library"] == "libstdc++" else " and " + build["library"]
        made = "%s; %s%s" % (build["target"], build["compiler"], library)
        rows.append(
            "- `%s`: %s%s. %s."
            % (build["build"], made, "; " + runs if runs else "", what[0].upper() + what[1:])
        )
    return "\n".join(rows) + "\n"


def block(builds, entry):
    """Returns a block's commands: its install line, then each of its builds' workflow."""
    lines = ["tools/install-deps " + entry["install"]]
    lines += ["cmake --workflow --preset " + b["build"] for b in builds if b.get("block") == entry["block"]]
    return "\n".join(lines) + "\n"


def hacking(builds, blocks, text):
    """Returns HACKING.md with its list of builds and its blocks made anew."""
    text = between(text, "the table", table(builds), "HACKING.md")
    for entry in blocks:
        start, stop = doc_blocks.block_span(text, "ci: " + entry["block"], "HACKING.md")
        text = text[:start] + block(builds, entry) + text[stop:]
    return text


def tools_table(tools, releases):
    """Returns HACKING.md's table of each release's tools."""
    rows = ["| tool | %s |" % " | ".join(release["title"] for release in releases)]
    rows.append("|---" * (len(releases) + 1) + "|")
    for tool in tools:
        versions = [release.get(tool["tool"], "—") for release in releases]
        rows.append("| %s | %s |" % (tool["title"], " | ".join(versions)))
    return "\n".join(rows) + "\n"


def browsers(engines_listed, releases):
    """Returns the README's list of the browsers the page is tested in, a
    line for each release that gives a version of any of them."""
    lines = []
    for release in releases:
        engines = [
            "%s %s" % (engine["title"], release[engine["browser"]])
            for engine in engines_listed
            if engine["browser"] in release
        ]
        if engines:
            listed = ", ".join(engines[:-1]) + " and " + engines[-1] if len(engines) > 1 else engines[0]
            lines.append("- %s: %s" % (release["title"], listed))
    return "\n".join(lines) + "\n"


def between(text, what, made, where):
    """Returns TEXT with MADE in place of what lies between WHAT's markers."""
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
    """Returns each file made from the table: its path, its text, and the text it should have."""
    table = read()
    now = {}
    for path in (PRESETS, HACKING, README):
        with open(path, encoding="utf-8") as file:
            now[path] = file.read()
    hacking_made = between(
        hacking(table.builds, table.blocks, now[HACKING]),
        "the tools",
        tools_table(table.tools, table.releases),
        "HACKING.md",
    )
    readme_made = between(now[README], "the browsers", browsers(table.browsers, table.releases), "README.md")
    return [
        (PRESETS, now[PRESETS], presets(table.builds)),
        (HACKING, now[HACKING], hacking_made),
        (README, now[README], readme_made),
    ]


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--write", action="store_true", help="rewrite the files made from the table")
    action.add_argument("--check", action="store_true", help="fail where they differ from it")
    arguments = parser.parse_args()
    try:
        files = made()
    except ValueError as refused:
        sys.exit("platforms.py: %s" % refused)
    differ = False
    for path, now, wanted in files:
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
