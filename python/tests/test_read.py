"""tallyscope.read and iter_batches against the converter's own output."""

import collections
import csv
import io
import json
import os
import re
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import tallyscope

TODAY = "2026-12-22"  # HK dates depend on today
# Fixed-size binary (0, 6 with its dates, 21), MID with its free text (12), text (15, 16),
# blocks (8, 19) and the 02ISDN blocks whose decoder fills more columns than the grid has (17).
TYPES = [0, 6, 12, 15, 16, 8, 17, 19, 21]


def converter_rows(run_cli, type_index, path, *options):
    """The converter's UTF-8 CSV as a list of rows, the titles first."""
    text = run_cli("decode", "-q", "-t", type_index, "--encoding", "utf-8", "--today", TODAY,
                   *options, path).decode("utf-8")
    return list(csv.reader(io.StringIO(text, newline="")))


def cell_rows(frame):
    return frame.drop(columns=["_file", "_record"]).values.tolist()


@pytest.mark.parametrize("type_index", TYPES)
def test_read_equals_the_converters_csv_cell_by_cell(run_cli, sample_folder, type_index):
    folder = sample_folder(type_index)
    frame = tallyscope.read(str(folder), type_index, today=TODAY)
    rows = converter_rows(run_cli, type_index, folder)
    assert len(frame) == len(rows) - 1 > 0
    assert cell_rows(frame) == rows[1:]
    assert all(dtype == object for dtype in frame.dtypes.iloc[:-1])
    assert frame.index.equals(pd.RangeIndex(len(rows) - 1))


@pytest.mark.parametrize("type_index", [0, 6, 12])
def test_names_files_and_record_numbers_are_those_of_json_lines(run_cli, sample_folder,
                                                                type_index):
    folder = sample_folder(type_index)
    lines = run_cli("decode", "-q", "-t", type_index, "-f", "jsonl", "--today", TODAY,
                    folder).decode("utf-8").splitlines()
    objects = [json.loads(line) for line in lines]
    frame = tallyscope.read(folder, type_index, today=TODAY)
    assert list(frame.columns) == list(objects[0].keys())
    assert frame["_file"].tolist() == [o["_file"] for o in objects]
    assert frame["_record"].tolist() == [o["_record"] for o in objects]
    assert frame["_record"].dtype == "int64"
    assert frame.iloc[5].tolist() == list(objects[5].values())


def test_gbk_text_is_converted_as_the_converter_converts_it(run_cli, sample_folder, tmp_path):
    # GBK characters, bytes that form none (0x80, 0xFF, a lone lead byte) and a comma, written
    # over text fields of an AMA text record.
    data = bytearray(sorted(sample_folder(15).iterdir())[0].read_bytes())
    for offset in range(0, 96, 12):
        data[offset:offset + 8] = b"\xd6\xd0\xce\xc4\x80\xff\x81,"
    path = tmp_path / "gbk.txt"
    path.write_bytes(bytes(data))
    frame = tallyscope.read(path, 15)
    assert "中" in frame.iloc[0, 0] and "\ufffd" in "".join(frame.iloc[0, :-2])
    assert cell_rows(frame) == converter_rows(run_cli, 15, path)[1:]
    raw = tallyscope.read(path, 15, encoding="gbk")
    assert raw.iloc[0, 0] == b"\xd6\xd0"
    assert [[cell.decode("gbk", "replace") for cell in row] for row in cell_rows(raw)][1:] == \
        cell_rows(frame)[1:]


def test_repeated_values_are_shared_objects_with_their_references(sample_folder, tmp_path):
    record_file = sorted(sample_folder(1).iterdir())[0]
    big = tmp_path / "big.bill"
    big.write_bytes(record_file.read_bytes() * 800)
    for frame in [tallyscope.read(big, 1),
                  pd.concat(tallyscope.iter_batches(big, 1, rows=5000), ignore_index=True)]:
        column = frame["bRecType"].tolist()
        uses = collections.Counter(map(id, column))
        objects = {id(v): v for v in column}
        assert len(objects) < 100 < len(column)
        for key, value in objects.items():
            # Each use is held by the frame and by the list; the dict and getrefcount's argument.
            assert sys.getrefcount(value) >= 2 * uses[key] + 2
        del column, objects, value, frame


