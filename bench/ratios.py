"""Runs the benchmark and prints, for each operation, wrapped time / bare time.

    ratios.py [--repetitions N] [--min-time SECONDS] -- BENCHMARK [ARG...]

The repetitions are interleaved at random, so that a slow spell of the
machine falls on both sides of a pair alike; each side's median is taken.
"""

import argparse
import json
import subprocess
import sys

BAND = 0.03


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=25)
    parser.add_argument("--min-time", type=float, default=0.05, help="seconds for each repetition")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    output = subprocess.run(
        args.command
        + [
            "--benchmark_format=json",
            "--benchmark_repetitions=%d" % args.repetitions,
            "--benchmark_enable_random_interleaving=true",
            "--benchmark_report_aggregates_only=true",
            "--benchmark_min_time=%g" % args.min_time,
        ],
        check=True,
        stdout=subprocess.PIPE,
    ).stdout
    report = json.loads(output)

    medians = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"]] = run["cpu_time"]

    print("%-8s %-9s %10s %10s %7s" % ("type", "operation", "bare ns", "wrapped ns", "ratio"))
    pairs = sorted(n for n in medians if n.endswith("/bare"))
    outside = 0
    for name in pairs:
        element, operation, _ = name.split("/")
        bare = medians[name]
        wrapped = medians[name[: -len("bare")] + "wrapped"]
        ratio = wrapped / bare
        off = abs(ratio - 1) > BAND
        outside += off
        print("%-8s %-9s %10.1f %10.1f %7.3f%s" % (element, operation, bare, wrapped, ratio, "  <- outside" if off else ""))
    print("%d of %d ratios within 1.00 +/- %.2f (%d repetitions, medians, %s)"
          % (len(pairs) - outside, len(pairs), BAND, args.repetitions,
             report["context"].get("host_name", "this machine")))


if __name__ == "__main__":
    sys.exit(main())
