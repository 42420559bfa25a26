"""Call-detail-record files of the Tallyscope types, read into pandas.

    import tallyscope
    tallyscope.types()                       # [(0, 'HALVEX CX1 V2.0.0.4 SC'), ...]
    frame = tallyscope.read("calls.bill", 0)
    for batch in tallyscope.iter_batches("archive/", "auto", rows=100_000):
        ...

Every cell is a str holding the converter's text (leading zeros kept), converted from GBK as
``tallyscope-cli decode --encoding utf-8`` converts it; two more columns say where each record
came from: ``_file`` (the path it was read by) and ``_record`` (1 for a file's first record).
The decoding runs in the core library with the GIL released. ``_file`` is the path as given
(for a folder, the folder joined with the file's name), as os.fsdecode gives it.

``tallyscope.dask`` (imported on its own) runs conversions and reads on a Dask cluster.
"""

import operator
import os

from . import _core

__all__ = ["types", "read", "iter_batches", "detect", "count_records", "convert", "report",
           "calls"]

_DEFAULT_BATCH_ROWS = 100_000


def types():
    """Every record file type as a list of (index, entry text)."""
    return _core.types()


def _path(path):
    """The path's bytes; a NUL byte, which would end the path early, is refused as open() does."""
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte in path %r" % (path,))
    return encoded


def _paths(path_or_paths):
    if isinstance(path_or_paths, (str, bytes, os.PathLike)):
        path_or_paths = [path_or_paths]
    paths = [_path(p) for p in path_or_paths]
    if not paths:
        raise ValueError("no path given")
    return paths


_MAX_RECORD_NUMBER = 2**63 - 1  # what the core's counts hold


def _record_number(value, name):
    """first_record or record_count as the core takes it: None stays None (record_count)."""
    if value is None:
        return None
    number = int(value)
    if number < 0:
        raise ValueError("%s must not be negative" % name)
    if number > _MAX_RECORD_NUMBER:
        raise ValueError("%s takes a number up to 2**63 - 1, not %d" % (name, number))
    return number


def _type(type):
    if isinstance(type, str):
        return type
    try:
        if isinstance(type, bool):
            raise TypeError
        return str(operator.index(type))  # int, numpy integers
    except TypeError:
        raise TypeError("type takes an index, an entry text or 'auto', not %r" % (type,)) from None


def _today(today):
    if today is None:
        return None
    if hasattr(today, "isoformat"):  # datetime.date or datetime.datetime
        today = today.isoformat()[:10]
    return str(today)


def _columns(columns):
    if columns is None:
        return None
    if isinstance(columns, str):
        columns = [columns]
    return [str(c) for c in columns]


def _reader(path_or_paths, type, columns, byte_order, today, encoding, first_record,
            record_count, typed=False):
    return _core.TableReader(_paths(path_or_paths), _type(type), byte_order, _today(today),
                             _columns(columns), str(encoding).lower(),
                             _record_number(first_record, "first_record"),
                             _record_number(record_count, "record_count"), bool(typed))


def _typed_frame(names, cells, records, typed):
    """A DataFrame of a typed read: Int64, datetime64[ns] and fixed-width bytes columns over the
    arrays the core filled, the text columns over rows of its object array, none of them
    copied."""
    import pandas as pd

    columns = list(names) + ["_file", "_record"]
    rows = cells.shape[1]
    text_at = [i for i, column in enumerate(typed) if column is None] + [len(names)]
    try:
        from pandas.core.internals import BlockManager
        from pandas.core.internals.api import make_block

        blocks = [make_block(cells, placement=text_at),
                  make_block(records.reshape(1, rows), placement=[len(names) + 1])]
        for i, column in enumerate(typed):
            if column is None:
                continue
            if column[0] == "int":
                blocks.append(make_block(pd.arrays.IntegerArray(column[1], column[2]),
                                         placement=[i], ndim=2))
            elif column[0] == "time":
                blocks.append(make_block(column[1].view("datetime64[ns]").reshape(1, rows),
                                         placement=[i]))
            else:
                blocks.append(make_block(column[1].reshape(1, rows), placement=[i]))
        manager = BlockManager(blocks, [pd.Index(columns, dtype=object), pd.RangeIndex(rows)])
        return pd.DataFrame(manager)
    except (ImportError, TypeError, ValueError, AttributeError, AssertionError):
        data = {}
        for i, column in enumerate(typed):
            if column is None:
                data[names[i]] = cells[text_at.index(i)]
            elif column[0] == "int":
                data[names[i]] = pd.arrays.IntegerArray(column[1], column[2])
            elif column[0] == "time":
                data[names[i]] = column[1].view("datetime64[ns]")
            else:
                data[names[i]] = column[1]
        data["_file"] = cells[-1]
        data["_record"] = records
        return pd.DataFrame(data, columns=columns, copy=False)


