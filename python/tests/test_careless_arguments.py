"""Arguments a careless caller passes: a path with a NUL byte, a record number past what a
count can hold. Each is refused with ValueError, as Python's own functions refuse them."""

import shutil

import pytest

import tallyscope


@pytest.fixture
def record_file(sample_folder, tmp_path):
    """A copy of a sample file as tmp/s13, beside which a path "s13\\0.bill" would name it."""
    source = sorted(sample_folder(13).iterdir())[0]
    target = tmp_path / "s13"
    shutil.copyfile(source, target)
    return target


def test_a_nul_byte_in_any_path_is_refused(record_file, tmp_path):
    folder = str(record_file.parent)
    spellings = [folder + "/s13\0.bill", (folder + "/s13\0.bill").encode()]
    calls = {
        "read": lambda p: tallyscope.read(p, 13),
        "read of a list": lambda p: tallyscope.read([record_file, p], 13),
        "iter_batches": lambda p: tallyscope.iter_batches(p, 13),
        "count_records": lambda p: tallyscope.count_records(p, 13),
        "detect": lambda p: tallyscope.detect(p),
        "convert": lambda p: tallyscope.convert(p, 13, tmp_path / "out.jsonl"),
        "convert's out_path": lambda p: tallyscope.convert(record_file, 13, p),
    }
    for name, call in calls.items():
        for path in spellings:
            with pytest.raises(ValueError, match="null byte"):
                call(path)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["s13"], "nothing was written"
    # Python's own open() says the same.
    with pytest.raises(ValueError, match="null byte"):
        open(spellings[0], "rb")


def test_record_numbers_past_a_count_are_value_errors(record_file, tmp_path):
    for first, count in [(2**64, None), (0, 2**64), (2**63, 1), (-1, None), (0, -1)]:
        with pytest.raises(ValueError, match="first_record" if count is None or count == 1
                           else "record_count"):
            tallyscope.read(record_file, 13, first_record=first, record_count=count)
        with pytest.raises(ValueError):
            tallyscope.convert(record_file, 13, tmp_path / "out.jsonl", first_record=first,
                               record_count=count)
    # The largest a count holds is a number like any other: past the end, so no records.
    assert len(tallyscope.read(record_file, 13, first_record=2**63 - 1)) == 0
