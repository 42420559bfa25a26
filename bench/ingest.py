#!/usr/bin/env python3
"""Measures `tallyscope-cli ingest` against its peers on the same records, side by side.

PostgreSQL: ingest of a folder of entry 0 files into a server of the benchmark's own (started
as the tests start theirs: a fresh data folder, a Unix socket, fsync off) against psql's
`\\copy TABLE FROM FILE CSV` of the same rows (those ingest wrote, exported once as CSV) into
the same server. SQLite: ingest into a new database against `decode --format sqlite` of the
same files.

Each run starts from an empty table (the ingest table and its ledger rows dropped, the peer's
table made anew, a CHECKPOINT, the SQLite files removed) outside the time. Runs alternate A B
A B, and the ratio is taken pair by pair (peer seconds / ingest seconds: above 1 means ingest
is faster), so that a machine whose load drifts still compares like with like; the medians are
printed.

Usage: bench/ingest.py [--build build] [--records 400000] [--files 4] [--runs 5]
                       [--data DIR] [--only postgresql|sqlite]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "python", "tests"))
from postgres_server import PostgresServer  # noqa: E402

ENTRY = 0
TABLE = "halvex_cx1_v2_0_0_4_sc"  # entry 0's table


def timed(command):
    started = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{command[:2]} failed ({done.returncode}): {done.stderr}{done.stdout}")
    return seconds


def paired(name_a, run_a, name_b, run_b, reset, runs, records):
    """Runs A and B in turn after a reset each; prints medians and the paired ratio B/A."""
    times_a, times_b, ratios = [], [], []
    for _ in range(runs):
        reset()
        a = run_a()
        reset()
        b = run_b()
        times_a.append(a)
        times_b.append(b)
        ratios.append(b / a)
    a, b = statistics.median(times_a), statistics.median(times_b)
    print(f"  {name_a:<34} {a:7.2f} s  {records / a:10.0f} rec/s")
    print(f"  {name_b:<34} {b:7.2f} s  {records / b:10.0f} rec/s")
    print(f"  {name_a} / {name_b} speed: median {statistics.median(ratios):.2f} "
          f"(pairs {min(ratios):.2f} .. {max(ratios):.2f})")


def bench_postgresql(cli, files, records, runs, data):
    with PostgresServer() as server:
        into = server.dsn
        ingest = [cli, "ingest", "--into", into, "-t", str(ENTRY), "--settle", "0", files]
        timed(ingest)
        rows = os.path.join(data, "rows.csv")
        server.psql("-c", f"\\copy {TABLE} TO '{rows}' CSV")
        server.query(f"CREATE TABLE template (LIKE {TABLE})")

        def reset():
            server.query(f"DROP TABLE IF EXISTS {TABLE}; DELETE FROM tallyscope_files; "
                         "DROP TABLE IF EXISTS peer; CREATE TABLE peer (LIKE template); "
                         "CHECKPOINT")

        psql = [server.bin + "/psql", "-X", "-q", "-d", into, "-c",
                f"\\copy peer FROM '{rows}' CSV"]
        print(f"PostgreSQL, entry {ENTRY}, {records} records in {len(os.listdir(files))} files:")
        paired("ingest --into postgresql", lambda: timed(ingest), "psql \\copy FROM CSV",
               lambda: timed(psql), reset, runs, records)
        count = int(server.query(f"SELECT count(*) FROM peer"))
        if count != records:
            sys.exit(f"psql loaded {count} rows, not {records}")


def bench_sqlite(cli, files, records, runs, data):
    ingested = os.path.join(data, "ingest.sqlite")
    decoded = os.path.join(data, "decode.sqlite")

    def reset():
        for path in (ingested, decoded):
            for suffix in ("", "-wal", "-shm", "-journal"):
                if os.path.exists(path + suffix):
                    os.remove(path + suffix)

    names = sorted(os.path.join(files, name) for name in os.listdir(files))
    ingest = [cli, "ingest", "--into", "sqlite:" + ingested, "-t", str(ENTRY), "--settle", "0",
              files]
    decode = [cli, "decode", "-q", "-t", str(ENTRY), "-f", "sqlite", "-o", decoded, *names]
    print(f"SQLite, entry {ENTRY}, {records} records in {len(names)} files:")
    paired("ingest --into sqlite", lambda: timed(ingest), "decode -f sqlite",
           lambda: timed(decode), reset, runs, records)
    reset()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--records", type=int, default=400000)
    parser.add_argument("--files", type=int, default=4)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--data")
    parser.add_argument("--only", choices=("postgresql", "sqlite"))
    options = parser.parse_args()
    cli = os.path.join(options.build, "bin", "tallyscope-cli")
    samples = os.path.join(options.build, "bin", "tallyscope-samples")
    data = options.data or tempfile.mkdtemp(prefix="tallyscope-ingest-bench-")
    files = os.path.join(data, "in")
    os.makedirs(files, exist_ok=True)
    each = options.records // options.files
    records = each * options.files
    for n in range(options.files):
        subprocess.run([samples, "--type", str(ENTRY), "--records", str(each), "--file",
                        os.path.join(files, f"cdr-{n}.bill"), "--seed", str(n + 1)], check=True)
    try:
        if options.only != "sqlite":
            bench_postgresql(cli, files, records, options.runs, data)
        if options.only != "postgresql":
            bench_sqlite(cli, files, records, options.runs, data)
    finally:
        if not options.data:
            shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
