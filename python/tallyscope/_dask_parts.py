"""The part files of a Dask conversion: how the inputs are cut into parts, which parts of an
earlier run are still complete, and what is left over from other plans or dead workers."""
import contextlib
import os
import re

from tallyscope._dask_manifest import MANIFEST_NAME, MANIFEST_VERSION

_PART_NAME = re.compile(r"part-\d{8,}\.(jsonl|csv|sqlite)")
# A part's unfinished file, left when its worker died while writing it (SQLite's journal too).
_PART_TEMPORARY = re.compile(r"\.part-\d{8,}\.(jsonl|csv|sqlite)\.tallyscope-[A-Za-z0-9]{6}"
                             r"(-journal|-wal)?")


def plan_parts(inputs, extension, records_per_part, with_header):
    """The parts, in input order: each file in ranges of at most `records_per_part` records,
    one (empty) part for a file without records, so that every input is accounted for."""
    parts = []
    for item in inputs:
        first = 0
        while True:
            count = min(records_per_part, item["records"] - first)
            parts.append({
                "part": f"part-{len(parts):08d}{extension}",
                "input": item["input"],
                "input_size": item["size"],
                "input_mtime_ns": item["mtime_ns"],
                "first_record": first,
                "record_count": count,
                "header": with_header and not parts,
                "complete": False,
            })
            first += count
            if first >= item["records"]:
                break
    return parts


def planned_fields(part):
    return {key: value for key, value in part.items() if key not in ("complete", "size", "records")}


def still_complete(part, previous_parts, out_dir):
    before = previous_parts.get(part["part"])
    if not before or not before.get("complete") or planned_fields(before) != planned_fields(part):
        return None
    try:
        size = os.stat(os.path.join(out_dir, part["part"])).st_size
    except FileNotFoundError:
        return None
    return before if size == before["size"] else None


def remove_leftovers(out_dir, parts, previous_parts):
    """Removes part files of an earlier plan that this one has no use for, and the unfinished
    part files of workers that died while writing."""
    planned = {part["part"] for part in parts}
    for name in os.listdir(out_dir):
        stale = name in previous_parts and name not in planned and _PART_NAME.fullmatch(name)
        if stale or _PART_TEMPORARY.fullmatch(name):
            with contextlib.suppress(FileNotFoundError):
                os.unlink(os.path.join(out_dir, name))


def manifest_of(options, inputs, parts):
    return {
        "version": MANIFEST_VERSION,
        "options": options,
        "inputs": [dict(item) for item in inputs],
        "parts": [dict(part) for part in parts],
        "records": sum(part.get("records", 0) for part in parts),
        "complete": all(part["complete"] for part in parts),
    }


def refuse_other_options(out_dir, previous_options, options):
    differences = [f"{key} {options[key]!r}, not {previous_options.get(key)!r}"
                   for key in options if previous_options.get(key) != options[key]]
    if differences:
        raise ValueError(f"{out_dir} holds the parts of a conversion with other options "
                         f"({'; '.join(differences)}): convert into another folder, or delete "
                         f"its {MANIFEST_NAME} and part files to start again")


def check_not_an_input_folder(out_dir, files):
    for folder in {os.path.dirname(path) or "." for path in files}:
        if os.path.samefile(folder, out_dir):
            raise ValueError(f"{out_dir} holds input files: its part files would be read as "
                             f"records by the next run; convert into another folder")
