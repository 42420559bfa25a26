#!/usr/bin/env python3
"""Times tallyscope.dask.convert on LocalClusters of 1 and of N worker processes, each on a
folder of N x 10 generated files, and prints the speed-up of N workers over one.

The clusters are started before the clock starts; each figure is the best of --repeats runs
into an empty folder. Prints the machine's load (uptime) before and after, since other work on
the machine takes cores from the workers. Every part is flushed to disk (fsync) before it is
renamed into place, so on a disk the disk soon sets the pace; --dir /dev/shm (tmpfs) measures
the workers alone.
Usage: PYTHONPATH=build/python /usr/bin/python3 bench/dask_scaling.py [--build build]
       [--entry 0] [--records 50000] [--workers 1,2,4] [--format csv] [--repeats 3] [--dir /tmp]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def load():
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def best_time(client, folder, entry, format, work_dir, repeats):
    import tallyscope.dask

    times = []
    for _ in range(repeats):
        out_dir = tempfile.mkdtemp(dir=work_dir, prefix="parts-")
        start = time.perf_counter()
        summary = tallyscope.dask.convert(folder, entry, out_dir, format=format, client=client)
        times.append(time.perf_counter() - start)
        shutil.rmtree(out_dir)
    return min(times), summary.records


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--entry", type=int, default=0)
    parser.add_argument("--records", type=int, default=50000, help="records per file")
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--format", default="csv")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--dir", default="/tmp")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    from distributed import Client, LocalCluster

    counts = [int(n) for n in args.workers.split(",")]
    generator = os.path.join(args.build, "bin", "tallyscope-samples")
    work_dir = tempfile.mkdtemp(dir=args.dir, prefix="tallyscope-dask-scaling-")
    try:
        files = []
        for number in range(10 * max(counts)):
            path = os.path.join(work_dir, f"calls-{number:03d}.bill")
            subprocess.run([generator, "--type", str(args.entry), "--records", str(args.records),
                            "--seed", str(number + 1), "--file", path], check=True)
            files.append(path)
        size = os.path.getsize(files[0])
        print(f"entry {args.entry}, {args.format}: files of {args.records:,} records "
              f"({size / 1e6:.1f} MB), best of {args.repeats}")
        print(f"load before: {load()}")
        folders = {}
        for n in counts:
            folders[n] = os.path.join(work_dir, f"folder-{n}")
            os.mkdir(folders[n])
            for path in files[:10 * n]:
                os.link(path, os.path.join(folders[n], os.path.basename(path)))
        one_worker = {}
        with LocalCluster(n_workers=1, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address="127.0.0.1:0") as cluster, Client(cluster) as client:
            # Once unmeasured, so that every measured run reads the files from the page cache.
            best_time(client, folders[max(counts)], args.entry, args.format, work_dir, 1)
            for n in counts:
                one_worker[n] = best_time(client, folders[n], args.entry, args.format,
                                          work_dir, args.repeats)
        print(f"{'N':>3} {'files':>6} {'records':>10} {'1 worker s':>11} {'N workers s':>12} "
              f"{'rec/s':>11} {'speed-up':>9} {'/ N':>6}")
        for n in counts:
            with LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                              host="127.0.0.1", dashboard_address="127.0.0.1:0") as cluster, \
                    Client(cluster) as client:
                seconds, records = best_time(client, folders[n], args.entry, args.format,
                                             work_dir, args.repeats)
            alone = one_worker[n][0]
            speed_up = alone / seconds
            print(f"{n:>3} {10 * n:>6} {records:>10,} {alone:>11.2f} {seconds:>12.2f} "
                  f"{records / seconds:>11,.0f} {speed_up:>9.2f} {speed_up / n:>6.2f}")
        print(f"load after: {load()}")
    finally:
        shutil.rmtree(work_dir)


if __name__ == "__main__":
    main()
