"""tallyscope.dask on a LocalCluster of two worker processes on the loopback interface: the parts
against the converter's own output, re-runs, a worker that dies, and read()."""
import contextlib
import json
import os
import pathlib
import shutil
import signal
import sqlite3
import subprocess
import sys

import cloudpickle
import pandas
import pytest

import tallyscope
import tallyscope.dask
from tallyscope._dask_inputs import input_files

distributed = pytest.importorskip("distributed")

# The cluster's worker processes would each load the sanitizer runtimes; what they run is the
# module's convert and read, which the module's own tests check under the sanitizers.
pytestmark = pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                                reason="the cluster tests run in the normal build")

# The worker plugin below travels to the workers by value: they need not import this file.
cloudpickle.register_pickle_by_value(sys.modules[__name__])

CLI = os.environ["TALLYSCOPE_CLI"]
SAMPLES = pathlib.Path(os.environ["TALLYSCOPE_SAMPLES"])
GENERATOR = os.path.join(os.path.dirname(CLI), "tallyscope-samples")
TODAY = "2026-06-15"
PART_SIZE = 300  # records per part: the generated files below split into several


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address="127.0.0.1:0") as cluster:
        with distributed.Client(cluster) as made:
            yield made


def make_archive(folder, entry, sizes):
    """A folder of record files of `entry`: generated ones of the given record counts (names
    chosen so that their byte order differs from their number order), and an empty file."""
    folder.mkdir()
    for number, records in enumerate(sizes):
        name = folder / f"{'Ba'[number % 2]}{number}.bill"
        subprocess.run([GENERATOR, "--type", str(entry), "--records", str(records), "--seed",
                        str(number + 1), "--file", str(name)], check=True)
    (folder / "empty.bill").touch()
    return folder


@pytest.fixture(scope="module")
def archives(tmp_path_factory):
    root = tmp_path_factory.mktemp("archives")
    return {
        0: make_archive(root / "fixed", 0, [700, 40, 301, 299]),
        19: make_archive(root / "blocks", 19, [650, 25]),
    }


def converter_output(folder, entry, format, target):
    subprocess.run([CLI, "decode", "-q", "-t", str(entry), "--today", TODAY, "--format", format,
                    "--output", str(target), str(folder) + "/"], check=True)
    return target.read_bytes()


def concatenated_parts(out_dir):
    manifest = json.loads((out_dir / "manifest.json").read_text())
    names = [part["part"] for part in manifest["parts"]]
    assert names == sorted(names)
    return b"".join((out_dir / name).read_bytes() for name in names)


def file_states(folder):
    return {path.name: (path.stat().st_ino, path.stat().st_mtime_ns, path.stat().st_size)
            for path in folder.iterdir()}


def check_manifest(out_dir, records):
    manifest = json.loads((out_dir / "manifest.json").read_text())
    assert manifest["complete"]
    assert manifest["records"] == records
    assert sum(part["records"] for part in manifest["parts"]) == records
    for part in manifest["parts"]:
        assert part["complete"]
        assert part["records"] == part["record_count"]
        assert (out_dir / part["part"]).stat().st_size == part["size"]
    # Nothing unfinished is left behind.
    assert sorted(path.name for path in out_dir.iterdir()) == sorted(
        [part["part"] for part in manifest["parts"]] + ["manifest.json"])
    return manifest


@pytest.mark.parametrize("archive,entry,format", [
    (0, 0, "jsonl"), (0, 0, "csv"), (0, "auto", "csv"), (19, 19, "jsonl"), (19, 19, "csv")])
def test_parts_concatenated_are_the_converters_output(client, archives, tmp_path, archive, entry,
                                                      format):
    folder = archives[archive]
    out_dir = tmp_path / "parts"
    summary = tallyscope.dask.convert(str(folder) + "/", entry, str(out_dir), format=format,
                                      client=client, today=TODAY, max_records_per_part=PART_SIZE)
    expected = converter_output(folder, entry, format, tmp_path / f"all.{format}")
    assert concatenated_parts(out_dir) == expected
    records = tallyscope.count_records(str(folder), entry)
    manifest = check_manifest(out_dir, records)
    assert (summary.parts, summary.records, summary.skipped) == (len(manifest["parts"]), records, 0)
    # Every file is accounted for, the large ones in ranges of at most PART_SIZE records.
    assert [item["input"] for item in manifest["inputs"]] == input_files(str(folder) + "/")
    assert all(part["record_count"] <= PART_SIZE for part in manifest["parts"])
    assert len(manifest["parts"]) > len(manifest["inputs"])


def table_rows(database):
    with contextlib.closing(sqlite3.connect(database)) as connection:
        (table,) = connection.execute("SELECT name FROM sqlite_master WHERE type = 'table'")
        return connection.execute(f'SELECT * FROM "{table[0]}" ORDER BY rowid').fetchall()


