"""The README's first build against a minimal CMake project of the same files.

    first_build.py --readme README.md --source DIR --scratch DIR [--cmake CMAKE] [--runs N]

The README's first block configures and builds the program with nothing but
a compiler and CMake. Its yardstick is the least CMake project that builds
the same two files into a program: a project() and an add_executable(),
which have none of the build's protections and checks. Each run configures
and builds both from nothing, one after the other in alternating order, so
that both meet the same machine. For the configure step, the build and
the two together, in wall time and in processor time (the commands' and
their children's, user and system), the table gives each side's median
and the median of the runs' ratios, each run's README build against the
yardstick's beside it, which a slow spell of the machine moves less; and
how far those ratios spread (their middle half). The ratios are the
figures to read; the times are this machine's at this moment.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

import doc_blocks

# The README's first block, whose configure and build steps are measured.
BLOCK = "ci: build"
CONFIGURE = "cmake -S . -B build"
BUILD = "cmake --build build"

YARDSTICK = """cmake_minimum_required(VERSION ${{CMAKE_VERSION}})
project(yardstick LANGUAGES CXX)
add_executable(numero-demo "{source}/src/main.cpp" "{source}/src/console_pause.cpp")
"""


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command):
    """Wall and processor seconds of one command, which must succeed."""
    wall, cpu = time.perf_counter(), children_cpu()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - wall, children_cpu() - cpu


def one_build(cmake, source, folder):
    """Configures and builds SOURCE in a new FOLDER: the two steps' times."""
    shutil.rmtree(folder, ignore_errors=True)
    configure = timed([cmake, "-S", source, "-B", folder])
    build = timed([cmake, "--build", folder])
    shutil.rmtree(folder)
    return {"configure": configure, "build": build, "both": tuple(a + b for a, b in zip(configure, build))}


def progress(text, done=False):
    """One line that rewrites itself on a terminal, and plain lines elsewhere."""
    if sys.stderr.isatty():
        print("\r\x1b[K" + text, end="\n" if done else "", file=sys.stderr, flush=True)
    elif done:
        print(text, file=sys.stderr, flush=True)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--readme", required=True)
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--scratch", required=True, help="a folder of the build tree's, for the builds")
    parser.add_argument("--cmake", default="cmake", help="the CMake that runs both")
    parser.add_argument("--runs", type=int, default=11)
    arguments = parser.parse_args()

    block = doc_blocks.block_text(arguments.readme, BLOCK).splitlines()
    for step in (CONFIGURE, BUILD):
        if step not in block:
            sys.exit("first_build.py: the README's first block no longer runs %r" % step)

    source = os.path.abspath(arguments.source)
    scratch = os.path.abspath(arguments.scratch)
    yardstick = os.path.join(scratch, "yardstick")
    os.makedirs(yardstick, exist_ok=True)
    with open(os.path.join(yardstick, "CMakeLists.txt"), "w", encoding="utf-8") as file:
        file.write(YARDSTICK.format(source=source))
    sides = {"the README's build": source, "the yardstick": yardstick}
    runs = {name: [] for name in sides}
    for run in range(arguments.runs):
        progress("first_build: run %d of %d" % (run + 1, arguments.runs))
        order = list(sides) if run % 2 == 0 else list(reversed(list(sides)))
        for name in order:
            runs[name].append(one_build(arguments.cmake, sides[name], os.path.join(scratch, "build")))
    progress("first_build: %d runs of each" % arguments.runs, done=True)

    print("The README's first build against a minimal CMake project of the same files")
    print("(medians of %d runs; ratio: of each run's README's / yardstick's)" % arguments.runs)
    print("%-10s %-6s %10s %10s %7s  %s" % ("step", "time", "README", "yardstick", "ratio", "middle half"))
    ours_runs, theirs_runs = (runs[name] for name in sides)
    for step in ("configure", "build", "both"):
        for index, kind in enumerate(("wall", "cpu")):
            ours, theirs = (
                statistics.median(run[step][index] for run in side) for side in (ours_runs, theirs_runs)
            )
            ratios = [a[step][index] / b[step][index] for a, b in zip(ours_runs, theirs_runs)]
            low, _, high = statistics.quantiles(ratios, n=4)
            print(
                "%-10s %-6s %9.2fs %9.2fs %7.2f  %.2f to %.2f"
                % (step, kind, ours, theirs, statistics.median(ratios), low, high)
            )
    shutil.rmtree(yardstick)


if __name__ == "__main__":
    main()
