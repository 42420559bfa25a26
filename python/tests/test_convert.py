"""tallyscope.convert and count_records: the converter's writers, called from Python."""

import os
import signal
import sqlite3
import threading

import pytest

import tallyscope


@pytest.mark.parametrize("type_index,format", [(0, "csv"), (0, "jsonl"), (12, "csv"),
                                               (19, "jsonl"), (15, "xml"), (6, "csv")])
def test_a_whole_conversion_is_the_converters_bytes(run_cli, sample_folder, tmp_path, type_index,
                                                    format):
    folder = sample_folder(type_index)
    ours = tmp_path / ("ours." + format)
    theirs = tmp_path / ("theirs." + format)
    written = tallyscope.convert(folder, type_index, ours, format=format, today="2026-12-22")
    run_cli("decode", "-q", "-t", type_index, "-f", format, "--today", "2026-12-22", "-o",
            theirs, folder)
    assert ours.read_bytes() == theirs.read_bytes()
    assert written == tallyscope.count_records(folder, type_index) > 0


def test_utf8_csv_and_sqlite_as_the_converter_writes_them(run_cli, sample_folder, tmp_path):
    folder = sample_folder(12)
    tallyscope.convert(folder, 12, tmp_path / "ours.csv", format="csv", encoding="utf-8")
    run_cli("decode", "-q", "-t", 12, "--encoding", "utf-8", "-o", tmp_path / "theirs.csv", folder)
    assert (tmp_path / "ours.csv").read_bytes() == (tmp_path / "theirs.csv").read_bytes()

    tallyscope.convert(folder, 12, tmp_path / "ours.sqlite", format="sqlite")
    run_cli("decode", "-q", "-t", 12, "-o", tmp_path / "theirs.sqlite", folder)

    def table(path):
        with sqlite3.connect(path) as db:
            return db.execute("select * from halvex_cx1_tolvane_mid").fetchall()

    assert table(tmp_path / "ours.sqlite") == table(tmp_path / "theirs.sqlite")


def test_csv_parts_without_headers_concatenate_to_the_whole(run_cli, sample_folder, tmp_path):
    folder = sample_folder(0)
    total = tallyscope.count_records(folder, 0)
    whole = run_cli("decode", "-q", "-t", 0, folder)
    parts = []
    for first in range(0, total, 17):
        part = tmp_path / ("part-%d.csv" % first)
        count = tallyscope.convert(folder, 0, part, format="csv", first_record=first,
                                   record_count=17, header=first == 0)
        assert count == min(17, total - first)
        parts.append(part.read_bytes())
    assert b"".join(parts) == whole


def test_jsonl_parts_keep_each_records_file_and_number(run_cli, sample_folder, tmp_path):
    folder = sample_folder(8)
    whole = run_cli("decode", "-q", "-t", 8, "-f", "jsonl", folder)
    total = tallyscope.count_records(folder, 8)
    parts = b""
    for first in range(0, total, 40):
        tallyscope.convert(folder, 8, tmp_path / "p.jsonl", first_record=first, record_count=40)
        parts += (tmp_path / "p.jsonl").read_bytes()
    assert parts == whole


def test_a_failed_conversion_leaves_the_old_file(sample_folder, tmp_path):
    target = tmp_path / "out.jsonl"
    target.write_bytes(b"old")
    with pytest.raises(OSError, match="Cannot open file"):
        tallyscope.convert([sample_folder(0), tmp_path / "missing"], 0, target)
    with pytest.raises(ValueError, match="unknown format 'pdf'"):
        tallyscope.convert(sample_folder(0), 0, target, format="pdf")
    with pytest.raises(ValueError, match="always utf-8"):
        tallyscope.convert(sample_folder(0), 0, target, format="jsonl", encoding="gbk")
    assert target.read_bytes() == b"old"
    assert os.listdir(tmp_path) == ["out.jsonl"]
    with pytest.raises(OSError, match="^Cannot write file " + str(tmp_path / "no" / "x.csv")):
        tallyscope.convert(sample_folder(0), 0, tmp_path / "no" / "x.csv", format="csv")
    record_file = sorted(sample_folder(0).iterdir())[0]
    with pytest.raises(OSError, match="it is one of the input files"):
        tallyscope.convert(record_file, 0, record_file, format="csv")


def test_ctrl_c_stops_a_long_read_or_conversion_and_leaves_no_file(sample_folder, tmp_path):
    record_file = sorted(sample_folder(1).iterdir())[0]
    big = tmp_path / "big.bill"
    big.write_bytes(record_file.read_bytes() * 2000)
    inputs = [big] * 200  # millions of records: far longer than the 0.2 s before Ctrl-C
    target = tmp_path / "out.jsonl"

    def interrupt_soon():
        timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        return timer

    with pytest.raises(KeyboardInterrupt):
        timer = interrupt_soon()
        tallyscope.convert(inputs, 1, target)
    timer.join()
    assert sorted(os.listdir(tmp_path)) == ["big.bill"]
    with pytest.raises(KeyboardInterrupt):
        timer = interrupt_soon()
        tallyscope.read(inputs, 1, columns=["wSSID"])
    timer.join()