def test_sqlite_parts_hold_the_converters_rows(client, archives, tmp_path):
    out_dir = tmp_path / "parts"
    tallyscope.dask.convert(str(archives[19]), 19, str(out_dir), format="sqlite", client=client,
                            today=TODAY, max_records_per_part=PART_SIZE)
    manifest = check_manifest(out_dir, tallyscope.count_records(str(archives[19]), 19))
    rows = [row for part in manifest["parts"] for row in table_rows(out_dir / part["part"])]
    converter_output(archives[19], 19, "sqlite", tmp_path / "all.sqlite")
    assert rows == table_rows(tmp_path / "all.sqlite")


def test_rerun_writes_nothing_and_redoes_only_what_changed(client, archives, tmp_path):
    folder = tmp_path / "inputs"
    shutil.copytree(archives[0], folder)
    out_dir = tmp_path / "parts"
    first = tallyscope.dask.convert(str(folder), 0, str(out_dir), client=client, today=TODAY,
                                    max_records_per_part=PART_SIZE)
    before = file_states(out_dir)
    # Through the scheduler's address, as on a real cluster.
    again = tallyscope.dask.convert(str(folder), 0, str(out_dir),
                                    client=client.scheduler.address, today=TODAY,
                                    max_records_per_part=PART_SIZE)
    assert file_states(out_dir) == before
    assert (again.parts, again.records, again.skipped, again.written) == (
        first.parts, first.records, first.parts, 0)

    # A part deleted and one cut short are written again; a changed input redoes its own parts.
    manifest = json.loads((out_dir / "manifest.json").read_text())
    parts = manifest["parts"]
    (out_dir / parts[0]["part"]).unlink()
    with open(out_dir / parts[1]["part"], "r+b") as part:
        part.truncate(10)
    changed = parts[-1]["input"]
    shutil.copy(archives[0] / "a1.bill", changed)
    redone = {parts[0]["part"], parts[1]["part"]} | {
        part["part"] for part in parts if part["input"] == changed}
    # What a worker killed while writing leaves behind.
    (out_dir / f".{parts[2]['part']}.tallyscope-Ab12Z9").write_bytes(b"{")
    summary = tallyscope.dask.convert(str(folder), 0, str(out_dir), client=client, today=TODAY,
                                      max_records_per_part=PART_SIZE)
    after = file_states(out_dir)
    kept = {name for name in before if name in after and after[name] == before[name]}
    assert kept == set(before) - redone - {"manifest.json"}
    assert summary.written == len(redone)
    expected = converter_output(folder, 0, "jsonl", tmp_path / "all.jsonl")
    assert concatenated_parts(out_dir) == expected
    check_manifest(out_dir, tallyscope.count_records(str(folder), 0))

    # Other ranges (on the cluster object this time): the parts no longer listed go.
    summary = tallyscope.dask.convert(str(folder), 0, str(out_dir), client=client.cluster,
                                      today=TODAY)
    assert summary.parts == len(input_files(str(folder)))
    assert concatenated_parts(out_dir) == expected
    check_manifest(out_dir, tallyscope.count_records(str(folder), 0))


@pytest.mark.parametrize("change", [{"format": "csv"}, {"byte_order": "machine"},
                                    {"today": "2026-06-16"}, {"type": 1}])
def test_rerun_with_other_options_refuses(client, archives, tmp_path, change):
    out_dir = tmp_path / "parts"
    options = {"type": 0, "format": "jsonl", "byte_order": "network", "today": TODAY}
    tallyscope.dask.convert(str(archives[0]), out_dir=str(out_dir), client=client, **options)
    before = file_states(out_dir)
    with pytest.raises(ValueError, match="other options"):
        tallyscope.dask.convert(str(archives[0]), out_dir=str(out_dir), client=client,
                                **{**options, **change})
    assert file_states(out_dir) == before


def test_second_conversion_into_the_same_folder_refuses(client, archives, tmp_path):
    out_dir = tmp_path / "parts"
    out_dir.mkdir()
    with tallyscope.dask._only_writer(str(out_dir)):
        with pytest.raises(RuntimeError, match="Another conversion is writing into"):
            tallyscope.dask.convert(str(archives[0]), 0, str(out_dir), client=client)
    assert list(out_dir.iterdir()) == []