def _next_frame(reader, rows):
    batch = reader.next(rows)
    if len(batch) == 3:
        return _typed_frame(reader.names, *batch)
    return _frame(reader.names, *batch)


def _frame(names, cells, records):
    """A DataFrame over the arrays the core made, without copying them."""
    import pandas as pd

    columns = list(names) + ["_file", "_record"]
    rows = cells.shape[1]
    try:
        # The object array becomes one block as it stands: no copy, and no inference that could
        # turn a column of dates or numbers into anything but the strings it holds.
        from pandas.core.internals import BlockManager
        from pandas.core.internals.api import make_block

        blocks = [make_block(cells, placement=range(len(names) + 1)),
                  make_block(records.reshape(1, rows), placement=[len(names) + 1])]
        manager = BlockManager(blocks, [pd.Index(columns, dtype=object), pd.RangeIndex(rows)])
        return pd.DataFrame(manager)
    except (ImportError, TypeError, ValueError, AttributeError):
        data = {name: cells[i] for i, name in enumerate(columns[:-1])}
        data["_record"] = records
        return pd.DataFrame(data, columns=columns, copy=False)


def read(path_or_paths, type, columns=None, byte_order=None, today=None, encoding="utf-8",
         first_record=0, record_count=None, typed=False):
    """The records of one or more files or folders as a pandas.DataFrame.

    path_or_paths: a file, a folder (its regular files in name order, as the converter reads
        folders) or a list of them, read in order as one table.
    type: an entry index (see types()), an entry text (any case, or a unique part of it), or
        "auto": the type detect() finds, when it is clear for every file.
    columns: the column names wanted, in that order (default: every column). The names are the
        titles, made unique as the JSON Lines export makes them ("reserved", "reserved_2").
        ``_file`` and ``_record`` always follow.
    byte_order: "network" or "host" ("machine" also works): how fields in switch order are read.
        None: network, or with type="auto" the order detection finds.
    today: the date (YYYY-MM-DD or a datetime.date) HK dates are placed against; default today.
    encoding: "utf-8" gives str cells, converted from GBK as the converter's --encoding utf-8
        does (bytes that form no GBK character become U+FFFD); "gbk" gives bytes cells, the bytes
        exactly as the converter's default CSV writes them.
    first_record, record_count: only the records first_record to first_record + record_count - 1,
        counted from 0 over the whole input in file order (default: all).
    typed: False (the default) gives every cell as the converter's text. True gives the columns
        that every layout of the type decodes as decimal numbers as pandas' nullable Int64 (<NA>
        where a record leaves the field out), its dates and date-times as datetime64[ns] (NaT
        where unset), and its codes (digit strings, hex, addresses, bits) as numpy fixed-width
        bytes ("S" and the widest text the field can give; b"" where empty): the same ASCII
        text without a Python object per cell, compared with bytes (== b"0755") or turned into
        str by .str.decode("ascii"). Other text stays str. Several times faster, and smaller.

    Raises ValueError for a wrong argument and OSError ("Cannot open file PATH", ...) for an
    input that cannot be read.
    """
    reader = _reader(path_or_paths, type, columns, byte_order, today, encoding, first_record,
                     record_count, typed)
    return _next_frame(reader, reader.rows_left)


