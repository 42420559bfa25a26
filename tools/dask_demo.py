#!/usr/bin/env python3
"""./run dask-demo: converts every bundled sample folder to JSON Lines parts on a LocalCluster of
four worker processes and prints what each manifest lists. Run it again and every part is found
complete and skipped.
Usage: PYTHONPATH=build/python /usr/bin/python3 tools/dask_demo.py SAMPLES_DIR OUT_DIR
"""
import json
import os
import sys

import tallyscope.dask
from distributed import Client, LocalCluster


def main():
    samples, out_root = sys.argv[1:3]
    folders = sorted((name for name in os.listdir(samples)
                      if os.path.isdir(os.path.join(samples, name))),
                     key=lambda name: int(name.split("-", 1)[0]))
    print(f"Starting a LocalCluster of 4 worker processes on 127.0.0.1; converting "
          f"{len(folders)} sample folders of {samples}/ to JSON Lines parts in {out_root}/:")
    totals = [0, 0, 0]
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0") as cluster, Client(cluster) as client:
        for name in folders:
            entry = int(name.split("-", 1)[0])
            summary = tallyscope.dask.convert(os.path.join(samples, name), entry,
                                              os.path.join(out_root, name), client=client,
                                              max_records_per_part=30)
            with open(summary.manifest, encoding="utf-8") as file:
                manifest = json.load(file)
            ranges = ", ".join(f"{os.path.basename(part['input'])} "
                               f"{part['first_record']}+{part['record_count']}"
                               for part in manifest["parts"])
            print(f"  {name:<32} {summary.parts:>2} parts {summary.records:>4} records "
                  f"{summary.written:>2} written {summary.skipped:>2} skipped  ({ranges})")
            totals = [totals[0] + summary.parts, totals[1] + summary.records,
                      totals[2] + summary.skipped]
    print(f"Done: {totals[0]} parts of {totals[1]} records in {out_root}/, {totals[2]} of "
          f"them already complete from an earlier run; each folder's manifest.json lists its "
          f"parts.")


if __name__ == "__main__":
    main()
