#!/usr/bin/env python3
"""Writes fuzzer seeds from the sample files: for each sample of the given types, the type
byte, a byte order byte (both orders) and the file's first bytes.

    make_seeds.py SAMPLES_DIR OUT_DIR TYPES   (TYPES: comma-separated indexes)
"""
import os
import sys

MAX_BYTES = 4096 - 2  # the fuzzers run with -max_len=4096


def main():
    samples, out, types = sys.argv[1], sys.argv[2], {int(t) for t in sys.argv[3].split(",")}
    os.makedirs(out, exist_ok=True)
    for folder in sorted(os.listdir(samples)):
        index = folder.split("-", 1)[0]
        if not index.isdigit() or int(index) not in types:
            continue
        for name in sorted(os.listdir(os.path.join(samples, folder))):
            with open(os.path.join(samples, folder, name), "rb") as f:
                body = f.read(MAX_BYTES)
            for order in (0, 1):
                seed = bytes([int(index), order]) + body
                with open(os.path.join(out, f"sample-{folder}-{name}-{order}"), "wb") as f:
                    f.write(seed)


if __name__ == "__main__":
    main()
