#!/usr/bin/env python3
"""Measures `tallyscope-cli reconcile` on two sides of N calls, beside the same join in SQLite.

The left side is a folder of record files from the sample generator; the right side a CSV made
from the same calls (as `tallyscope-cli calls` reads them) with what a partner's statement
brings: 3 % of the calls missing on each side (dropped from the CSV, or added to it as calls
the record files do not have), 1 % duplicated on each side (records appended again in a file
of their own, rows repeated in the CSV), the right clock 37 s ahead with a second of jitter,
1 % of the durations a second longer (within tolerance) and 0.5 % half a minute longer. The
expected count of every category follows from these choices, and the run checks the
converter's summary against them exactly.

The peer is sqlite3 given both sides as CSV (the left one as the calls table, so it reads no
record file at all): import, the duplicates by a window function, the start differences of
keys with one call a side for the offset, candidate pairs by an index join within the time
tolerance, pairs kept when each is the other's nearest, then the categories. Both run held to
the same cores (taskset), one after the other.

Usage: bench/reconcile.py [--records N] [--files F] [--cores 0,1] [--data DIR] [--build DIR]
                          [--reuse]
"""
import argparse
import csv
import datetime
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ENTRY = 13
HEADER, RECORD = 105, 64  # entry 13 (AMA): a 105-byte file header, 64-byte records
OFFSET = 37
PAIRS = ("matched", "matched within tolerance", "duration mismatch", "fee mismatch")


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def timed(command, cores, build, stdout=None):
    """Seconds and peak memory (KiB) of the command, held to the cores."""
    report = os.path.join(build, "bench-peak.txt")
    peak = os.path.join(build, "bin", "tallyscope-peak-memory")
    started = time.monotonic()
    result = subprocess.run(["taskset", "-c", cores, peak, report, *command],
                            stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - started
    if result.returncode not in (0, 1):
        sys.exit(f"{command[0]} failed ({result.returncode}): {result.stderr}")
    with open(report) as f:
        kib = int(f.read().split()[0])
    return seconds, kib, result


def parse_time(text):
    return datetime.datetime.strptime(text.replace("T", " "), "%Y-%m-%d %H:%M:%S")


def make_data(args, data):
    cli = os.path.join(args.build, "bin", "tallyscope-cli")
    samples = os.path.join(args.build, "bin", "tallyscope-samples")
    left = os.path.join(data, "left")
    os.makedirs(left, exist_ok=True)
    per_file = args.records // args.files
    for i in range(args.files):
        run([samples, "--type", str(ENTRY), "--records", str(per_file), "--seed", str(i + 1),
             "--file", os.path.join(left, f"part-{i:02d}.bill")])
    truth = os.path.join(data, "truth.csv")
    run([cli, "calls", "--type", str(ENTRY), left, "-o", truth], stdout=subprocess.DEVNULL)
    with open(truth, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))

    rng = random.Random(23)
    readable = [i for i, r in enumerate(rows) if r["start"] and r["duration"]]
    # Keys that occur once, so that the categories below cannot trade calls among themselves.
    seen = {}
    for i in readable:
        key = (rows[i]["calling"], rows[i]["called"])
        seen[key] = seen.get(key, 0) + 1
    unique = [i for i in readable if seen[(rows[i]["calling"], rows[i]["called"])] == 1]
    n = len(rows)
    picks = rng.sample(unique, int(n * 0.03) + int(n * 0.01) * 2 + int(n * 0.01) + int(n * 0.005))
    cut = [int(n * 0.03), int(n * 0.01), int(n * 0.01), int(n * 0.01), int(n * 0.005)]
    sets, at = [], 0
    for size in cut:
        sets.append(set(picks[at:at + size]))
        at += size
    dropped, dup_left, dup_right, longer1, longer30 = sets
    added = int(n * 0.03)

    # Left duplicates: their records again, in a file of their own after the same header.
    paths = sorted(os.listdir(left))
    index = {os.path.join(left, p): p for p in paths}
    with open(os.path.join(left, paths[0]), "rb") as f:
        header = f.read(HEADER)
    by_file = {}
    for i in sorted(dup_left):
        by_file.setdefault(rows[i]["file"], []).append(int(rows[i]["record"]))
    with open(os.path.join(left, "zz-repeats.bill"), "wb") as out:
        out.write(header)
        for name, records in by_file.items():
            path = name if os.path.isabs(name) else os.path.join(ROOT, name)
            if not os.path.exists(path):
                path = os.path.join(left, os.path.basename(name))
            with open(path, "rb") as f:
                for record in records:
                    f.seek(HEADER + (record - 1) * RECORD)
                    out.write(f.read(RECORD))

    right = os.path.join(data, "right.csv")
    unreadable = n - len(readable)
    with open(right, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(["start", "duration", "calling", "called", "fee"])
        for i, r in enumerate(rows):
            if i in dropped:
                continue
            start, duration = r["start"], r["duration"]
            if start:
                moved = parse_time(start) + datetime.timedelta(seconds=OFFSET + rng.choice((-1, 0, 1)))
                start = moved.strftime("%Y-%m-%d %H:%M:%S")
            if duration and i in longer1:
                duration = str(float(duration) + 1)
            elif duration and i in longer30:
                duration = str(float(duration) + 30)
            line = [start, duration, r["calling"], r["called"], r["fee"]]
            writer.writerow(line)
            if i in dup_right:
                writer.writerow(line)
        base = datetime.datetime(2025, 1, 1)
        for k in range(added):
            # Numbers no sample has: calls the record files lack.
            when = base + datetime.timedelta(seconds=rng.randrange(365 * 86400))
            writer.writerow([when.strftime("%Y-%m-%d %H:%M:%S"), rng.randrange(1, 3600),
                             f"99{k:09d}", f"98{k:09d}", ""])

    # The left as a table too, for the SQL peer: the calls and the repeated ones.
    left_table = os.path.join(data, "left.csv")
    with open(left_table, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(["start", "duration", "calling", "called", "fee"])
        for i, r in enumerate(rows):
            writer.writerow([r["start"].replace("T", " "), r["duration"], r["calling"],
                             r["called"], r["fee"]])
        for i in sorted(dup_left):
            r = rows[i]
            writer.writerow([r["start"].replace("T", " "), r["duration"], r["calling"],
                             r["called"], r["fee"]])

    matched = len(readable) - len(dropped) - len(longer1) - len(longer30)
    expected = {
        "matched": (matched, matched),
        "matched within tolerance": (len(longer1), len(longer1)),
        "duration mismatch": (len(longer30), len(longer30)),
        "fee mismatch": (0, 0),
        "only left": (len(dropped), 0),
        "only right": (0, added),
        "duplicate": (len(dup_left), len(dup_right)),
        "unreadable": (unreadable, unreadable),
    }
    return left, right, left_table, expected, n


SQL = """
.mode csv
.import {left} l0
.import {right} r0
CREATE TABLE l AS SELECT rowid AS id, calling, called, CAST(strftime('%s', start) AS INTEGER) AS ts,
  CAST(duration AS REAL) AS dur, ROW_NUMBER() OVER (PARTITION BY calling, called, start, duration
  ORDER BY rowid) AS copy FROM l0 WHERE start <> '' AND duration <> '';
CREATE TABLE r AS SELECT rowid AS id, calling, called, CAST(strftime('%s', start) AS INTEGER) AS ts,
  CAST(duration AS REAL) AS dur, ROW_NUMBER() OVER (PARTITION BY calling, called, start, duration
  ORDER BY rowid) AS copy FROM r0 WHERE start <> '' AND duration <> '';
CREATE INDEX r_key ON r (calling, called, ts);
CREATE TABLE offset AS WITH lk AS (SELECT calling, called, min(ts) AS ts FROM l WHERE copy = 1
  GROUP BY 1, 2 HAVING count(*) = 1), rk AS (SELECT calling, called, min(ts) AS ts FROM r
  WHERE copy = 1 GROUP BY 1, 2 HAVING count(*) = 1)
  SELECT rk.ts - lk.ts AS seconds, count(*) AS n FROM lk JOIN rk USING (calling, called)
  GROUP BY 1 ORDER BY 2 DESC LIMIT 1;
CREATE TABLE candidates AS SELECT l.id AS lid, r.id AS rid,
  abs(r.ts - (SELECT seconds FROM offset) - l.ts) AS gap, abs(r.dur - l.dur) AS dgap,
  r.dur - l.dur AS diff FROM l JOIN r ON r.calling = l.calling AND r.called = l.called
  AND r.ts BETWEEN l.ts + {offset} - {tolerance} AND l.ts + {offset} + {tolerance}
  WHERE l.copy = 1 AND r.copy = 1;
CREATE TABLE pairs AS SELECT lid, rid, diff FROM (SELECT *,
  ROW_NUMBER() OVER (PARTITION BY lid ORDER BY gap, dgap, rid) AS lrank,
  ROW_NUMBER() OVER (PARTITION BY rid ORDER BY gap, dgap, lid) AS rrank FROM candidates)
  WHERE lrank = 1 AND rrank = 1;
.mode list
SELECT 'offset', seconds FROM offset;
SELECT 'matched', count(*) FROM pairs WHERE diff = 0;
SELECT 'matched within tolerance', count(*) FROM pairs WHERE diff <> 0 AND abs(diff) <= 1;
SELECT 'duration mismatch', count(*) FROM pairs WHERE abs(diff) > 1;
SELECT 'only left', count(*) FROM l WHERE copy = 1 AND id NOT IN (SELECT lid FROM pairs);
SELECT 'only right', count(*) FROM r WHERE copy = 1 AND id NOT IN (SELECT rid FROM pairs);
SELECT 'duplicate', (SELECT count(*) FROM l WHERE copy > 1), (SELECT count(*) FROM r WHERE copy > 1);
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--records", type=int, default=2_000_000)
    parser.add_argument("--files", type=int, default=8)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--data", default=None)
    parser.add_argument("--reuse", action="store_true",
                        help="measure the sides a previous run made in --data")
    args = parser.parse_args()
    data = args.data or os.path.join(args.build, "bench-reconcile")
    saved = os.path.join(data, "expected.json")
    if args.reuse and os.path.exists(saved):
        with open(saved) as f:
            left, right, left_table, expected, n = json.load(f)
        expected = {k: tuple(v) for k, v in expected.items()}
    else:
        shutil.rmtree(data, ignore_errors=True)
        os.makedirs(data)
        print(f"making two sides of {args.records} calls in {data} ...", flush=True)
        left, right, left_table, expected, n = make_data(args, data)
        with open(saved, "w") as f:
            json.dump([left, right, left_table, expected, n], f)
    cli = os.path.join(args.build, "bin", "tallyscope-cli")

    results = []
    for label, extra in (("summary", []), ("summary + detail csv",
                                           ["-o", os.path.join(data, "detail.csv")])):
        seconds, kib, result = timed([cli, "reconcile", left, "--left-type", str(ENTRY), "--with",
                                      right, "-q", *extra], args.cores, args.build)
        results.append((label, seconds, kib))
        summary = result.stdout
    offset = re.search(r"clock offset of the right side: ([+-]\d+) s", summary)
    got = {}
    for line in summary.splitlines():
        m = re.match(r"^([a-z ]+?)\s+(\d+)\s+(\d+)\s", line)
        if m:
            got[m.group(1)] = (int(m.group(2)), int(m.group(3)))
    wrong = {k: (got.get(k), v) for k, v in expected.items() if got.get(k) != v}

    sql = SQL.format(left=left_table, right=right, offset=OFFSET, tolerance=5)
    sql_seconds, sql_kib, sql_result = (None, None, None)
    if shutil.which("sqlite3"):
        script = os.path.join(data, "join.sql")
        with open(script, "w") as f:
            f.write(sql)
        database = os.path.join(data, "peer.sqlite")
        started = time.monotonic()
        with open(script) as f:
            sql_result = subprocess.run(["taskset", "-c", args.cores,
                                         os.path.join(args.build, "bin", "tallyscope-peak-memory"),
                                         os.path.join(args.build, "bench-peak.txt"), "sqlite3",
                                         database], stdin=f, capture_output=True, text=True)
        sql_seconds = time.monotonic() - started
        with open(os.path.join(args.build, "bench-peak.txt")) as f:
            sql_kib = int(f.read().split()[0])

    # Every call of both sides, the duplicates and the calls only one side has included.
    calls = sum(v[0] + v[1] for k, v in expected.items() if k not in PAIRS) + 2 * sum(
        expected[k][0] for k in PAIRS)
    print(f"\n{n} record calls, {calls} calls on the two sides, cores {args.cores}")
    for label, seconds, kib in results:
        print(f"  reconcile, {label:22} {seconds:7.2f} s  peak {kib / 1024:8.1f} MiB  "
              f"{kib * 1024 / calls:6.1f} bytes a call")
    if sql_seconds is not None:
        print(f"  sqlite3 join (tables)          {sql_seconds:7.2f} s  peak {sql_kib / 1024:8.1f} MiB"
              f"  ratio sqlite3 / reconcile: {sql_seconds / results[0][1]:.2f}")
        print("  sqlite3 says: " + "; ".join(sql_result.stdout.strip().splitlines()))
    print(f"  offset estimated: {offset.group(1) if offset else '?'} s (true +{OFFSET} s)")
    print("  categories (left, right):")
    for k, v in expected.items():
        print(f"    {k:26} expected {v!s:22} got {got.get(k)!s}")
    if wrong:
        print("  WRONG: " + repr(wrong))
        return 1
    print("  every category count exact")
    return 0


if __name__ == "__main__":
    sys.exit(main())
