#!/usr/bin/env python3
"""Times tallyscope-cli decode into each output format on generated files, and shows that the
converter's memory does not grow with the file.

For every format (csv, jsonl, xlsx, sqlite, and csv in UTF-8) prints seconds, records/s,
cells/s and peak memory, for two file sizes; then JSON Lines' time as a multiple of CSV's, and
SQLite's beside SQLite alone loading the same rows (the sqlite3 shell's .import of their CSV).
Usage: bench/formats.py [--build build] [--entry 13] [--records 1000000,4000000] [--dir /tmp]
       [--formats csv,jsonl,xlsx,sqlite,utf8]
"""
import argparse
import os
import shutil
import subprocess
import time

FORMATS = {
    "csv": (".csv", []),
    "utf8": (".csv", ["--encoding", "utf-8"]),
    "jsonl": (".jsonl", []),
    "xlsx": (".xlsx", []),
    "sqlite": (".sqlite", []),
}


def run(cli, args):
    start = time.perf_counter()
    child = subprocess.Popen([cli] + args, stderr=subprocess.PIPE)
    stderr = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(stderr.decode("utf-8", "replace"))
    return seconds, usage.ru_maxrss / 1024


def sqlite_alone(cli, args, source, records, converter_seconds):
    """SQLite alone inserting the same rows: the sqlite3 shell imports their UTF-8 CSV (made
    beforehand, not timed) into a new database in one transaction."""
    csv = os.path.join(args.dir, "tallyscope-formats-alone.csv")
    database = os.path.join(args.dir, "tallyscope-formats-alone.sqlite")
    subprocess.run([cli, "decode", "-q", "-t", str(args.entry), "--encoding", "utf-8",
                    "-o", csv, source], check=True)
    if os.path.exists(database):
        os.remove(database)
    seconds, peak = run("sqlite3", [database, ".import --csv " + csv + " t"])
    os.remove(csv)
    os.remove(database)
    print(f"  sqlite3 .import of the same rows {seconds:6.2f} s  {records / seconds:>12,.0f}"
          f" records/s  peak memory {peak:6.1f} MiB; converter / alone speed:"
          f" {seconds / converter_seconds:.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--entry", type=int, default=13)
    parser.add_argument("--records", default="1000000,4000000")
    parser.add_argument("--dir", default="/tmp")
    parser.add_argument("--formats", default="csv,jsonl,xlsx,sqlite,utf8")
    args = parser.parse_args()
    samples = os.path.join(args.build, "bin", "tallyscope-samples")
    cli = os.path.join(args.build, "bin", "tallyscope-cli")
    titles = subprocess.run([cli, "decode", "-q", "-t", str(args.entry), "-"],
                            input=b"", capture_output=True).stdout.split(b"\r\n")[0]
    columns = len(titles.split(b","))
    seconds_of = {}
    for records in [int(r) for r in args.records.split(",")]:
        source = os.path.join(args.dir, f"tallyscope-formats-{args.entry}-{records}.bill")
        subprocess.run([samples, "--type", str(args.entry), "--records", str(records),
                        "--file", source], check=True)
        size = os.path.getsize(source)
        print(f"entry {args.entry}: {records:,} records of {columns} columns, {size / 1e6:.0f} MB")
        for name in args.formats.split(","):
            extension, extra = FORMATS[name]
            target = os.path.join(args.dir, f"tallyscope-formats-out{extension}")
            seconds, peak = run(cli, ["decode", "-q", "-t", str(args.entry), "-o", target]
                                + extra + [source])
            out_size = os.path.getsize(target)
            os.remove(target)
            seconds_of[(records, name)] = seconds
            print(f"  {name:7} {seconds:6.2f} s  {records / seconds:>12,.0f} records/s"
                  f"  {records * columns / seconds:>13,.0f} cells/s  {out_size / 1e6:6.0f} MB out"
                  f"  peak memory {peak:6.1f} MiB")
        if (records, "sqlite") in seconds_of and shutil.which("sqlite3"):
            sqlite_alone(cli, args, source, records, seconds_of[(records, "sqlite")])
        os.remove(source)
        if (records, "csv") in seconds_of and (records, "jsonl") in seconds_of:
            ratio = seconds_of[(records, "jsonl")] / seconds_of[(records, "csv")]
            print(f"  jsonl / csv time: {ratio:.2f}")


if __name__ == "__main__":
    main()
