"""Record files converted and read on a Dask cluster.

`convert` writes one part file per input file (large files in several record ranges) into a
folder, each through the converter's own writers, and keeps a manifest of the parts, so that a
re-run finds the parts already complete and writes only the rest. `read` gives the records as
a dask.dataframe, one partition per file or record range.

    import tallyscope.dask
    summary = tallyscope.dask.convert("/archive/2026-*/", 0, "/archive/jsonl")
    frame = tallyscope.dask.read("/archive/2026-12/", 0)
"""
import contextlib
import dataclasses
import datetime
import fcntl
import os
import time
import uuid

import tallyscope

from tallyscope._dask_inputs import input_files
from tallyscope._dask_manifest import MANIFEST_NAME, load_manifest, write_manifest
from tallyscope._dask_parts import (check_not_an_input_folder, manifest_of, plan_parts,
                                    planned_fields, refuse_other_options, remove_leftovers,
                                    still_complete)

__all__ = ["ConversionSummary", "convert", "read", "calls"]

FORMATS = {"jsonl": ".jsonl", "csv": ".csv", "sqlite": ".sqlite"}
# Loaded into a database rather than written as part files.
DATABASE_FORMATS = ("postgresql",)
DEFAULT_RECORDS_PER_PART = 1_000_000
# A task that fails is run again this many times; one whose worker dies is run again on another
# worker until the scheduler's distributed.scheduler.allowed-failures (3 by default) is reached.
TASK_RETRIES = 2
# The manifest is rewritten as parts complete, at most this often, and once at the end.
MANIFEST_INTERVAL_SECONDS = 1.0


@dataclasses.dataclass(frozen=True)
class ConversionSummary:
    parts: int  # part files the manifest lists; loading a database: the input files
    records: int  # records in all of them; loading a database: records loaded by this run
    skipped: int  # parts found complete and left as they were; files loaded before
    written: int  # parts written by this run; files loaded by this run
    manifest: str  # the manifest's path; loading a database: ""
    rejected: int = 0  # loading a database: files changed after loading, left alone
    messages: tuple = ()  # loading a database: one line per file, as tallyscope-cli ingest logs

    def __str__(self):
        if not self.manifest:
            return (f"{self.parts} files, {self.records} records: {self.written} loaded, "
                    f"{self.skipped} loaded before, {self.rejected} rejected")
        return (f"{self.parts} parts, {self.records} records: {self.written} written, "
                f"{self.skipped} already complete ({self.manifest})")


def _resolve_type(files, type, byte_order, today):
    """The entry index and byte order every task uses, chosen once here: "auto" detects the
    type of all the files together, as the converter does, never file by file on the workers."""
    if isinstance(type, int) and not isinstance(type, bool):
        if not 0 <= type < len(tallyscope.types()):
            raise ValueError(f"unknown record file type {type} (see tallyscope.types())")
        return type, byte_order or "network"
    # An entry text or part of one is matched as the module matches it, reading one file.
    chosen = files if type == "auto" else files[:1]
    reader = tallyscope._reader(chosen, type, None, byte_order, today, "utf-8", 0, 0)
    return reader.type, reader.byte_order


def _encoding(encoding):
    name = (encoding or "gbk").lower()
    return "utf-8" if name == "utf8" else name


def _byte_order(byte_order):
    if byte_order not in (None, "network", "host", "machine"):
        raise ValueError(f"byte_order takes 'network' or 'host', not {byte_order!r}")
    return "host" if byte_order == "machine" else byte_order


def _today_text(today, previous_options):
    """One date for the whole conversion. Without one given, a re-run continues with the date
    its first run took, so the parts of one conversion never mix two days' HK dates."""
    if today is not None:
        return today.isoformat()[:10] if isinstance(today, datetime.date) else str(today)
    if previous_options:
        return previous_options["today"]
    return datetime.date.today().isoformat()


