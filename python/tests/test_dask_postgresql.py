"""tallyscope.dask.convert(format="postgresql") on a LocalCluster of two worker processes, into a
PostgreSQL server of the test's own: every record once, whichever task loads a file, however
often the same content appears, and across runs."""
import os
import pathlib
import shutil
import subprocess

import pytest

import tallyscope
import tallyscope.dask

from postgres_server import PostgresServer, ServerUnavailable

distributed = pytest.importorskip("distributed")

# As for the other cluster tests: the workers would each load the sanitizer runtimes.
pytestmark = pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                                reason="the cluster tests run in the normal build")

CLI = os.environ.get("TALLYSCOPE_CLI", str(pathlib.Path(__file__).parents[2] / "build/bin/"
                                           "tallyscope-cli"))
GENERATOR = os.path.join(os.path.dirname(CLI), "tallyscope-samples")
TABLE = "halvex_cx1_tolvane_ama"  # entry 13's table


@pytest.fixture(scope="module")
def server():
    try:
        made = PostgresServer()
    except ServerUnavailable as problem:
        pytest.skip(f"no PostgreSQL server for this test: {problem}")
    with made:
        yield made


@pytest.fixture
def database(server):
    """An empty database for each test."""
    server.query("DROP SCHEMA public CASCADE; CREATE SCHEMA public")
    return server


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address="127.0.0.1:0") as cluster:
        with distributed.Client(cluster) as made:
            yield made


def generate(path, records, seed):
    subprocess.run([GENERATOR, "--type", "13", "--records", str(records), "--seed", str(seed),
                    "--file", str(path)], check=True)
    return path


def rows_and_records(database):
    """Rows of the AMA table, and distinct records in it by file and number."""
    return tuple(int(value) for value in database.query(
        f"SELECT count(*), count(DISTINCT (source_file, record_number)) FROM {TABLE}").split("|"))


def test_each_file_once_across_names_and_runs(client, database, tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    sizes = [900, 40, 301]
    files = [generate(folder / f"cdr-{n}.bill", size, n + 1) for n, size in enumerate(sizes)]
    shutil.copy(files[0], folder / "renamed.bill")
    expected = sum(tallyscope.count_records(str(path), 13) for path in files)
    assert expected == sum(sizes)

    summary = tallyscope.dask.convert(str(folder), 13, format="postgresql", dsn=database.dsn,
                                      client=client)
    assert (summary.parts, summary.written, summary.skipped, summary.rejected) == (4, 3, 1, 0)
    assert summary.records == expected
    assert rows_and_records(database) == (expected, expected)
    assert database.query("SELECT count(*) FROM tallyscope_files WHERE status = 'loaded'") == "3"
    assert any("renamed.bill: skipped: loaded before as " in line or
               "skipped: loaded meanwhile" in line for line in summary.messages)

    again = tallyscope.dask.convert([str(path) for path in files], 13, format="postgresql",
                                    dsn=database.dsn, client=client)
    assert (again.written, again.skipped, again.records) == (0, 3, 0)
    assert rows_and_records(database) == (expected, expected)


def test_tasks_loading_one_content_at_once_load_it_once(client, database, tmp_path):
    # The same bytes under six names: the two workers take them together, and the ledger's
    # lock per content lets one load while the others wait and then skip.
    folder = tmp_path / "in"
    folder.mkdir()
    first = generate(folder / "copy-0.bill", 20000, 5)
    for n in range(1, 6):
        shutil.copy(first, folder / f"copy-{n}.bill")
    summary = tallyscope.dask.convert(str(folder), 13, format="postgresql", dsn=database.dsn,
                                      client=client)
    assert (summary.written, summary.skipped) == (1, 5)
    assert rows_and_records(database) == (20000, 20000)
    assert database.query("SELECT count(*) FROM tallyscope_files") == "1"


def test_calls_and_a_file_that_grew(client, database, tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    path = generate(folder / "cdr.bill", 50, 3)
    summary = tallyscope.dask.convert(str(path), 13, format="postgresql", dsn=database.dsn,
                                      client=client, calls=True)
    assert summary.written == 1
    assert database.query("SELECT count(*) FROM calls") == "50"
    # Ten records more: the last ten again (after a 105-byte header).
    data = path.read_bytes()
    record = (len(data) - 105) // 50
    path.write_bytes(data + data[-10 * record:])
    left = tallyscope.dask.convert(str(path), 13, format="postgresql", dsn=database.dsn,
                                   client=client, calls=True)
    assert (left.written, left.rejected) == (0, 1)
    assert "grew after loading" in left.messages[0]
    reloaded = tallyscope.dask.convert(str(path), 13, format="postgresql", dsn=database.dsn,
                                       client=client, calls=True, reload_changed=True)
    assert (reloaded.written, reloaded.records) == (1, 60)
    assert rows_and_records(database) == (60, 60)
    assert database.query("SELECT count(*) FROM calls") == "60"


@pytest.mark.parametrize("arguments, message", [
    ({"format": "postgresql"}, "needs dsn="),
    ({"format": "postgresql", "dsn": "", "out_dir": "/tmp/x"}, "not out_dir"),
    ({"format": "postgresql", "dsn": "", "encoding": "gbk"}, "always utf-8"),
    ({"format": "jsonl"}, "needs out_dir"),
    ({"format": "jsonl", "out_dir": "/tmp/x", "dsn": ""}, "for format='postgresql'"),
])
def test_careless_arguments(tmp_path, arguments, message):
    with pytest.raises(ValueError, match=message):
        tallyscope.dask.convert(str(tmp_path), 13, **arguments)


def test_a_server_that_cannot_be_reached_fails_the_run(client, tmp_path):
    path = generate(tmp_path / "cdr.bill", 10, 1)
    with pytest.raises(RuntimeError, match="cannot connect"):
        tallyscope.dask.convert(str(path), 13, format="postgresql", client=client,
                                dsn=f"postgresql:///none?host={tmp_path}&connect_timeout=2")
