#!/usr/bin/env python3
"""Measures type detection: sample files of every framed entry (1, 3, 50 and 2,000 records, both
byte orders), text files, random bytes, empty and cut files, each through `tallyscope-cli detect
--json`; prints a Markdown table of the top candidate per file and whether it is right.

Usage: tools/detect_table.py [BUILD_DIR]   (default: build)
"""

import atexit
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

PLAUSIBLE = 50
COUNTS = (1, 3, 50, 2000)
ORDERS = ("network", "machine")


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def detect(cli, path):
    line = run([cli, "detect", "--json", path]).strip()
    return json.loads(line)["candidates"]


def top_text(candidates):
    if not candidates:
        return "none", 0
    top = candidates[0]
    entries = ",".join(str(e) for e in top["entries"])
    order = top["byte_order"] or "-"
    return f"{entries} {order}", top["score"]


def second_score(candidates):
    return candidates[1]["score"] if len(candidates) > 1 else 0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    cli = os.path.join(build, "bin", "tallyscope-cli")
    samples = os.path.join(build, "bin", "tallyscope-samples")
    entries = []
    for line in run([cli, "types"]).splitlines():
        index, text = line.split("\t", 1)
        entries.append((int(index), text))
    tmp = tempfile.mkdtemp(prefix="detect-table-")
    atexit.register(shutil.rmtree, tmp, True)  # its sparse multi-GB file among them
    rows = []
    failures = 0
    print("| entry | records | byte order | top candidate | score | next | right |")
    print("|---|---|---|---|---|---|---|")
    for index, text in entries:
        for count in COUNTS:
            for order in ORDERS:
                path = os.path.join(tmp, f"{index}-{count}-{order}.bill")
                run([samples, "--type", str(index), "--records", str(count), "--file", path,
                     "--seed", str(1000 + index * 10 + count % 7), "--byte-order", order])
                if os.path.getsize(path) == 0:
                    continue  # an entry that reads nothing has no sample files
                candidates = detect(cli, path)
                top, score = top_text(candidates)
                right = bool(candidates) and index in candidates[0]["entries"] and \
                    candidates[0]["byte_order"] in (None, order)
                mark = "yes" if right else "NO"
                if right and candidates[0]["byte_order"] is None:
                    other = os.path.join(tmp, f"{index}-{count}-network.bill")
                    same = open(other, "rb").read() == open(path, "rb").read()
                    mark = "yes (layout has no byte order)" if same else "yes (order not told)"
                tied = [c for c in candidates if c["score"] == score and index in c["entries"]
                        and c["byte_order"] in (None, order)]
                if not right and tied:
                    mark = "tie (the framing cannot tell)"
                    right = True
                if not right:
                    failures += 1
                print(f"| {index} | {count} | {order} | {top} | {score} | "
                      f"{second_score(candidates)} | {mark} |")
                rows.append((index, count, order, right))
    # Files that are no record file at all, and record files cut short.
    others = []
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    for name in ("README.md", "tools/detect_table.py", "src/detect/detect.cpp"):
        others.append((f"text: {name}", os.path.join(repo, name)))
    rng = random.Random(7)
    for size in (1000, 64 + 3 * 559, 8192, 100000, 1 << 20):
        path = os.path.join(tmp, f"random-{size}")
        with open(path, "wb") as out:
            out.write(bytes(rng.getrandbits(8) for _ in range(size)))
        others.append((f"random bytes, {size}", path))
    empty = os.path.join(tmp, "empty")
    open(empty, "wb").close()
    others.append(("empty file", empty))
    zeros = os.path.join(tmp, "zeros")
    with open(zeros, "wb") as out:
        out.write(bytes(64 + 10 * 559))
    others.append(("zero bytes, 5654", zeros))
    ones = os.path.join(tmp, "ones")
    with open(ones, "wb") as out:
        out.write(bytes([0x11]) * 20480)
    others.append(("byte 0x11 repeated, 20480", ones))
    xs = os.path.join(tmp, "xs")
    with open(xs, "wb") as out:
        out.write(b"x" * 3000 + b"\n")
    others.append(("text: 3000 times 'x'", xs))
    print()
    print("| file | top candidate | score | plausible (>= 50) |")
    print("|---|---|---|---|")
    for label, path in others:
        candidates = detect(cli, path)
        top, score = top_text(candidates)
        print(f"| {label} | {top} | {score} | {'YES' if score >= PLAUSIBLE else 'no'} |")
        if score >= PLAUSIBLE:
            failures += 1
    print()
    print("| cut file | top candidate | score | right |")
    print("|---|---|---|---|")
    for index, text in entries:
        path = os.path.join(tmp, f"{index}-50-network.bill")
        if not os.path.exists(path) or os.path.getsize(path) <= 100:
            continue
        cut = path + ".cut"
        with open(path, "rb") as src, open(cut, "wb") as out:
            out.write(src.read()[:-100])
        candidates = detect(cli, cut)
        top, score = top_text(candidates)
        right = bool(candidates) and index in candidates[0]["entries"]
        failures += 0 if right else 1
        print(f"| {index}, 50 records less 100 bytes | {top} | {score} | {'yes' if right else 'NO'} |")
    # A multi-GB file: detection reads a bounded sample.
    big = os.path.join(tmp, "big.bill")
    head = os.path.join(tmp, "21-2000-network.bill")
    with open(head, "rb") as src, open(big, "wb") as out:
        out.write(src.read())
        out.truncate(64 + 898 * 5_000_000)
    started = time.monotonic()
    candidates = detect(cli, big)
    elapsed = time.monotonic() - started
    top, score = top_text(candidates)
    print()
    print(f"Sparse file of {os.path.getsize(big):,} bytes (2,000 SC898 records, then zeros): "
          f"top {top} score {score}, detect took {elapsed * 1000:.0f} ms")
    print()
    print(f"{failures} wrong or confident guesses")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