def iter_batches(path_or_paths, type, columns=None, byte_order=None, today=None,
                 encoding="utf-8", first_record=0, record_count=None, rows=_DEFAULT_BATCH_ROWS,
                 typed=False):
    """The records read() gives, as DataFrames of at most `rows` rows each, in order.

    Only one batch is decoded at a time, so memory stays bounded however large the files are.
    Each batch has a RangeIndex of its own (from 0); concatenate with ignore_index=True to get
    read()'s frame. The inputs are opened (and the arguments checked) by the call itself, so its
    errors are raised there; no batch is given for an input without records.
    """
    rows = int(rows)
    if rows < 1:
        raise ValueError("rows must be at least 1")
    reader = _reader(path_or_paths, type, columns, byte_order, today, encoding, first_record,
                     record_count, typed)

    def batches():
        while reader.rows_left > 0:
            yield _next_frame(reader, rows)

    return batches()


def detect(path, today=None):
    """Which record file type the file at `path` is, as `tallyscope-cli detect --json` ranks it.

    A list of candidates, best first, each a dict: "type" (the first entry index), "text" (its
    entry text), "entries" (every entry with that layout and framing), "byte_order" ("network",
    "host", or None when the layout's fields do not follow it), "byte_order_undecided" (True
    when the sample scores both orders alike: the candidate is then listed in both), "score" (0 to 100), "plausible" (score of 50 or more) and "reasons". Only a sample of the
    file is read. Empty when the file is too short for a record of any type.
    """
    return _core.detect(_path(path), _today(today))


def count_records(path_or_paths, type, byte_order=None):
    """How many records the inputs hold as that type, from the framing alone (no decoding)."""
    return _core.count_records(_paths(path_or_paths), _type(type), byte_order)


def convert(path_or_paths, type, out_path, format="jsonl", first_record=0, record_count=None,
            byte_order=None, today=None, header=True, encoding=None):
    """Writes the records to out_path through the converter's own writers; returns their number.

    format: "jsonl", "sqlite", "csv" (also "txt", "xls"), "xml", "html" or "xlsx". The bytes are
    those of ``tallyscope-cli decode --format FORMAT`` with the same options; CSV, XML and HTML
    are GBK unless encoding="utf-8" (the converter's --encoding), the others always UTF-8.
    header=False leaves out CSV's title line, so that CSV parts can be concatenated.
    first_record, record_count: a range of records as read() takes it.
    out_path is written to a hidden temporary file beside it and renamed over it only once
    complete, so it is either the old file or the whole new one.
    """
    return _core.convert(_paths(path_or_paths), _type(type), _path(out_path), str(format),
                         _record_number(first_record, "first_record"),
                         _record_number(record_count, "record_count"), byte_order, _today(today),
                         bool(header), encoding)


# The report's columns that hold counts, and those that hold times.
_REPORT_COUNTS = ("attempts", "answered", "peak_calls", "consistent_busy_hour", "circuits",
                  "cause_1_count", "cause_2_count", "cause_3_count")
_REPORT_TIMES = ("bucket", "peak_at", "busy_hour")


def _report_time(value, name):
    if value is None:
        return None
    if hasattr(value, "isoformat"):  # datetime.date, datetime.datetime, pandas.Timestamp
        value = value.isoformat()
    text = str(value)
    return text[:19]


def report(path_or_paths, by=None, every=None, type="auto", start=None, end=None, gos=None,
           where=None, today=None):
    """The traffic report as a DataFrame, as ``tallyscope-cli report --format csv`` gives it.

    One row for all calls (its first key column "(all)"), one per group of ``by`` ("trunk_out",
    "trunk_out,cause", "called:4", "entry", "file"), and with ``every`` ("15m", "1h", "1d") one
    per group and bucket (the column ``bucket``: empty for a group's totals). ``start`` and
    ``end`` limit the calls to those starting in [start, end) (a date, a datetime or
    "2025-03-01T10:00"); ``gos`` (0.01 for 1%) adds the Erlang B circuits of the busy hour;
    ``where`` is a condition or a list of them, as "@duration>0". Figures are float64 (NaN where
    there is none, such as the ACD of no answered call), counts Int64, times datetime64.
    """
    import pandas as pd

    if isinstance(where, str):
        where = [where]
    columns, rows = _core.report(_paths(path_or_paths), _type(type), by, every,
                                 _report_time(start, "start"), _report_time(end, "end"),
                                 None if gos is None else float(gos), list(where or []),
                                 _today(today))
    frame = pd.DataFrame(rows, columns=columns)
    for name in columns:
        if name in _REPORT_TIMES:
            frame[name] = pd.to_datetime(frame[name], format="%Y-%m-%dT%H:%M:%S")
        elif name in _REPORT_COUNTS or name.startswith("calls_"):
            frame[name] = frame[name].astype("Int64")
        elif frame[name].map(lambda v: v is None or isinstance(v, float)).all():
            frame[name] = frame[name].astype("float64")
    return frame


