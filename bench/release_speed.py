#!/usr/bin/env python3
"""Measures what link-time and profile-guided optimisation gain: builds the
engine's vesk-bench plainly optimised and as the release builds it, checks
that every build searches exactly the recorded bench signature, then runs the
builds in turn, several rounds, and prints the median nodes per second of
each and its gain over the plain build: per second of the bench's own clock,
and per second of processor time, which a machine busy with other work
disturbs much less.

    bench/release_speed.py [--runs N] [--jobs J] [--builds plain,lto,pgo,pgo-lto]
                           [--build-root DIR]

The rounds interleave the builds, so a change in the machine's load touches
all of them alike; the median ignores a run disturbed by it. Exits 1 when a
build fails or its signature differs from bench/signature.txt.
"""
import argparse
import re
import resource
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
    """Runs one bench in an empty folder (no vesk.cfg, no book);
    returns (signature, nodes per second, nodes per processor second)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run([str(program)], cwd=program.parent / "pgo-speed-run", check=True,
                            capture_output=True, text=True)
    speed = SPEED.search(result.stderr)
    if not speed:
        sys.exit(f"{program}: no speed line in {result.stderr!r}")
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    signature = result.stdout.split()[-1]
    return signature, int(speed.group(2)), int(int(signature) / cpu)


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
    cpu_speeds = {name: [] for name in names}
    wrong = set()
    for round_ in range(args.runs):
        # Each round starts with another build, so none always runs first.
        for name in names[round_ % len(names):] + names[:round_ % len(names)]:
            signature, nps, cpu_nps = run_bench(programs[name])
            if signature != recorded:
                wrong.add(name)
            speeds[name].append(nps)
            cpu_speeds[name].append(cpu_nps)
            print(f"round {round_ + 1} {name:8} {nps:>9} nodes/s {cpu_nps:>9} nodes/cpu-s"
                  f"  signature {signature}", flush=True)

    for label, table in (("nodes/s", speeds), ("nodes/cpu-s", cpu_speeds)):
        base = statistics.median(table[names[0]])
        print(f"\nmedian {label} of {args.runs} runs (gain against {names[0]}):")
        for name in names:
            median = statistics.median(table[name])
            print(f"  {name:8} {median:>11.0f}  {100 * (median / base - 1):+6.1f}%"
                  f"   (runs {min(table[name])} .. {max(table[name])})")
    for name in sorted(wrong):
        print(f"{name}: the bench signature differs from the recorded {recorded}", file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
