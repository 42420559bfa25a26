#!/usr/bin/env python3
"""Peak memory and time of the converter on a user layout that writes far more than it reads:
65,536 one-byte columns over one-byte records (2,665 bytes of input by default), to CSV and to
JSON Lines, on all cores. Beside each figure stands the output's size, which a range of records
buffered whole would hold in memory; bounded ranges keep the peak far below it.

Usage: bench/wide_layout.py [--build DIR] [--records N] [--columns N] [--runs R]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--records", type=int, default=2665)
    parser.add_argument("--columns", type=int, default=65536)
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    cli = os.path.join(args.build, "bin", "tallyscope-cli")
    peak = os.path.join(args.build, "bin", "tallyscope-peak-memory")
    with tempfile.TemporaryDirectory(prefix="tallyscope-wide-") as folder:
        layout = os.path.join(folder, "wide.layout")
        with open(layout, "w") as f:
            f.write("record 1\n" + "".join(f"{c} x 0 1 hex\n" for c in range(args.columns)))
        records = os.path.join(folder, "in.bill")
        with open(records, "wb") as f:
            f.write(b"\x07" * args.records)
        report = os.path.join(folder, "peak")
        print(f"{args.columns} columns, {args.records} bytes of input")
        print(f"{'format':8} {'seconds':>8} {'peak MB':>8} {'output MB':>10}")
        for fmt in ("csv", "jsonl"):
            out = os.path.join(folder, "out." + fmt)
            best = None
            for _ in range(args.runs):
                start = time.monotonic()
                subprocess.run([peak, report, cli, "decode", "--layout", layout, "-t", "22", "-q",
                                "-o", out, records], check=True)
                seconds = time.monotonic() - start
                with open(report) as f:
                    kib = int(f.read().split()[0])
                if best is None or seconds < best[0]:
                    best = (seconds, kib)
            size = os.path.getsize(out)
            os.remove(out)
            print(f"{fmt:8} {best[0]:8.2f} {best[1] / 1024:8.1f} {size / 1e6:10.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