@contextlib.contextmanager
def _cluster(client, workers):
    """The client to run on: the one given, one for a scheduler address or a cluster object, or
    a new LocalCluster on this machine (loopback only, one process per worker, closed
    afterwards)."""
    from distributed import Client, LocalCluster
    from distributed.deploy import Cluster

    if isinstance(client, Client):
        yield client
        return
    if isinstance(client, (str, Cluster)):
        with Client(client) as made:
            yield made
        return
    if client is not None:
        raise TypeError(f"client takes a distributed.Client, a Cluster or a scheduler address, "
                        f"not {client!r}")
    count = workers or len(os.sched_getaffinity(0))
    with LocalCluster(n_workers=count, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0") as cluster, Client(cluster) as made:
        yield made


@contextlib.contextmanager
def _only_writer(out_dir):
    folder = os.open(out_dir, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        try:
            fcntl.flock(folder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise RuntimeError(f"Another conversion is writing into {out_dir}") from None
        yield
    finally:
        os.close(folder)


def _count_part(path, type, byte_order):
    return tallyscope.count_records(path, type, byte_order=byte_order)


def _convert_part(part, type, out_dir, options):
    """Runs on a worker: writes one part file, atomically, and says what it wrote."""
    path = part["input"]
    size = os.stat(path).st_size
    if size != part["input_size"]:
        raise RuntimeError(f"{path} is {size} bytes on this worker but was "
                           f"{part['input_size']} bytes when listed: is the path shared, and "
                           f"is the file complete?")
    target = os.path.join(out_dir, part["part"])
    written = tallyscope.convert(path, type, target, format=options["format"],
                                 first_record=part["first_record"],
                                 record_count=part["record_count"],
                                 byte_order=options["byte_order"], today=options["today"],
                                 header=part["header"], encoding=options["encoding"])
    if written != part["record_count"]:
        os.unlink(target)
        raise RuntimeError(f"{path}: {written} records written where "
                           f"{part['record_count']} were listed")
    return {"records": written, "size": os.stat(target).st_size}


def _input_counts(client, files, type, byte_order, previous):
    """Records in each file: from the previous manifest where the file is unchanged, else
    counted on the cluster."""
    known = {}
    for item in (previous or {}).get("inputs", []):
        known[(item["input"], item["size"], item["mtime_ns"])] = item["records"]
    stats = [os.stat(path) for path in files]
    keys = [(path, info.st_size, info.st_mtime_ns) for path, info in zip(files, stats)]
    unknown = sorted({key for key in keys if key not in known})
    if unknown:
        futures = client.map(_count_part, [key[0] for key in unknown], type=type,
                             byte_order=byte_order, retries=TASK_RETRIES, pure=False)
        for key, count in zip(unknown, client.gather(futures)):
            known[key] = count
    return [{"input": key[0], "size": key[1], "mtime_ns": key[2], "records": known[key]}
            for key in keys]


def _load_file(path, dsn, type, byte_order, today, calls, reload_changed):
    """Runs on a worker: loads one file into the database, or finds it loaded already."""
    return tallyscope._core.ingest_file(path, dsn, type, byte_order, today, calls=calls,
                                        reload_changed=reload_changed)


def _load_database(files, type, dsn, client, workers, byte_order, today, calls,
                   reload_changed):
    """One task per file, each file's rows and its ledger row in one transaction of its own:
    the ledger tallyscope_files, keyed by the file's content, makes each file load once however
    many tasks, workers or runs take it (a task that finds the file loaded meanwhile skips it)."""
    from distributed import as_completed

    today_text = _today_text(today, None)
    type_index, byte_order = _resolve_type(files, type, byte_order, today_text) if files \
        else (type, byte_order or "network")
    outcomes = {}
    failures = []
    with _cluster(client, workers) as running:
        run = uuid.uuid4().hex[:8]
        future_of = {}
        for index, path in enumerate(files):
            future = running.submit(_load_file, path, dsn, type_index, byte_order, today_text,
                                    calls, reload_changed,
                                    key=f"tallyscope-load-{index:08d}-{run}",
                                    retries=TASK_RETRIES, pure=False)
            future_of[future] = index
        for future in as_completed(future_of):
            index = future_of[future]
            try:
                outcomes[index] = future.result()
            except Exception as error:  # the server went away, KilledWorker, CancelledError
                failures.append((files[index], error))
    failures += [(files[index], RuntimeError(outcome["message"]))
                 for index, outcome in sorted(outcomes.items()) if outcome["status"] == "failed"]
    if failures:
        path, error = min(failures, key=lambda failure: failure[0])
        raise RuntimeError(f"{len(failures)} of {len(files)} files failed; the first, {path}, "
                           f"with: {error}") from error
    ordered = [outcomes[index] for index in range(len(files))]

    def count(status):
        return sum(outcome["status"] == status for outcome in ordered)

    return ConversionSummary(
        parts=len(files),
        records=sum(outcome["records"] for outcome in ordered if outcome["status"] == "loaded"),
        skipped=count("skipped"), written=count("loaded"), manifest="",
        rejected=count("rejected"), messages=tuple(outcome["message"] for outcome in ordered))


def convert(paths_or_globs, type, out_dir=None, format="jsonl", client=None, byte_order=None,
            today=None, max_records_per_part=DEFAULT_RECORDS_PER_PART, workers=None,
            encoding=None, dsn=None, calls=False, reload_changed=False):
    """Converts record files into part files in `out_dir` on a Dask cluster.

    `paths_or_globs`: a path, folder or glob pattern, or a list of them, read in the order and
    under the names that tallyscope-cli decode gives them. One task per file, or per range of
    `max_records_per_part` records of a larger file, writes `out_dir`/part-NNNNNNNN.EXT through
    tallyscope.convert: JSON Lines, SQLite or CSV (GBK, as the converter writes it; only the first
    part has the title row, so the parts concatenated in name order are the converter's CSV).

    `out_dir`/manifest.json lists each part with its input file, record range, record count and
    size, and the options. A re-run leaves alone every part the manifest calls complete whose
    file is still there at its recorded size and whose input is unchanged, and writes the rest;
    a re-run with another type, format, byte order or date refuses (ValueError) rather than mix
    two conversions in one folder.

    `client`: a distributed.Client, a Cluster, a scheduler address ("tcp://host:8786"), or None
    for a LocalCluster of `workers` processes (default: one per processor) on this machine. On a
    cluster, the inputs and `out_dir` must be the same paths on every worker (a shared file
    system); give absolute paths. A task whose worker dies runs again on another.

    format="postgresql" loads the records into the PostgreSQL database `dsn` instead (a libpq
    connection URI, "postgresql://user@host/db?...", or "" for the PG* environment variables
    and ~/.pgpass on each worker), as `tallyscope-cli ingest --into DSN` loads them: one table
    per type, the ledger tallyscope_files, with `calls` also the typed calls table. There is no
    `out_dir` and no manifest: the ledger, written in each file's transaction, is the record, so
    a file is loaded exactly once, even by two tasks at once, a re-run, or a file seen under two
    names. One task per file (a file is one transaction; `max_records_per_part` does not
    apply). A file changed after it was loaded is counted as rejected and left alone unless
    `reload_changed`. The summary counts files: `written` loaded now (`records` their records),
    `skipped` loaded before; `messages` has each file's line.
    """
    if format in DATABASE_FORMATS:
        if out_dir is not None:
            raise ValueError(f"the {format} format loads into the database dsn, not out_dir")
        if dsn is None:
            raise ValueError(f"the {format} format needs dsn= (a connection URI, or '' for "
                             f"the PG* environment variables)")
        if encoding is not None:
            raise ValueError(f"the {format} format is always utf-8")
        return _load_database(input_files(paths_or_globs), type, dsn, client, workers,
                              _byte_order(byte_order), today, bool(calls), bool(reload_changed))
    if format not in FORMATS:
        raise ValueError(f"unknown format {format!r} (jsonl, sqlite, csv or postgresql)")
    if out_dir is None:
        raise ValueError(f"the {format} format needs out_dir, the folder of the part files")
    if dsn is not None or calls or reload_changed:
        raise ValueError("dsn, calls and reload_changed are for format='postgresql'")
    byte_order = _byte_order(byte_order)
    if encoding is not None and format != "csv":
        raise ValueError(f"the {format} format is always utf-8")
    if not isinstance(max_records_per_part, int) or max_records_per_part < 1:
        raise ValueError("max_records_per_part takes a whole number of at least 1")
    files = input_files(paths_or_globs)
    out_dir = os.path.abspath(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    check_not_an_input_folder(out_dir, files)
    with _only_writer(out_dir):
        previous = load_manifest(out_dir)
        previous_options = previous["options"] if previous else None
        today_text = _today_text(today, previous_options)
        type_index, byte_order = _resolve_type(files, type, byte_order, today_text) if files \
            else (type, byte_order)
        options = {
            "type": type_index,
            "byte_order": byte_order,
            "format": format,
            "encoding": _encoding(encoding) if format == "csv" else "utf-8",
            "today": today_text,
        }
        if previous_options:
            refuse_other_options(out_dir, previous_options, options)
        previous_parts = {part["part"]: part for part in (previous or {}).get("parts", [])}
        with _cluster(client, workers) as running:
            inputs = _input_counts(running, files, type_index, byte_order, previous)
            parts = plan_parts(inputs, FORMATS[format], max_records_per_part, format == "csv")
            skipped = 0
            for index, part in enumerate(parts):
                before = still_complete(part, previous_parts, out_dir)
                if before:
                    parts[index] = before
                    skipped += 1
            # Before the manifest stops listing them, so that no run leaves them behind.
            remove_leftovers(out_dir, parts, previous_parts)
            # A re-run that finds everything complete leaves the folder exactly as it was.
            manifest = manifest_of(options, inputs, parts)
            if manifest != previous:
                write_manifest(out_dir, manifest)
            failures = _run_parts(running, parts, type_index, out_dir, options, inputs)
        remove_leftovers(out_dir, parts, previous_parts)
    manifest = manifest_of(options, inputs, parts)
    if failures:
        part, error = min(failures, key=lambda failure: failure[0]["part"])
        raise RuntimeError(f"{len(failures)} of {len(parts)} parts failed; the first, "
                           f"{part['part']} ({part['input']}), with: {error}") from error
    return ConversionSummary(parts=len(parts), records=manifest["records"], skipped=skipped,
                             written=len(parts) - skipped,
                             manifest=os.path.join(out_dir, MANIFEST_NAME))


def _run_parts(client, parts, type, out_dir, options, inputs):
    """Runs a task for every part not yet complete, recording each in the manifest as it ends.
    Returns the (part, exception) of the parts that failed for good."""
    from distributed import as_completed

    part_of = {}
    run = uuid.uuid4().hex[:8]
    for part in parts:
        if not part["complete"]:
            future = client.submit(_convert_part, planned_fields(part), type, out_dir, options,
                                   key=f"tallyscope-convert-{part['part']}-{run}",
                                   retries=TASK_RETRIES, pure=False)
            part_of[future] = part
    failures = []
    last_write = time.monotonic()
    try:
        for future in as_completed(part_of):
            part = part_of[future]
            try:
                part.update(future.result(), complete=True)
            except Exception as error:  # the task's own error, KilledWorker or CancelledError
                failures.append((part, error))
            if time.monotonic() - last_write >= MANIFEST_INTERVAL_SECONDS:
                write_manifest(out_dir, manifest_of(options, inputs, parts))
                last_write = time.monotonic()
    finally:
        # Also when interrupted: the parts that completed are not written again.
        if part_of:
            write_manifest(out_dir, manifest_of(options, inputs, parts))
    return failures


class _ReadPart:
    """Reads one file or record range into a DataFrame, on a worker."""

    def __init__(self, type, columns, byte_order, today, encoding):
        self.arguments = (type, columns, byte_order, today, encoding)

    def __call__(self, piece):
        path, first, count = piece[:3]
        type, columns, byte_order, today, encoding = self.arguments
        return tallyscope.read(path, type, columns=columns, byte_order=byte_order, today=today,
                               encoding=encoding, first_record=first, record_count=count)

    def __dask_tokenize__(self):
        return self.arguments


def read(paths, type, columns=None, byte_order=None, today=None, encoding="utf-8",
         records_per_partition=DEFAULT_RECORDS_PER_PART):
    """The records of `paths` (paths, folders or glob patterns, as for `convert`) as a
    dask.dataframe with the columns of tallyscope.read: one string column per title, plus
    `_file` and `_record`.

    One partition per file, or per range of `records_per_partition` records of a larger file
    (counted here when the frame is made); None keeps every file whole without counting.
    """
    import dask.dataframe

    files = input_files(paths)
    if not files:
        raise ValueError(f"no record files in {paths!r}")
    today = _today_text(today, None)
    type, byte_order = _resolve_type(files, type, _byte_order(byte_order), today)
    pieces = []
    for path in files:
        info = os.stat(path)
        # The size and time make the partitions' names change when a file does.
        stamp = (info.st_size, info.st_mtime_ns)
        if records_per_partition is None:
            pieces.append((path, 0, None) + stamp)
            continue
        records = tallyscope.count_records(path, type, byte_order=byte_order)
        for first in range(0, max(records, 1), records_per_partition):
            pieces.append((path, first, min(records_per_partition, records - first)) + stamp)
    reader = _ReadPart(type, columns, byte_order, today, encoding)
    meta = reader((files[0], 0, 0))
    return dask.dataframe.from_map(reader, pieces, meta=meta, label="tallyscope-read",
                                   enforce_metadata=False)


class _CallsPart:
    """Reads the calls of one file into a DataFrame, on a worker."""

    def __init__(self, type, byte_order, today):
        self.arguments = (type, byte_order, today)

    def __call__(self, piece):
        type, byte_order, today = self.arguments
        frame = tallyscope.calls(piece[0], type, byte_order=byte_order, today=today,
                                 skipped="ignore")
        # One file's categories differ from the next's: the name is a string column here.
        frame["file"] = frame["file"].astype("string")
        return frame

    def __dask_tokenize__(self):
        return self.arguments


def calls(paths, type="auto", byte_order=None, today=None):
    """The calls of `paths` (paths, folders or glob patterns, as for `convert`) as a
    dask.dataframe with the columns and types of tallyscope.calls, one partition per file; each
    file is detected on its own with type "auto". `today` (default: today, fixed here for every
    partition) is the date times without a year are placed against.
    """
    import dask.dataframe

    files = input_files(paths)
    if not files:
        raise ValueError(f"no record files in {paths!r}")
    if today is None:
        today = datetime.date.today().isoformat()
    elif hasattr(today, "isoformat"):
        today = today.isoformat()[:10]
    if not isinstance(type, (str, int)):
        type = ",".join(str(t) for t in type)
    reader = _CallsPart(str(type), byte_order, str(today))
    pieces = []
    for path in files:
        info = os.stat(path)
        pieces.append((path, info.st_size, info.st_mtime_ns))
    meta = tallyscope._empty_calls_frame()
    meta["file"] = meta["file"].astype("string")
    return dask.dataframe.from_map(reader, pieces, meta=meta, label="tallyscope-calls",
                                   enforce_metadata=False)
