#!/usr/bin/env python3
"""Measures decode --mask against decode without masking, and prints a table.

Entry 0 records from the sample generator (every number in them is a different random number,
so no pseudonym is ever computed twice) are decoded to CSV on one thread and on all cores,
without masking and with keep:4, drop, hmac and ff1 on three number fields a record (@calling,
@called, @dialled), and on every number field (@numbers: the four number roles and the seven
digit columns entry 0's layout marks personal). The cases run in turns, round after round, so
each ratio compares runs made under the same load; each figure is the best of the rounds.
On one thread the figure is records per CPU-second (user and system time of the run), which
a loaded machine disturbs least; on all cores it is records per wall-clock second. The output
goes to /dev/null, so decoding, masking and formatting are all that count.

Usage: bench/mask.py [--records N] [--rounds R] [--build DIR] [--data DIR] [--threads N]
"""
import argparse
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KEY = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"
THREE = ["@calling", "@called", "@dialled"]


def cases():
    yield "no masking", []
    for method in ["keep:4", "drop", "hmac", "ff1"]:
        yield f"3 fields {method}", [arg for role in THREE for arg in ("--mask", f"{role}={method}")]
    for method in ["keep:4", "hmac", "ff1"]:
        yield f"@numbers {method}", ["--mask", f"@numbers={method}"]


def available_cores():
    return len(os.sched_getaffinity(0))


def run_once(command):
    """Wall-clock seconds and the CPU seconds (user and system) of the run."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env={**os.environ, "TALLYSCOPE_MASK_KEY": KEY})
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{' '.join(command)} failed")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, default=400_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--data", default=os.path.join(ROOT, "build", "bench-mask"))
    parser.add_argument("--threads", type=int, default=available_cores())
    args = parser.parse_args()

    cli = os.path.join(args.build, "bin", "tallyscope-cli")
    samples = os.path.join(args.build, "bin", "tallyscope-samples")
    os.makedirs(args.data, exist_ok=True)
    path = os.path.join(args.data, f"entry0-{args.records}.bill")
    if not os.path.exists(path):
        subprocess.run([samples, "--type", "0", "--records", str(args.records), "--file", path],
                       check=True, stdout=subprocess.DEVNULL)

    table = list(cases())
    best = {}
    for threads in [1, args.threads]:
        for _ in range(args.rounds):
            for label, mask in table:
                command = [cli, "decode", "-t", "0", "-q", "--threads", str(threads),
                           "-o", "/dev/null", *mask, path]
                wall, cpu = run_once(command)
                seconds = cpu if threads == 1 else wall
                key = (label, threads)
                best[key] = min(best.get(key, seconds), seconds)

    print(f"entry 0, {args.records} records to CSV in /dev/null; load average "
          f"{os.getloadavg()[0]:.1f}; best of {args.rounds} rounds\n")
    print(f"| case | 1T rec/CPU-s | 1T x unmasked | {args.threads}T rec/s | "
          f"{args.threads}T x unmasked |")
    print("|---|---|---|---|---|")
    for label, _ in table:
        cells = []
        for threads in [1, args.threads]:
            rate = args.records / best[(label, threads)]
            ratio = best[("no masking", threads)] / best[(label, threads)]
            cells += [f"{rate:,.0f}", f"{ratio:.2f}"]
        print(f"| {label} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    sys.exit(main())
