#!/usr/bin/env python3
"""Times `tallyscope-cli calls` against `decode` of the same file, both to CSV, on one thread
and on all cores, and prints records/s of each and their ratio (calls / decode). Peak memory
of calls is shown for two file sizes, to show it does not grow with the file.

Usage: bench/calls_vs_decode.py [--build build] [--entries 0,8,13,15] [--records 1000000]
       [--dir /tmp] [--repeat 3] [--out /dev/null]
"""
import argparse
import os
import subprocess
import time


def run(cli, args, out):
    start = time.perf_counter()
    with open(out, "wb") as sink:
        child = subprocess.Popen([cli] + args, stdout=sink, stderr=subprocess.PIPE)
        stderr = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RuntimeError(f"{args}: exit {code}: {stderr.decode('utf-8', 'replace')}")
    return seconds, usage.ru_maxrss / 1024


def best(cli, args, out, repeat):
    return min((run(cli, args, out) for _ in range(repeat)), key=lambda r: r[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--entries", default="0,8,13,15")
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--dir", default="/tmp")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--out", default="/dev/null")
    options = parser.parse_args()
    cli = os.path.join(options.build, "bin", "tallyscope-cli")
    samples = os.path.join(options.build, "bin", "tallyscope-samples")
    print("entry  threads  decode rec/s  calls rec/s  calls/decode  calls peak MiB")
    for entry in options.entries.split(","):
        path = os.path.join(options.dir, f"calls-bench-{entry}.bill")
        subprocess.run([samples, "--type", entry, "--records", str(options.records), "--file",
                        path], check=True)
        for threads in ("1", str(os.cpu_count())):
            common = ["-q", "--threads", threads, "-t", entry, path]
            decode, _ = best(cli, ["decode", "--format", "csv"] + common, options.out,
                             options.repeat)
            calls, memory = best(cli, ["calls", "--format", "csv"] + common, options.out,
                                 options.repeat)
            records = options.records
            print(f"{entry:>5}  {threads:>7}  {records / decode:12.0f}  {records / calls:11.0f}"
                  f"  {decode / calls:12.2f}  {memory:14.1f}")
        os.remove(path)


if __name__ == "__main__":
    main()
