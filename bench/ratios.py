"""Runs the benchmark and says whether Numero<T> costs anything over a bare T.

    ratios.py [--repetitions N] [--min-time SECONDS] [--iterations N] -- BENCHMARK [ARG...]

Two measures, for each operation, of the wrapped side against the bare one:

- Instructions: the timed loop of each side runs a fixed number of times
  under Valgrind's callgrind, which counts the instructions it retires. The
  count does not depend on what else the machine is doing, so it decides
  the verdict.
- Time: the whole benchmark runs again and again, its benchmarks each time
  in a new random order, so that a slow spell of the machine falls on both
  sides of a pair alike; each side's median is taken. On a shared machine
  the repetitions can spread wider than the differences in question, and
  then the table says so rather than judge.
"""

import argparse
import json
import random
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

BAND = 0.03

# callgrind_annotate's line for one timed loop: the instructions it
# executed itself, then the function, whose first template argument is the
# element. A loop's cost comes in a line for each source file it has code of.
LOOP_COST = re.compile(r"^\s*([\d,]+) .*timedLoop<(Numero<)?(\w+)>?, \(anonymous namespace\)::(\w+),")

OPERATION_NAMES = {"GetValue": "getValue"}


def progress(text, done=False):
    """One line that rewrites itself on a terminal, and plain lines elsewhere."""
    if sys.stdout.isatty():
        print("\r\x1b[K" + text, end="\n" if done else "", flush=True)
    elif done:
        print(text, flush=True)


def count_instructions(command, iterations):
    """Instructions retired by each timed loop: {(type, operation, side): count}."""
    valgrind = shutil.which("valgrind")
    annotate = shutil.which("callgrind_annotate")
    if not valgrind or not annotate:
        return None
    progress("Counting instructions with callgrind ...")
    # Inside the build tree, which is where the benchmark runs.
    with tempfile.TemporaryDirectory(dir=".") as scratch:
        profile = os.path.join(scratch, "callgrind.out")
        # Bound at start, the library calls cost every loop alike: resolved
        # lazily, they would cost more in whichever loop ran first.
        subprocess.run(
            [valgrind, "--tool=callgrind", "--quiet", "--callgrind-out-file=" + profile]
            + command
            + ["--iterations=%d" % iterations, "--benchmark_min_time=0"],
            check=True,
            stdout=subprocess.DEVNULL,
            env=dict(os.environ, LD_BIND_NOW="1"),
        )
        listing = subprocess.run(
            [annotate, "--threshold=100", profile],
            check=True,
            capture_output=True,
            text=True,
        ).stdout
    counts = {}
    for line in listing.splitlines():
        # Lines with "=>" are the cost of calls into a loop, counted already.
        match = None if "=>" in line else LOOP_COST.match(line)
        if match:
            count, wrapped, element, operation = match.groups()
            side = "wrapped" if wrapped else "bare"
            key = (element, OPERATION_NAMES.get(operation, operation.lower()), side)
            counts[key] = counts.get(key, 0) + int(count.replace(",", ""))
    progress("Counted instructions with callgrind", done=True)
    return counts


def time_repetitions(command, repetitions, min_time):
    """CPU time of each benchmark in each repetition: {name: [ns, ...]}."""
    times = {}
    host = "this machine"
    for repetition in range(repetitions):
        progress("Timing: repetition %d of %d ..." % (repetition + 1, repetitions))
        run = subprocess.run(
            command
            + [
                "--benchmark_format=json",
                "--benchmark_enable_random_interleaving=true",
                "--benchmark_min_time=%g" % min_time,
            ],
            check=True,
            capture_output=True,
            text=True,
        )
        if repetition == 0:
            # What the benchmark says of the machine, once.
            sys.stderr.write(run.stderr)
        report = json.loads(run.stdout)
        host = report["context"].get("host_name", host)
        for result in report["benchmarks"]:
            times.setdefault(result["run_name"], []).append(result["cpu_time"])
    progress("Timed %d repetitions" % repetitions, done=True)
    return times, host


