#!/usr/bin/env python3
"""Measures what link-time and profile-guided optimisation gain: builds the
engine's vesk-bench plainly optimised and as the release builds it, checks
that every build searches exactly the recorded bench signature, then runs the
builds in turn, several rounds, and prints the median nodes per second of
each and its gain over the plain build.

    bench/release_speed.py [--runs N] [--jobs J] [--builds plain,lto,pgo,pgo-lto]
                           [--build-root DIR]

The rounds interleave the builds, so a change in the machine's load touches
all of them alike; the median ignores a run disturbed by it. Exits 1 when a
build fails or its signature differs from bench/signature.txt.
"""
import argparse
import re
import statistics
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
BUILDS = {
    "plain": [],
    "lto": ["-DVESK_LTO=ON"],
    "pgo": ["-DVESK_PGO=ON"],
    "pgo-lto": ["-DVESK_PGO=ON", "-DVESK_LTO=ON"],
}
SPEED = re.compile(r"([0-9.]+) s, ([0-9]+) nodes per second")


def build(name, root, jobs):
    folder = root / name
    subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(folder), "-DVESK_TESTS=OFF", *BUILDS[name]],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(folder), "-j", str(jobs), "--target", "vesk-bench"],
                   check=True, stdout=subprocess.DEVNULL)
    return folder / "vesk-bench"


def run_bench(program):
    """Runs one bench in an empty folder (no vesk.cfg, no book); returns (signature, nodes per second)."""
    result = subprocess.run([str(program)], cwd=program.parent / "pgo-speed-run", check=True,
                            capture_output=True, text=True)
    speed = SPEED.search(result.stderr)
    if not speed:
        sys.exit(f"{program}: no speed line in {result.stderr!r}")
    return result.stdout.split()[-1], int(speed.group(2))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--builds", default="plain,pgo-lto")
    parser.add_argument("--build-root", type=Path, default=SOURCE / "build-speed")
    args = parser.parse_args()
    names = args.builds.split(",")
    unknown = [name for name in names if name not in BUILDS]
    if unknown or args.runs < 1:
        parser.error(f"builds are among {','.join(BUILDS)}; runs at least 1")

    recorded = (SOURCE / "bench" / "signature.txt").read_text().strip()
    programs = {}
    for name in names:
        print(f"building {name} ...", flush=True)
        programs[name] = build(name, args.build_root, args.jobs)
        (programs[name].parent / "pgo-speed-run").mkdir(exist_ok=True)

    speeds = {name: [] for name in names}
    wrong = set()
    for round_ in range(args.runs):
        # Each round starts with another build, so none always runs first.
        for name in names[round_ % len(names):] + names[:round_ % len(names)]:
            signature, nps = run_bench(programs[name])
            if signature != recorded:
                wrong.add(name)
            speeds[name].append(nps)
            print(f"round {round_ + 1} {name:8} {nps:>9} nodes/s  signature {signature}", flush=True)

    base = statistics.median(speeds[names[0]])
    print(f"\nmedian of {args.runs} runs (gain against {names[0]}):")
    for name in names:
        median = statistics.median(speeds[name])
        print(f"  {name:8} {median:>11.0f} nodes/s  {100 * (median / base - 1):+6.1f}%"
              f"   (runs {min(speeds[name])} .. {max(speeds[name])})")
    for name in sorted(wrong):
        print(f"{name}: the bench signature differs from the recorded {recorded}", file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
