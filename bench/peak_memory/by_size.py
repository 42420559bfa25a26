#!/usr/bin/env python3
"""Peak memory of the converter's streaming commands by input size, per framing family.

For each family (fixed-size, text records, two kinds of block file, a folder of many files) it
generates inputs of 0.1, 1 and 10 times a base size with the sample generator, then runs
`decode` to CSV on one thread and on --threads N, `counts`, `check` and `detect` on each,
through tallyscope-peak-memory, and prints each command's peak resident memory in MB, also
written as CSV. Memory flat in the file size shows as equal figures along a row.

Usage: bench/peak_memory/by_size.py [--cli PATH] [--scale 0.1,1,10] [--threads 8]
                                    [--families fixed,text,...] [--data DIR] [--csv PATH]
"""
import argparse
import csv
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# (family, entry, records at scale 1, column counted). The sizes at scale 1 are bench/run's.
FAMILIES = [
    ("fixed", 0, 400_000, "bServiceCat"),
    ("text", 15, 400_000, "TOLL-SRCE-CD"),
    ("blocks gb", 8, 1_600_000, "PartType"),
    ("blocks 02gb", 19, 800_000, "PartType"),
]
# A folder of files of entry 0: the number of files grows with the scale, each keeps its size.
FOLDER_FILES = 1000
FOLDER_RECORDS_PER_FILE = 400


def generate(samples, entry, records, path, seed=1):
    note = path + ".generated"
    wanted = f"{entry} {records} {seed}"
    if os.path.exists(path) and os.path.exists(note):
        with open(note) as f:
            if f.read().strip() == wanted:
                return
    subprocess.run([samples, "--type", str(entry), "--records", str(records), "--file", path,
                    "--seed", str(seed)], check=True, stdout=subprocess.DEVNULL)
    with open(note, "w") as f:
        f.write(wanted)


def generate_folder(samples, folder, files):
    os.makedirs(folder, exist_ok=True)
    for i in range(files):
        name = os.path.join(folder, f"part-{i:05}.bill")
        if os.path.exists(name):
            continue
        subprocess.run([samples, "--type", "0", "--records", str(FOLDER_RECORDS_PER_FILE),
                        "--file", name, "--seed", str(i + 1)], check=True,
                       stdout=subprocess.DEVNULL)


def peak_mb(launcher, report, command):
    """Runs `command` with its output thrown away; returns its peak resident memory in MB."""
    result = subprocess.run([launcher, report] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    # check exits 1 when it finds faults, which random fields of sample files may hold.
    if result.returncode not in (0, 1) or (result.returncode == 1 and command[1] != "check"):
        raise RuntimeError(f"{' '.join(command)} failed: {result.stderr.decode(errors='replace')}")
    with open(report) as f:
        return int(f.read()) / 1024


def commands(cli, entry, column, threads, inputs):
    typed = ["--type", str(entry)]
    return [
        ("decode 1T", [cli, "decode", *typed, "--threads", "1", "--quiet", *inputs]),
        (f"decode {threads}T", [cli, "decode", *typed, "--threads", str(threads), "--quiet",
                                *inputs]),
        ("counts", [cli, "counts", *typed, "--column", column, *inputs]),
        ("check", [cli, "check", *typed, *inputs]),
        ("detect", [cli, "detect", *inputs]),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--cli", help="the converter to measure (default: BUILD/bin/tallyscope-cli)")
    parser.add_argument("--scale", default="0.1,1,10", help="input sizes, times the base size")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--families", default="", help="e.g. 'fixed,blocks gb,folder'")
    parser.add_argument("--commands", default="", help="e.g. 'decode 1T,check'")
    parser.add_argument("--data", default=os.path.join(ROOT, "build", "bench-data", "peak"))
    parser.add_argument("--csv", default=os.path.join(ROOT, "build", "peak-memory.csv"))
    args = parser.parse_args()

    cli = args.cli or os.path.join(args.build, "bin", "tallyscope-cli")
    samples = os.path.join(args.build, "bin", "tallyscope-samples")
    launcher = os.path.join(args.build, "bin", "tallyscope-peak-memory")
    os.makedirs(args.data, exist_ok=True)
    report = os.path.join(args.data, "peak-memory")
    scales = [float(s) for s in args.scale.split(",")]
    wanted = set(filter(None, (f.strip() for f in args.families.split(","))))
    wanted_commands = set(filter(None, (c.strip() for c in args.commands.split(","))))

    cases = []  # (family, entry, column, inputs per scale, records per scale, MB per scale)
    for family, entry, base, column in FAMILIES:
        if wanted and family not in wanted:
            continue
        inputs, records, sizes = [], [], []
        for scale in scales:
            n = max(1, round(base * scale))
            path = os.path.join(args.data, f"entry-{entry}-{n}.bill")
            generate(samples, entry, n, path)
            inputs.append([path])
            records.append(n)
            sizes.append(os.path.getsize(path) / 1e6)
        cases.append((family, entry, column, inputs, records, sizes))
    if not wanted or "folder" in wanted:
        inputs, records, sizes = [], [], []
        for scale in scales:
            files = max(1, round(FOLDER_FILES * scale))
            folder = os.path.join(args.data, f"folder-0-{files}x{FOLDER_RECORDS_PER_FILE}")
            generate_folder(samples, folder, files)
            inputs.append([folder])
            records.append(files * FOLDER_RECORDS_PER_FILE)
            sizes.append(sum(os.path.getsize(os.path.join(folder, p))
                             for p in os.listdir(folder)) / 1e6)
        cases.append(("folder", 0, "bServiceCat", inputs, records, sizes))

    rows = []
    for family, entry, column, inputs, records, sizes in cases:
        for i, scale in enumerate(scales):
            for name, command in commands(cli, entry, column, args.threads, inputs[i]):
                if wanted_commands and name not in wanted_commands:
                    continue
                mb = peak_mb(launcher, report, command)
                rows.append({"family": family, "entry": entry, "command": name, "scale": scale,
                             "records": records[i], "MB in": sizes[i], "peak MB": mb})
                print(f"  {family} x{scale:g} {name}: {mb:.1f} MB", file=sys.stderr, flush=True)

    # One line per family and command, one column per scale.
    print()
    lines = {}
    for r in rows:
        lines.setdefault((r["family"], r["command"]), {})[r["scale"]] = r["peak MB"]
    print("peak MB          " + "  ".join(f"x{s:g}".rjust(8) for s in scales))
    for (family, name), by_scale in lines.items():
        figures = "  ".join(f"{by_scale.get(s, float('nan')):8.1f}" for s in scales)
        print(f"{family:12} {name:10} {figures}")
    os.makedirs(os.path.dirname(os.path.abspath(args.csv)), exist_ok=True)
    with open(args.csv, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=["family", "entry", "command", "scale", "records",
                                               "MB in", "peak MB"])
        writer.writeheader()
        for r in rows:
            writer.writerow({k: (f"{v:.4g}" if isinstance(v, float) else v) for k, v in r.items()})
    print(f"\nCSV: {args.csv}")


if __name__ == "__main__":
    main()