def test_leading_zeros_and_long_numbers_stay_text(sample_folder):
    frame = tallyscope.read(sample_folder(0), 0)
    numbers = frame["sdnOpNo"]
    assert any(n.startswith("0") for n in numbers)
    assert all(isinstance(n, str) for n in numbers)


@pytest.mark.parametrize("type_index,rows", [(0, 7), (8, 1), (15, 1000)])
def test_iter_batches_concatenated_equals_read(sample_folder, type_index, rows):
    folder = sample_folder(type_index)
    whole = tallyscope.read(folder, type_index, today=TODAY)
    batches = list(tallyscope.iter_batches(folder, type_index, today=TODAY, rows=rows))
    assert all(len(b) <= rows for b in batches)
    assert len(batches) == -(-len(whole) // rows)
    pd.testing.assert_frame_equal(pd.concat(batches, ignore_index=True), whole)


def test_columns_are_chosen_in_the_order_given(run_cli, sample_folder):
    folder = sample_folder(0)
    frame = tallyscope.read(folder, 0, columns=["sdnOpNo", "wSSID", "dwBillID"])
    assert list(frame.columns) == ["sdnOpNo", "wSSID", "dwBillID", "_file", "_record"]
    rows = converter_rows(run_cli, 0, folder, "--columns", "sdnOpNo,wSSID,dwBillID")
    assert cell_rows(frame) == rows[1:]


def test_a_range_of_records_across_files(sample_folder):
    folder = sample_folder(0)
    whole = tallyscope.read(folder, 0)
    assert whole["_file"].nunique() > 1
    first_file = (whole["_file"] == whole["_file"][0]).sum()
    cases = [(first_file - 3, 10), (0, 1), (5, None), (len(whole) - 2, 100), (len(whole), 5),
             (len(whole) + 9, None), (4, 0)]
    for first, count in cases:
        part = tallyscope.read(folder, 0, first_record=first, record_count=count)
        end = len(whole) if count is None else first + count
        expected = whole.iloc[first:end].reset_index(drop=True)
        pd.testing.assert_frame_equal(part, expected, check_index_type=False)
        batches = list(tallyscope.iter_batches(folder, 0, first_record=first, record_count=count,
                                               rows=4))
        assert sum(len(b) for b in batches) == len(expected)


def test_gbk_encoding_gives_the_bytes_of_the_default_csv(run_cli, sample_folder):
    folder = sample_folder(12)
    frame = tallyscope.read(folder, 12, encoding="gbk", columns=None)
    lines = run_cli("decode", "-q", "-t", 12, folder).split(b"\r\n")[1:-1]
    assert len(lines) == len(frame)
    rows = [row[:-2] for row in frame.values.tolist()]
    assert all(isinstance(cell, bytes) for row in rows for cell in row)
    # Lines with a quoted cell are CSV's own doing; every other line is its cells joined.
    plain = [(row, line) for row, line in zip(rows, lines) if b'"' not in line]
    assert plain and all(b",".join(row) == line for row, line in plain)


def test_type_by_text_and_auto_and_byte_order(sample_folder):
    folder = sample_folder(0)
    by_index = tallyscope.read(folder, 0)
    pd.testing.assert_frame_equal(tallyscope.read(folder, "HALVEX CX1 V2.0.0.4 SC"), by_index)
    pd.testing.assert_frame_equal(tallyscope.read(folder, "auto"), by_index)
    pd.testing.assert_frame_equal(tallyscope.read(folder, np.int64(0)), by_index)
    with pytest.raises(TypeError, match="type takes"):
        tallyscope.read(folder, 0.0)
    host = tallyscope.read(folder, 0, byte_order="host")
    assert host["wSSID"].tolist() != by_index["wSSID"].tolist()
    assert host["sdnOpNo"].tolist() == by_index["sdnOpNo"].tolist()


def test_counts_are_the_records_read(sample_folder):
    # Type 11 has no framing: its files hold no record.
    for type_index, folder in [(0, 0), (8, 8), (11, 8), (15, 15), (19, 19)]:
        folder = sample_folder(folder)
        assert tallyscope.count_records(folder, type_index) == len(
            tallyscope.read(folder, type_index))
    files = sorted(sample_folder(13).iterdir())
    assert tallyscope.count_records(files, 13) == len(tallyscope.read(files, 13))
    empty = tallyscope.read(sample_folder(8), 11)
    assert len(empty) == 0 and list(empty.columns)[-2:] == ["_file", "_record"]


def test_types_lists_the_catalogue(run_cli):
    listed = [line.split("\t") for line in run_cli("types").decode().splitlines()]
    assert tallyscope.types() == [(int(index), text) for index, text in listed]


def test_detect_ranks_as_the_converter_does(run_cli, sample_folder):
    path = sorted(sample_folder(19).iterdir())[0]
    expected = json.loads(run_cli("detect", "--json", path))["candidates"]
    found = tallyscope.detect(path)
    orders = {"network": "network", "machine": "host", None: None}
    assert [(c["entries"], orders[c["byte_order"]], c["score"], c["reasons"]) for c in expected] \
        == [(c["entries"], c["byte_order"], c["score"], c["reasons"]) for c in found]
    assert found[0]["type"] == 19 and found[0]["plausible"]
    assert found[0]["text"] == dict(tallyscope.types())[19]


def test_wrong_arguments_and_missing_files_raise(sample_folder, tmp_path):
    folder = sample_folder(0)
    with pytest.raises(ValueError, match=r"no column is titled 'nope'; the titles are: "
                                         r"wBillVersion, wSSID,"):
        tallyscope.read(folder, 0, columns=["wSSID", "nope"])
    with pytest.raises(ValueError, match="unknown record file type 'no such type'"):
        tallyscope.read(folder, "no such type")
    with pytest.raises(ValueError, match="could be"):
        tallyscope.read(folder, "HALVEX")
    with pytest.raises(ValueError, match="byte_order"):
        tallyscope.read(folder, 0, byte_order="little")
    with pytest.raises(ValueError, match="today takes a date"):
        tallyscope.read(folder, 0, today="22/12/2026")
    with pytest.raises(ValueError, match="encoding"):
        tallyscope.read(folder, 0, encoding="latin-1")
    with pytest.raises(ValueError, match="first_record"):
        tallyscope.read(folder, 0, first_record=-1)
    with pytest.raises(ValueError, match="rows"):
        tallyscope.iter_batches(folder, 0, rows=0)
    missing = tmp_path / "missing.bill"
    with pytest.raises(OSError, match="^Cannot open file " + re.escape(str(missing)) + "$"):
        tallyscope.read([folder, missing], 0)
    with pytest.raises(OSError, match="Cannot open file"):
        tallyscope.iter_batches(missing, 0)
    (tmp_path / "text.txt").write_bytes(b"no records here\n")
    with pytest.raises(ValueError, match="type='auto'"):
        tallyscope.read(tmp_path / "text.txt", "auto")


def test_decoding_lets_other_threads_run(sample_folder, tmp_path):
    # With forced switches off, another thread runs during read() only if read() gives up the
    # GIL; it does while decoding.
    record_file = sorted(sample_folder(1).iterdir())[0]
    big = tmp_path / "big.bill"
    big.write_bytes(record_file.read_bytes() * 2000)
    ticks = [0]
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks[0] += 1
            time.sleep(0.0002)

    ticker = threading.Thread(target=tick)
    ticker.start()
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        before = ticks[0]
        frame = tallyscope.read(big, 1)
        during = ticks[0] - before
    finally:
        sys.setswitchinterval(interval)
        stop.set()
        ticker.join()
    assert len(frame) > 40000
    assert during >= 10


def test_reads_on_several_threads_at_once_give_what_one_gives(sample_folder):
    cases = [(0, sample_folder(0)), (12, sample_folder(12)), (8, sample_folder(8))] * 2
    alone = [tallyscope.read(folder, t) for t, folder in cases]
    results = [None] * len(cases)

    def work(i):
        t, folder = cases[i]
        results[i] = pd.concat(tallyscope.iter_batches(folder, t, rows=9), ignore_index=True)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(cases))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for got, expected in zip(results, alone):
        pd.testing.assert_frame_equal(got, expected)


