#!/usr/bin/env python3
"""Times check --archive against check over the same records, and detect on a multi-GB file.

Writes (once, kept in --data) a folder of --files files of --records records of --entry, each
from its own seed, then times `check -t ENTRY FOLDER` and `check -t ENTRY --archive FOLDER`,
best of --runs, and prints both rates in records/s and the archive's rate as a share of the
plain check's. Then times `detect` on a file of --big-gb GB (the sample files' records over and
over) beside a file of one record: detection reads a bounded sample, so the two should differ
by little. The page cache is warmed by a first untimed run of each.

Usage: bench/archive_check.py [--build build] [--data /tmp/tallyscope-archive-bench]
       [--entry 6] [--files 1000] [--records 10000] [--runs 3] [--big-gb 4] [--cores N]
"""
import argparse
import os
import subprocess
import time


def timed(command, runs, ok=(0, 1)):
    best = None
    for _ in range(runs + 1):  # the first warms the cache and is not counted
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if done.returncode not in ok:
            raise RuntimeError(done.stderr.decode("utf-8", "replace"))
        best = seconds if best is None or seconds < best else best
    return best


def write_archive(samples, folder, entry, files, records):
    os.makedirs(folder, exist_ok=True)
    for i in range(files):
        path = os.path.join(folder, f"{i:05d}.bill")
        if not os.path.exists(path):
            subprocess.run([samples, "--type", str(entry), "--records", str(records), "--file",
                            path, "--seed", str(i + 1)], check=True)


def write_big(samples, path, entry, gigabytes):
    if os.path.exists(path) and os.path.getsize(path) >= gigabytes * 1e9:
        return
    piece = path + ".piece"
    subprocess.run([samples, "--type", str(entry), "--records", "100000", "--file", piece],
                   check=True)
    with open(piece, "rb") as f:
        block = f.read()
    with open(path, "wb") as out:
        while out.tell() < gigabytes * 1e9:
            out.write(block)
    os.remove(piece)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--data", default="/tmp/tallyscope-archive-bench")
    parser.add_argument("--entry", type=int, default=6)
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--records", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--big-gb", type=float, default=4)
    parser.add_argument("--cores", type=int, default=0)
    args = parser.parse_args()
    if args.cores:
        os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[: args.cores]))
    samples = os.path.join(args.build, "bin", "tallyscope-samples")
    cli = os.path.join(args.build, "bin", "tallyscope-cli")
    folder = os.path.join(args.data, f"{args.entry}-{args.files}x{args.records}")
    write_archive(samples, folder, args.entry, args.files, args.records)
    total = args.files * args.records
    base = [cli, "check", "-t", str(args.entry), "--today", "2026-12-25"]
    plain = timed(base + [folder], args.runs)
    archive = timed(base + ["--archive", folder], args.runs)
    print(f"entry {args.entry}: {args.files} files of {args.records:,} records "
          f"({total:,} records), {len(os.sched_getaffinity(0))} cores")
    print(f"  check            {plain:7.2f} s  {total / plain:12,.0f} records/s")
    print(f"  check --archive  {archive:7.2f} s  {total / archive:12,.0f} records/s"
          f"  ({plain / archive:.2f} x the rate of check)")

    big = os.path.join(args.data, f"big-{args.entry}.bill")
    write_big(samples, big, args.entry, args.big_gb)
    one = os.path.join(args.data, f"one-{args.entry}.bill")
    subprocess.run([samples, "--type", str(args.entry), "--records", "1", "--file", one],
                   check=True)
    small = timed([cli, "detect", one], args.runs, ok=(0,))
    large = timed([cli, "detect", big], args.runs, ok=(0,))
    print(f"detect on 1 record: {small * 1000:.1f} ms; on {os.path.getsize(big) / 1e9:.1f} GB: "
          f"{large * 1000:.1f} ms (whole program runs)")


if __name__ == "__main__":
    main()
