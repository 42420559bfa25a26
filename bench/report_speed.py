#!/usr/bin/env python3
"""Times `tallyscope-cli report --by trunk_out --every 1h` over entry-0 records against `decode
--columns` of the role columns the report reads, both to /dev/null, on one thread and on all
cores; and against pandas read_csv + groupby over the `calls` CSV of the same records (run in
Debian's python3 with python3-pandas). Prints records/s, seconds and the ratios, and the
report's peak memory at two file sizes (flat but for the sweep's 16 bytes a call).

Usage: bench/report_speed.py [--build build] [--records 10000000] [--dir build/bench-data]
       [--repeat 3] [--python /usr/bin/python3]
"""
import argparse
import os
import subprocess
import time

# The columns of entry 0 that play the roles a report by trunk_out reads.
ROLE_COLUMNS = "tAnswerTime,tEndTime,bEndReason,dwFee,tOutTrkGrpNo"

PANDAS = r"""
import sys, time
import pandas as pd
start = time.perf_counter()
calls = pd.read_csv(sys.argv[1], usecols=["start", "duration", "answered", "trunk_out", "cause",
                                          "fee"], parse_dates=["start"],
                    true_values=["true"], false_values=["false"])
calls["answered"] = calls["answered"].fillna(False).astype(bool)
calls["hour"] = calls["start"].dt.floor("h")
answered = calls[calls["answered"]]
groups = calls.groupby(["trunk_out", "hour"])
table = groups.agg(attempts=("answered", "size"), answered=("answered", "sum"),
                   fee=("fee", "sum"))
durations = answered.groupby(["trunk_out", "hour"])["duration"]
table["minutes"] = durations.sum() / 60
table["acd"] = durations.mean()
table["median"] = durations.median()
table["p95"] = durations.quantile(0.95)
print(time.perf_counter() - start, len(table))
"""


def run(command, out="/dev/null"):
    start = time.perf_counter()
    with open(out, "wb") as sink:
        child = subprocess.Popen(command, stdout=sink, stderr=subprocess.PIPE)
        stderr = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{command}: {stderr.decode('utf-8', 'replace')}")
    return seconds, usage.ru_maxrss / 1024


def best(command, repeat):
    return min((run(command) for _ in range(repeat)), key=lambda r: r[0])


def generate(samples, records, path):
    if not os.path.exists(path) or os.path.getsize(path) != records * 559 + 64:
        subprocess.run([samples, "--type", "0", "--records", str(records), "--file", path,
                        "--seed", "1"], check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--records", type=int, default=10_000_000)
    parser.add_argument("--dir", default="build/bench-data")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--python", default="/usr/bin/python3")
    options = parser.parse_args()
    cli = os.path.join(options.build, "bin", "tallyscope-cli")
    samples = os.path.join(options.build, "bin", "tallyscope-samples")
    os.makedirs(options.dir, exist_ok=True)
    path = os.path.join(options.dir, f"report-0-{options.records}.bill")
    generate(samples, options.records, path)
    run(["cat", path])  # into the page cache
    cores = len(os.sched_getaffinity(0))
    n = options.records
    print(f"{n:,} entry-0 records, {cores} cores")
    for threads in (1, cores):
        report, report_kb = best([cli, "report", "-q", "-t", "0", "--by", "trunk_out", "--every",
                                  "1h", "--threads", str(threads), "-f", "csv", "-o",
                                  "/dev/null", path], options.repeat)
        decode, _ = best([cli, "decode", "-q", "-t", "0", "--columns", ROLE_COLUMNS,
                          "--threads", str(threads), "-o", "/dev/null", path], options.repeat)
        print(f"threads {threads:2}: report {n / report:12,.0f} records/s ({report:.2f} s, "
              f"peak {report_kb:,.0f} MB)  decode --columns {n / decode:12,.0f} records/s "
              f"({decode:.2f} s)  report/decode speed {decode / report:.2f}")
    # pandas over the calls CSV of the same records; the CSV's writing is not timed.
    csv_path = os.path.join(options.dir, f"report-0-{options.records}.calls.csv")
    if not os.path.exists(csv_path):
        subprocess.run([cli, "calls", "-q", "-t", "0", "-o", csv_path, path], check=True)
    result = subprocess.run([options.python, "-c", PANDAS, csv_path], check=True,
                            capture_output=True, text=True)
    pandas_seconds = float(result.stdout.split()[0])
    report, _ = best([cli, "report", "-q", "-t", "0", "--by", "trunk_out", "--every", "1h",
                      "-f", "csv", "-o", "/dev/null", path], options.repeat)
    print(f"pandas read_csv + groupby: {pandas_seconds:.2f} s; report on all cores "
          f"{report:.2f} s: {pandas_seconds / report:.1f} times faster")
    # Peak memory against file size: a tenth of the records.
    small = os.path.join(options.dir, f"report-0-{n // 10}.bill")
    generate(samples, n // 10, small)
    _, small_kb = best([cli, "report", "-q", "-t", "0", "--by", "trunk_out", "--every", "1h",
                        "-f", "csv", "-o", "/dev/null", small], 1)
    _, big_kb = best([cli, "report", "-q", "-t", "0", "--by", "trunk_out", "--every", "1h",
                      "-f", "csv", "-o", "/dev/null", path], 1)
    print(f"peak memory: {n // 10:,} records {small_kb:,.0f} MB, {n:,} records {big_kb:,.0f} MB "
          f"({(big_kb - small_kb) * 1024 * 1024 / (n - n // 10):.1f} bytes a record between)")


if __name__ == "__main__":
    main()
