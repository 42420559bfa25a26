"""tallyscope.report: the traffic report as a DataFrame, equal to the converter's CSV."""

import io
import subprocess

import pandas as pd
import pytest

import tallyscope


def test_report_frame_equals_the_converters_csv(cli, sample_folder):
    folder = sample_folder(0)
    frame = tallyscope.report(folder, by="trunk_out", every="1d", type=0, gos=0.01)
    csv = subprocess.run([cli, "report", "-q", "-t", "0", "--by", "trunk_out", "--every", "1d",
                          "--gos", "1%", "-f", "csv", str(folder)],
                         check=True, capture_output=True, text=True).stdout
    texts = {"trunk_out": str, "cause_1": str, "cause_2": str, "cause_3": str}
    expected = pd.read_csv(io.StringIO(csv), float_precision="round_trip", dtype=texts)
    assert list(frame.columns) == list(expected.columns)
    assert len(frame) == len(expected)
    assert frame["trunk_out"].iloc[0] == "(all)"
    assert str(frame["attempts"].dtype) == "Int64"
    assert str(frame["bucket"].dtype).startswith("datetime64")
    assert frame["erlangs"].dtype == "float64"
    for name in ("attempts", "answered", "erlangs", "acd_seconds", "p95_seconds", "circuits"):
        got = frame[name].astype("float64").to_numpy()
        want = expected[name].astype("float64").to_numpy()
        assert ((got == want) | (pd.isna(got) & pd.isna(want))).all(), name
    # The first row counts every record of the folder.
    assert frame["attempts"].iloc[0] == tallyscope.count_records(folder, 0)


def test_report_names_what_is_wrong(sample_folder):
    with pytest.raises(ValueError, match="entry 14 has no trunk_out"):
        tallyscope.report(sample_folder(14), by="trunk_out", type=14)
    with pytest.raises(ValueError, match="unknown key"):
        tallyscope.report(sample_folder(0), by="trunk", type=0)
    with pytest.raises(ValueError, match="--every"):
        tallyscope.report(sample_folder(0), every="7m", type=0)
    with pytest.raises(ValueError, match="is no time"):
        tallyscope.report(sample_folder(0), start="2025-13-01", type=0)


def test_report_where_and_period(sample_folder):
    folder = sample_folder(0)
    answered = tallyscope.report(folder, type=0, where="@answered=true")
    assert answered["attempts"].iloc[0] == answered["answered"].iloc[0]
    everything = tallyscope.report(folder, type=0)
    first = everything["peak_at"].iloc[0]
    late = tallyscope.report(folder, type=0, start=pd.Timestamp(first.date()))
    assert late["attempts"].iloc[0] <= everything["attempts"].iloc[0]
