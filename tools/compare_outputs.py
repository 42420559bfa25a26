#!/usr/bin/env python3
"""Compares what two builds of tallyscope-cli write, byte for byte, for every record file type.

For each type that reads records, in both byte orders: a file from the sample generator and, for
the fixed-size framings, one of random bytes; each decoded to csv, xml, html, jsonl, csv in
UTF-8 with its byte-order mark, sqlite (compared by its dump) and xlsx (compared by the parts of
the workbook, the creation time left out), on one thread and on four. Exits 1 when any output
differs, naming the first case of each type that does.

Usage: tools/compare_outputs.py OLD_CLI NEW_CLI SAMPLES DIR [--records N] [--types 0,6,...]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import zipfile

NO_RECORDS = {11}
TODAY = "2026-06-15"


def random_file(path, header, record, seed):
    rng = random.Random(seed)
    size = header + record * 600 + rng.randrange(record or 1)  # and a last partial record
    with open(path, "wb") as f:
        f.write(bytes(rng.getrandbits(8) if rng.random() < 0.7 else 0 for _ in range(size)))


def framing(cli, entry):
    """(header, record size) of a type whose files are a header and records of one size (text
    files too: random bytes are such a file), or None for block files."""
    text = subprocess.run([cli, "layout", "--type", str(entry)], capture_output=True,
                          text=True).stdout
    settings = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] in ("header", "record", "framing"):
            settings[words[0]] = words[1]
    if settings.get("framing") == "blocks" or "record" not in settings:
        return None
    return int(settings.get("header", 0)), int(settings["record"])


def output_of(cli, entry, order, fmt, threads, source, folder, tag):
    base = os.path.join(folder, f"{tag}.{fmt}")
    args = [cli, "decode", "--type", str(entry), "--byte-order", order, "--today", TODAY,
            "--quiet"]
    if fmt == "utf8":
        args += ["--format", "csv", "--bom"]
    else:
        args += ["--format", fmt]
    if fmt in ("csv", "xml", "html", "utf8"):
        args += ["--threads", str(threads)]
    args += ["--output", base, source]
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        return f"exit {result.returncode}: {result.stderr.decode(errors='replace')}"
    if fmt == "sqlite":
        dump = subprocess.run(["sqlite3", base, ".dump"], capture_output=True, check=True).stdout
        os.remove(base)
        return dump
    if fmt == "xlsx":
        with zipfile.ZipFile(base) as z:
            parts = {n: z.read(n) for n in sorted(z.namelist()) if n != "docProps/core.xml"}
        os.remove(base)
        return parts
    with open(base, "rb") as f:
        data = f.read()
    os.remove(base)
    return data


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("samples")
    parser.add_argument("dir")
    parser.add_argument("--records", type=int, default=1500)
    parser.add_argument("--types", default="")
    args = parser.parse_args()
    types = [int(t) for t in args.types.split(",") if t] or list(range(22))
    os.makedirs(args.dir, exist_ok=True)
    formats = ["csv", "xml", "html", "jsonl", "utf8", "sqlite", "xlsx"]
    have_sqlite = shutil.which("sqlite3") is not None
    failures = 0
    cases = 0
    for entry in types:
        if entry in NO_RECORDS:
            continue
        for order in ("network", "machine"):
            sources = []
            sample = os.path.join(args.dir, f"sample-{entry}-{order}.bill")
            subprocess.run([args.samples, "--type", str(entry), "--records", str(args.records),
                            "--file", sample, "--seed", str(entry + 3), "--byte-order", order],
                           check=True, stdout=subprocess.DEVNULL)
            sources.append(sample)
            shape = framing(args.new, entry)
            if shape:
                noise = os.path.join(args.dir, f"random-{entry}-{order}.bill")
                random_file(noise, shape[0], shape[1], entry)
                sources.append(noise)
            difference = None
            for source in sources:
                for fmt in formats:
                    if fmt == "sqlite" and not have_sqlite:
                        continue
                    for threads in ((1, 4) if fmt in ("csv", "xml", "html") else (1,)):
                        tag = f"{entry}-{order}-{fmt}-{threads}"
                        old = output_of(args.old, entry, order, fmt, threads, source, args.dir,
                                        tag)
                        new = output_of(args.new, entry, order, fmt, threads, source, args.dir,
                                        tag)
                        cases += 1
                        if old != new and difference is None:
                            difference = f"{os.path.basename(source)} {fmt} {threads} thread(s)"
            for source in sources:
                os.remove(source)
            if difference:
                failures += 1
                print(f"type {entry}, {order} order: differs ({difference})")
    print(f"{cases} outputs compared; {failures} type and byte order pairs differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