CALL_COLUMNS = ("file", "record", "entry", "start", "end", "duration", "answered", "calling",
                "called", "dialled", "connected", "trunk_in", "trunk_out", "cause", "fee",
                "sequence", "call_id", "problems")
_CALL_TEXTS = ("calling", "called", "dialled", "connected", "trunk_in", "trunk_out", "cause",
               "sequence", "call_id", "problems")


def _byte_order(byte_order):
    if byte_order is None:
        return None
    if byte_order not in ("network", "machine"):
        raise ValueError("byte_order takes 'network' or 'machine', not %r" % (byte_order,))
    return byte_order


def _calls_frame(columns):
    import numpy as np
    import pandas as pd

    names = columns["file_names"]
    frame = pd.DataFrame({
        "file": pd.Categorical.from_codes(columns["file"].astype(np.int64), categories=names)
        if len(names) == len(set(names)) else [names[i] for i in columns["file"]],
        "record": columns["record"],
        "entry": columns["entry"],
        "start": columns["start"].view("datetime64[ns]"),
        "end": columns["end"].view("datetime64[ns]"),
        "duration": columns["duration"],
        "answered": pd.arrays.BooleanArray(columns["answered"].astype(bool),
                                           columns["answered_missing"].astype(bool)),
        "fee": columns["fee"],
    })
    for name in _CALL_TEXTS:
        frame[name] = pd.array(columns[name], dtype="string")
    return frame[list(CALL_COLUMNS)]


def _empty_calls_frame():
    """A frame of no calls with the columns and types of calls()."""
    import numpy as np

    columns = {"file": np.zeros(0, np.uint32), "file_names": [], "skipped": []}
    for name in ("record", "entry", "start", "end"):
        columns[name] = np.zeros(0, np.int64)
    for name in ("duration", "fee"):
        columns[name] = np.zeros(0, np.float64)
    for name in ("answered", "answered_missing"):
        columns[name] = np.zeros(0, np.uint8)
    for name in _CALL_TEXTS:
        columns[name] = []
    return _calls_frame(columns)


def calls(path_or_paths, type="auto", byte_order=None, today=None, skipped="warn"):
    """The calls of record files as a DataFrame, one row per record, the same columns whatever
    the type, as ``tallyscope-cli calls`` writes them: ``start`` and ``end`` datetime64 (the
    exchange's clock, no zone), ``duration`` and ``fee`` float64 (NaN where the type has no such
    field), ``answered`` boolean, the numbers and codes strings (<NA> where empty), ``problems``
    the values that did not convert.

    ``type`` is "auto" (each file detected on its own), a type, or a list "0,8,13" that auto
    chooses among. A file of no clear type is left out; ``skipped`` says what then happens:
    "warn" (a warning naming the files), "raise" (ValueError) or "ignore".
    """
    if skipped not in ("warn", "raise", "ignore"):
        raise ValueError("skipped takes 'warn', 'raise' or 'ignore', not %r" % (skipped,))
    if not isinstance(type, str) and not isinstance(type, int):
        type = ",".join(_type(t) for t in type)
    columns = _core.calls(_paths(path_or_paths), _type(type), _byte_order(byte_order),
                          _today(today))
    if columns["skipped"] and skipped != "ignore":
        message = "%d of %d files skipped: no clear type: %s" % (
            len(columns["skipped"]), len(columns["file_names"]),
            "; ".join("%s (%s)" % item for item in columns["skipped"]))
        if skipped == "raise":
            raise ValueError(message)
        import warnings

        warnings.warn(message, UserWarning, stacklevel=2)
    return _calls_frame(columns)
