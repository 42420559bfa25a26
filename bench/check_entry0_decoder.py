#!/usr/bin/env python3
"""Checks that the hand-written entry 0 decoder writes the converter's CSV byte for byte.

Two files are compared: one from the sample generator, and one of random bytes (every nibble
and byte value, zero and negative times). Exits 1 and shows the first line that differs.

Usage: bench/check_entry0_decoder.py CLI DECODER SAMPLES DIR [--records N]
"""
import argparse
import os
import random
import subprocess
import sys

HEADER = 64
RECORD = 559


def random_file(path, records, seed):
    rng = random.Random(seed)
    data = bytearray(rng.getrandbits(8) for _ in range(HEADER + RECORD * records))
    # Some records with zero and small fields, as real files hold, beside the random ones.
    for r in range(0, records, 7):
        start = HEADER + r * RECORD
        for i in range(start, start + RECORD):
            if rng.random() < 0.5:
                data[i] = 0 if rng.random() < 0.5 else rng.getrandbits(4)
    with open(path, "wb") as f:
        f.write(data)


def first_difference(a, b):
    lines_a, lines_b = a.split(b"\n"), b.split(b"\n")
    for number, (x, y) in enumerate(zip(lines_a, lines_b), 1):
        if x != y:
            return number, x, y
    return min(len(lines_a), len(lines_b)) + 1, b"(end)", b"(end)"


def compare(cli, decoder, path):
    """None when both write the same bytes for `path`, else a description of the difference."""
    ours = subprocess.run([decoder, path], capture_output=True, check=True).stdout
    theirs = subprocess.run([cli, "decode", "--type", "0", path], capture_output=True,
                            check=True).stdout
    if ours == theirs:
        return None
    number, x, y = first_difference(ours, theirs)
    return f"{path}: line {number} differs\n  decoder:   {x[:300]!r}\n  converter: {y[:300]!r}"


def check(cli, decoder, samples, folder, records=2000):
    """Generates the two files in `folder` and compares; returns the differences found."""
    os.makedirs(folder, exist_ok=True)
    sample = os.path.join(folder, "entry0-check-sample.bill")
    subprocess.run([samples, "--type", "0", "--records", str(records), "--file", sample,
                    "--seed", "7"], check=True, stdout=subprocess.DEVNULL)
    noise = os.path.join(folder, "entry0-check-random.bill")
    random_file(noise, records, seed=11)
    problems = [p for p in (compare(cli, decoder, sample), compare(cli, decoder, noise)) if p]
    for path in (sample, noise):
        os.remove(path)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("cli")
    parser.add_argument("decoder")
    parser.add_argument("samples")
    parser.add_argument("dir")
    parser.add_argument("--records", type=int, default=2000)
    args = parser.parse_args()
    problems = check(args.cli, args.decoder, args.samples, args.dir, args.records)
    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print("the entry 0 decoder writes the converter's CSV byte for byte")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
