"""tallyscope.calls and tallyscope.dask.calls: the calls table, typed, equal to the converter's."""

import io
import subprocess

import pandas as pd
import pytest

import tallyscope


def _cli_calls(cli, *args):
    return subprocess.run([cli, "calls", "-q", *map(str, args)], check=True,
                          capture_output=True, text=True).stdout


def test_calls_frame_is_typed_and_equals_the_converters_csv(cli, sample_folder):
    folders = [sample_folder(13), sample_folder(8), sample_folder(15)]
    frame = tallyscope.calls(folders, today="2026-06-01")
    assert list(frame.columns) == list(tallyscope.CALL_COLUMNS)
    assert str(frame["start"].dtype) == "datetime64[ns]"
    assert frame["duration"].dtype == "float64"
    assert str(frame["answered"].dtype) == "boolean"
    assert str(frame["calling"].dtype) == "string"
    csv = _cli_calls(cli, "--today", "2026-06-01", *folders)
    expected = pd.read_csv(io.StringIO(csv), dtype=str, keep_default_na=False)
    assert len(frame) == len(expected)
    assert set(frame["entry"]) == {13, 8, 15}
    for name in ("start", "end"):
        got = frame[name].dt.strftime("%Y-%m-%dT%H:%M:%S").fillna("")
        assert list(got) == list(expected[name]), name
    got = frame["duration"].map(lambda v: "" if pd.isna(v) else "%d" % v)
    assert list(got) == list(expected["duration"])
    assert list(frame["calling"].fillna("")) == list(expected["calling"])
    assert list(frame["answered"].map(lambda v: "" if pd.isna(v) else str(v).lower())) == list(
        expected["answered"])


def test_calls_names_the_files_it_skips(tmp_path, sample_folder):
    noise = tmp_path / "noise.bill"
    noise.write_bytes(b"q" * 999)
    files = [sample_folder(13), noise]
    with pytest.warns(UserWarning, match="1 of 3 files skipped: no clear type"):
        frame = tallyscope.calls(files)
    assert (frame["entry"] == 13).all()
    with pytest.raises(ValueError, match="noise.bill"):
        tallyscope.calls(files, skipped="raise")
    assert len(tallyscope.calls(files, type=[13, 0], skipped="ignore")) == len(frame)


def test_dask_calls_are_the_same_rows(sample_folder):
    dask = pytest.importorskip("dask")
    del dask
    import tallyscope.dask

    folders = [sample_folder(13), sample_folder(0)]
    whole = tallyscope.calls(folders, today="2026-06-01")
    frame = tallyscope.dask.calls(folders, today="2026-06-01")
    assert frame.npartitions == 4  # two files a folder
    computed = frame.compute().reset_index(drop=True)
    assert list(computed.columns) == list(whole.columns)
    pd.testing.assert_series_equal(computed["duration"], whole["duration"])
    pd.testing.assert_series_equal(computed["start"], whole["start"])
    assert list(computed["file"]) == list(whole["file"].astype(str))