def time_of(cell):
    """The time a cell shows. Its fraction counts milliseconds: records whose hundredths exceed
    99 show four digits ("10.1730" is 1,730 ms after second 10)."""
    whole, _, millis = cell.partition(".")
    return pd.Timestamp(whole) + pd.Timedelta(milliseconds=int(millis or 0))


def typed_kinds_holding_the_text(text, typed):
    """Checks every cell of a typed read against the text read's; counts the columns by kind."""
    assert list(typed.columns) == list(text.columns) and len(typed) == len(text) > 0
    kinds = collections.Counter()
    for name in text.columns[:-2]:
        cells, values = text[name], typed[name]
        if str(values.dtype) == "Int64":
            kinds["int"] += 1
            expected = [pd.NA if c == "" else int(c) for c in cells]
            assert [pd.NA if pd.isna(v) else int(v) for v in values] == expected, name
        elif str(values.dtype) == "datetime64[ns]":
            kinds["time"] += 1
            expected = [pd.NaT if c == "" else time_of(c) for c in cells]
            assert values.tolist() == expected, name
        elif values.dtype.kind == "S":
            kinds["code"] += 1
            assert [v.decode("ascii") for v in values] == cells.tolist(), name
        else:
            assert values.dtype == object and values.tolist() == cells.tolist(), name
    assert typed["_file"].tolist() == text["_file"].tolist()
    assert typed["_record"].tolist() == text["_record"].tolist()
    return kinds