def ratio_uncertainty(ratio, bare, wrapped, resamples=2000):
    """How far ratio, the median of wrapped over that of bare, could be off:
    half the width of its 95% bootstrap interval, as a fraction of it. The repetitions
    are drawn again with replacement, each with both of its sides, since one
    run of the benchmark times both; a fixed seed keeps the figure steady.
    Timings on a shared machine are anything but normal (a slow spell makes
    a cluster of slow runs), which is why no formula for normal samples is
    used."""
    draw = random.Random(1)
    count = len(bare)
    ratios = []
    for _ in range(resamples):
        picks = [draw.randrange(count) for _ in range(count)]
        ratios.append(
            statistics.median(wrapped[i] for i in picks) / statistics.median(bare[i] for i in picks)
        )
    ratios.sort()
    low, high = ratios[int(0.025 * resamples)], ratios[int(0.975 * resamples) - 1]
    return (high - low) / 2 / ratio


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    # Many short repetitions, whose number and length are set here alone: on
    # a shared machine the spread comes from its slow spells more than from
    # how long each run is, so 60 runs of 5 ms take a quarter of the time of
    # 25 runs of 50 ms, for a spread only somewhat wider.
    parser.add_argument("--repetitions", type=int, default=60)
    parser.add_argument("--min-time", type=float, default=0.005, help="seconds for each benchmark's run")
    parser.add_argument("--iterations", type=int, default=20, help="loop runs for the instruction count")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    counts = count_instructions(args.command, args.iterations)
    times, host = time_repetitions(args.command, args.repetitions, args.min_time)

    print()
    print(
        "%-8s %-9s %10s %10s %7s %7s %12s"
        % ("type", "operation", "bare ns", "wrapped ns", "ratio", "+/-", "instructions")
    )
    pairs = sorted(n for n in times if n.endswith("/bare"))
    outside = 0
    most_uncertain = 0.0
    unequal = []
    for name in pairs:
        element, operation, _ = name.split("/")
        bare = times[name]
        wrapped = times[name[: -len("bare")] + "wrapped"]
        ratio = statistics.median(wrapped) / statistics.median(bare)
        uncertainty = ratio_uncertainty(ratio, bare, wrapped)
        most_uncertain = max(most_uncertain, uncertainty)
        off = abs(ratio - 1) > BAND
        outside += off
        if counts is None:
            instructions = "-"
        else:
            bare_count = counts.get((element, operation, "bare"))
            wrapped_count = counts.get((element, operation, "wrapped"))
            if bare_count is None or wrapped_count is None:
                sys.exit("ratios.py: callgrind counted no timed loop for %s %s" % (element, operation))
            if bare_count == wrapped_count:
                instructions = "same"
            else:
                instructions = "%+d" % (wrapped_count - bare_count)
                unequal.append("%s %s" % (element, operation))
        print(
            "%-8s %-9s %10.1f %10.1f %7.3f %6.1f%% %12s%s"
            % (
                element,
                operation,
                statistics.median(bare),
                statistics.median(wrapped),
                ratio,
                100 * uncertainty,
                instructions,
                "  <- outside" if off else "",
            )
        )

    print()
    print(
        "Timings: %d of %d ratios within 1.00 +/- %.2f (%d repetitions, medians, %s)."
        % (len(pairs) - outside, len(pairs), BAND, args.repetitions, host)
    )
    if most_uncertain > BAND:
        print(
            "  Too noisy to judge: the repetitions spread so widely that a ratio may be off by up to"
            " +/- %.1f%% (95%% bootstrap interval), wider than the band." % (100 * most_uncertain)
        )
    else:
        print(
            "  Tight enough to judge: no ratio is off by more than +/- %.1f%% (95%% bootstrap interval)."
            % (100 * most_uncertain)
        )
    if counts is None:
        print("Verdict: none. Instruction counts need Valgrind (tools/install-deps bench installs it).")
        return 2
    if unequal:
        print(
            "Verdict: Numero<T> costs something: %d of %d pairs retire different instructions (%s)."
            % (len(unequal), len(pairs), ", ".join(unequal))
        )
        return 1
    print(
        "Verdict: Numero<T> costs nothing over a bare T: in all %d pairs both loops retire the same"
        " number of instructions (callgrind, %d runs of each loop)." % (len(pairs), args.iterations)
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
