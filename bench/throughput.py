#!/usr/bin/env python3
"""Times tallyscope-cli decode to CSV on generated files of 1,000,000 records.

Prints records/s, input MB/s and the converter's peak memory for each entry measured, writing
the CSV to a file and to /dev/null.
Usage: bench/throughput.py [--build build] [--records N] [--entries 0,21] [--dir /tmp]
"""
import argparse
import os
import subprocess
import sys
import time


def measure(build, entry, records, folder):
    samples = os.path.join(build, "bin", "tallyscope-samples")
    cli = os.path.join(build, "bin", "tallyscope-cli")
    source = os.path.join(folder, f"tallyscope-bench-{entry}.bill")
    target = os.path.join(folder, f"tallyscope-bench-{entry}.csv")
    subprocess.run([samples, "--type", str(entry), "--records", str(records), "--file", source],
                   check=True)
    size = os.path.getsize(source)
    def run(output):
        start = time.perf_counter()
        child = subprocess.Popen([cli, "decode", "--type", str(entry), "--output", output, source],
                                 stderr=subprocess.PIPE)
        stderr = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            raise subprocess.CalledProcessError(status, cli, stderr=stderr)
        return seconds, usage.ru_maxrss, stderr.decode("utf-8", "replace").strip()

    # The file run includes writing and syncing the CSV to disk; the /dev/null run is the
    # converter alone (reading, decoding, CSV).
    seconds, peak_kib, status = run(target)
    out_size = os.path.getsize(target)
    os.remove(target)
    null_seconds, null_peak_kib, _ = run("/dev/null")
    os.remove(source)
    print(f"entry {entry}: {records} records, {size / 1e6:.0f} MB in, {out_size / 1e6:.0f} MB CSV out")
    for label, s, peak in (("to a file", seconds, peak_kib), ("to /dev/null", null_seconds, null_peak_kib)):
        print(f"  {label:13} {s:.2f} s  {records / s:,.0f} records/s  {size / 1e6 / s:,.0f} MB/s"
              f"  peak memory {peak / 1024:.1f} MiB")
    print(f"  {status}")
    return records / null_seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--entries", default="0,21")
    parser.add_argument("--dir", default="/tmp")
    args = parser.parse_args()
    rates = {}
    for entry in args.entries.split(","):
        try:
            rates[entry] = measure(args.build, int(entry), args.records, args.dir)
        except subprocess.CalledProcessError as error:
            print(f"entry {entry}: not measured ({error})", file=sys.stderr)
    if "0" in rates and "21" in rates:
        print(f"entry 21 / entry 0 records/s: {rates['21'] / rates['0']:.2f}")


if __name__ == "__main__":
    main()