@pytest.mark.parametrize("type_index", [0, 6, 8, 13, 21])
def test_typed_read_holds_the_values_of_the_text_read(sample_folder, type_index):
    folder = sample_folder(type_index)
    text = tallyscope.read(folder, type_index, today=TODAY)
    typed = tallyscope.read(folder, type_index, today=TODAY, typed=True)
    kinds = typed_kinds_holding_the_text(text, typed)
    assert kinds["int"] > 0 and kinds["code"] > 0


@pytest.mark.parametrize("type_index", [t for t in TYPES if t not in (8, 17, 19)])
def test_typed_codes_hold_the_longest_texts_of_any_bytes(tmp_path, type_index):
    # Random bytes give every field its widest text (nibbles of 10 to 15, bytes of 255), so
    # each fixed-width column must hold them whole.
    path = tmp_path / "random.bill"
    path.write_bytes(np.random.default_rng(type_index).integers(0, 256, 1 << 16, np.uint8))
    text = tallyscope.read(path, type_index, today=TODAY)
    typed = tallyscope.read(path, type_index, today=TODAY, typed=True)
    typed_kinds_holding_the_text(text, typed)


def test_typed_batches_concatenate_to_the_typed_read(sample_folder):
    folder = sample_folder(0)
    whole = tallyscope.read(folder, 0, typed=True)
    parts = pd.concat(tallyscope.iter_batches(folder, 0, rows=7, typed=True), ignore_index=True)
    assert whole.dtypes.equals(parts.dtypes)
    assert whole.equals(parts)


@pytest.fixture
def many_batches(sample_folder, tmp_path):
    """A file of type 13 with records for several batches (of 16,384 rows) that decode on
    threads at once."""
    path = tmp_path / "many.bill"
    path.write_bytes(sorted(sample_folder(13).iterdir())[0].read_bytes() * 1500)
    return path


def test_typed_batches_decoded_at_once_keep_their_order(many_batches):
    whole = tallyscope.read(many_batches, 13, typed=True)
    assert len(whole) > 3 * 16384
    assert whole["_record"].tolist() == list(range(1, len(whole) + 1))
    # Ranges of fewer rows than a batch decode one at a time.
    parts = pd.concat([tallyscope.read(many_batches, 13, typed=True, first_record=first,
                                       record_count=10_000)
                       for first in range(0, len(whole), 10_000)], ignore_index=True)
    assert whole.dtypes.equals(parts.dtypes) and whole.equals(parts)


@pytest.mark.parametrize("typed", [False, True])
def test_a_file_cut_short_after_opening_raises(many_batches, typed):
    batches = tallyscope.iter_batches(many_batches, 13, rows=50_000, typed=typed)
    os.truncate(many_batches, many_batches.stat().st_size // 3)
    with pytest.raises(OSError, match="shorter than when it was opened"):
        for _ in batches:
            pass
