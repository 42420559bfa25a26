#!/usr/bin/python3
"""Times tallyscope.read against the converter on one thread, and the peak memory of
iter_batches against read, on one generated record file per type. "str made / record" is how
many distinct str objects read makes per record (the rest are shared repeats); numpy's own
conversion of texts to str objects is timed as the yardstick of that cost.

The converter's figure is `tallyscope-cli decode --threads 1 -q FILE > /dev/null` (CSV, GBK);
read's is the whole call, DataFrame included (not its freeing). The converter and read run in turn, --runs pairs
(after one unmeasured pair), and each figure is the median: of the records/s, and of the ratio
pair by pair, which holds still while the load of a shared machine drifts. The peak memory of
each Python call is measured in a process of its own (VmHWM), the interpreter and pandas
included: of iter_batches for the file and for one four times as large, of read for the file.
A second table times read(typed=True) (integers, date-times and codes without a str per cell)
the same way and sets its peak memory beside the DataFrame's own size (pandas'
memory_usage(deep=True)). The load average is printed with each table.

Usage: bench/python_read.py [--build DIR] [--records N] [--types 0,13] [--runs R]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

# Run in a child interpreter: prints the rows and the peak RSS in KiB after one call.
MEMORY_PROBE = r"""
import sys
import tallyscope
path, type_index, how = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if how in ("read", "typed"):
    rows = len(tallyscope.read(path, type_index, typed=how == "typed"))
else:
    rows = sum(len(b) for b in tallyscope.iter_batches(path, type_index, rows=100_000))
# VmHWM, not ru_maxrss: the latter keeps the peak of the process before exec.
peak = [line.split()[1] for line in open("/proc/self/status") if line.startswith("VmHWM:")][0]
print(rows, peak)
"""


def generate(build, type_index, records, path):
    if os.path.exists(path) and os.path.exists(path + ".records") and \
            open(path + ".records").read() == str(records):
        return
    subprocess.run([os.path.join(build, "bin", "tallyscope-samples"), "--type", str(type_index),
                    "--records", str(records), "--file", path, "--seed", "1"], check=True,
                   stdout=subprocess.DEVNULL)
    with open(path + ".records", "w") as f:
        f.write(str(records))


def timed(work):
    """Seconds of work(); what it returns is freed after the clock stops (a caller keeps a
    frame it reads, and freeing a large one takes a good part of the time of making it)."""
    start = time.perf_counter()
    result = work()
    seconds = time.perf_counter() - start
    del result
    return seconds


def paired(runs, first, second):
    """Runs first and second in turn: the median seconds of each, and the median of
    first's seconds / second's pair by pair."""
    timed(first)
    timed(second)
    pairs = [(timed(first), timed(second)) for _ in range(runs)]
    return (statistics.median(a for a, _ in pairs), statistics.median(b for _, b in pairs),
            statistics.median(a / b for a, b in pairs))


def load_average():
    return "load average %.1f, %.1f, %.1f" % os.getloadavg()


def converter_run(cli, type_index, path):
    def run():
        with open(os.devnull, "wb") as null:
            subprocess.run([cli, "decode", "-t", str(type_index), "--threads", "1", "-q", path],
                           stdout=null, check=True)
    return run


def peak_memory(build, path, type_index, how):
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    out = subprocess.run([PYTHON, "-c", MEMORY_PROBE, path, str(type_index), how], env=env,
                         check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    return int(out[0]), int(out[1]) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--records", type=int, default=200_000)
    parser.add_argument("--types", default="0,13,12,8")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import tallyscope

    data = os.path.join(args.build, "bench-data")
    os.makedirs(data, exist_ok=True)
    cli = os.path.join(args.build, "bin", "tallyscope-cli")
    print(load_average())
    print("| type | records | columns | str made / record | converter 1T rec/s | read rec/s | "
          "read / converter | iter_batches peak MB (1x, 4x) | read peak MB (1x) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for type_index in [int(t) for t in args.types.split(",")]:
        path = os.path.join(data, "python-%d.bill" % type_index)
        large = os.path.join(data, "python-%d-x4.bill" % type_index)
        generate(args.build, type_index, args.records, path)
        generate(args.build, type_index, args.records * 4, large)
        records = tallyscope.count_records(path, type_index)
        converter, reading, ratio = paired(args.runs, converter_run(cli, type_index, path),
                                           lambda: tallyscope.read(path, type_index))
        sample = tallyscope.read(path, type_index, record_count=50_000)
        cells = sample.drop(columns=["_file", "_record"])
        made = len({id(v) for column in cells for v in cells[column]}) / len(sample)
        batches = [peak_memory(args.build, p, type_index, "batches")[1] for p in (path, large)]
        whole = peak_memory(args.build, path, type_index, "read")[1]
        print("| %d | %d | %d | %.1f | %.0f | %.0f | %.2f | %.0f, %.0f | %.0f |" % (
            type_index, records, cells.shape[1], made, records / converter, records / reading,
            ratio, batches[0], batches[1], whole))
    print("\n" + load_average())
    print("| type | converter 1T rec/s | typed read rec/s | typed / converter | typed / text read | "
          "typed read peak MB | typed frame MB | peak / frame |")
    print("|---|---|---|---|---|---|---|---|")
    for type_index in [int(t) for t in args.types.split(",")]:
        path = os.path.join(data, "python-%d.bill" % type_index)
        records = tallyscope.count_records(path, type_index)
        converter, typed, ratio = paired(
            args.runs, converter_run(cli, type_index, path),
            lambda: tallyscope.read(path, type_index, typed=True))
        _, _, text_ratio = paired(args.runs, lambda: tallyscope.read(path, type_index),
                                  lambda: tallyscope.read(path, type_index, typed=True))
        frame = tallyscope.read(path, type_index, typed=True).memory_usage(deep=True).sum() / 2**20
        peak = peak_memory(args.build, path, type_index, "typed")[1]
        print("| %d | %.0f | %.0f | %.2f | %.2f | %.0f | %.0f | %.2f |" % (
            type_index, records / converter, records / typed, ratio, text_ratio, peak, frame,
            peak / frame))
    # What making str objects costs on this machine at all: numpy's own conversion.
    import numpy as np
    texts = (np.arange(1_000_000) + 10**13).astype("U14")
    seconds = min(timed(lambda: texts.astype(object)) for _ in range(args.runs))
    print("\nnumpy makes %.1f M str/s (astype(object) of 14-character texts)" % (1e-6 * len(texts)
                                                                            / seconds))


if __name__ == "__main__":
    main()