class KillFirstConversion(distributed.WorkerPlugin):
    """Kills its worker's process the first time any worker starts a part, as a crash or the
    out-of-memory killer would."""

    def __init__(self, marker):
        self.marker = marker

    def transition(self, key, start, finish, **kwargs):
        if finish != "executing" or not str(key).startswith("tallyscope-convert-"):
            return
        try:
            os.close(os.open(self.marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        except FileExistsError:
            return
        os.kill(os.getpid(), signal.SIGKILL)


def test_killed_worker_task_is_retried(client, archives, tmp_path):
    marker = tmp_path / "killed"
    client.register_worker_plugin(KillFirstConversion(str(marker)), name="kill-first")
    try:
        out_dir = tmp_path / "parts"
        tallyscope.dask.convert(str(archives[0]), 0, str(out_dir), client=client, today=TODAY,
                                max_records_per_part=PART_SIZE)
    finally:
        client.unregister_worker_plugin("kill-first")
    assert marker.exists()
    expected = converter_output(archives[0], 0, "jsonl", tmp_path / "all.jsonl")
    assert concatenated_parts(out_dir) == expected
    check_manifest(out_dir, tallyscope.count_records(str(archives[0]), 0))
    client.wait_for_workers(2, timeout=60)


class GrowInputBeforePart(distributed.WorkerPlugin):
    """Appends to an input file just before a worker starts the part `name`, as a file still
    being written by its exchange would grow."""

    def __init__(self, name, path):
        self.name, self.path = name, path

    def transition(self, key, start, finish, **kwargs):
        if finish == "executing" and str(key).startswith(f"tallyscope-convert-{self.name}-"):
            with open(self.path, "ab") as file:
                file.write(b"\0")


def test_failed_part_is_reported_and_done_by_the_next_run(client, archives, tmp_path):
    folder = tmp_path / "inputs"
    shutil.copytree(archives[0], folder)
    growing = input_files(str(folder))[0]
    out_dir = tmp_path / "parts"
    client.register_worker_plugin(GrowInputBeforePart("part-00000000.jsonl", growing),
                                  name="grow-input")
    try:
        with pytest.raises(RuntimeError, match=r"part-00000000\.jsonl .* bytes on this worker"):
            tallyscope.dask.convert(str(folder), 0, str(out_dir), client=client, today=TODAY,
                                    max_records_per_part=PART_SIZE)
    finally:
        client.unregister_worker_plugin("grow-input")
    manifest = json.loads((out_dir / "manifest.json").read_text())
    assert not manifest["complete"]
    assert not manifest["parts"][0]["complete"]
    assert not (out_dir / "part-00000000.jsonl").exists()
    summary = tallyscope.dask.convert(str(folder), 0, str(out_dir), client=client, today=TODAY,
                                      max_records_per_part=PART_SIZE)
    assert summary.written >= 1
    assert concatenated_parts(out_dir) == converter_output(folder, 0, "jsonl",
                                                           tmp_path / "all.jsonl")
    check_manifest(out_dir, tallyscope.count_records(str(folder), 0))


def test_own_local_cluster(archives, tmp_path):
    out_dir = tmp_path / "parts"
    folder = SAMPLES / "0-HALVEX-CX1-V2-0-0-4-SC"
    summary = tallyscope.dask.convert(str(folder), 0, str(out_dir), format="csv", workers=1,
                                      today=TODAY)
    expected = converter_output(folder, 0, "csv", tmp_path / "all.csv")
    assert concatenated_parts(out_dir) == expected
    assert summary.parts == 2


@pytest.mark.parametrize("archive,entry", [(0, 0), (0, "auto"), (19, 19)])
def test_read_is_the_modules_read(client, archives, archive, entry):
    folder = str(archives[archive])
    frame = tallyscope.dask.read(folder, entry, today=TODAY, records_per_partition=PART_SIZE)
    whole = tallyscope.read(folder, entry, today=TODAY)
    assert frame.npartitions == sum(
        max(1, -(-tallyscope.count_records(path, archive) // PART_SIZE))
        for path in input_files(folder))
    assert list(frame.columns) == list(whole.columns)
    pandas.testing.assert_frame_equal(frame.compute().reset_index(drop=True), whole)
    columns = list(whole.columns[:2])
    chosen = tallyscope.dask.read(folder, entry, columns=columns, today=TODAY,
                                  records_per_partition=None)
    assert chosen.npartitions == len(input_files(folder))
    pandas.testing.assert_frame_equal(chosen.compute().reset_index(drop=True),
                                      tallyscope.read(folder, entry, columns=columns, today=TODAY))


def test_input_files_in_the_converters_order(tmp_path):
    for name in ["b", "a", "B", "a.tallyscope-x", ".b.tallyscope-Ab12Z9", ".tallyscope-000000"]:
        (tmp_path / name).write_bytes(b"")
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "c").write_bytes(b"")
    os.mkfifo(tmp_path / "fifo")
    (tmp_path / "dangling").symlink_to(tmp_path / "gone")
    (tmp_path / "link").symlink_to(tmp_path / "a")
    folder = str(tmp_path)
    assert input_files(folder) == [f"{folder}/{name}" for name in
                                   ["B", "a", "a.tallyscope-x", "b", "link"]]
    assert input_files([folder + "/", f"{folder}/sub/c"]) == input_files(folder) + [
        f"{folder}/sub/c"]
    assert input_files(f"{folder}/[ab]") == [f"{folder}/a", f"{folder}/b"]
    assert input_files(f"{folder}/s*") == [f"{folder}/sub/c"]
    for missing in [f"{folder}/fifo", f"{folder}/dangling", f"{folder}/none", f"{folder}/x*"]:
        with pytest.raises(FileNotFoundError):
            input_files(missing)
