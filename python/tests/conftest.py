"""Fixtures of the Python tests: the converter and the sample files of the build.

ctest sets TALLYSCOPE_CLI, TALLYSCOPE_SAMPLES and PYTHONPATH (build/python); run by hand,
`/usr/bin/python3 -m pytest python/tests` finds them in build/.
"""

import os
import pathlib
import subprocess
import sys

import pytest

_BUILD = pathlib.Path(__file__).resolve().parents[2] / "build"
if not any(pathlib.Path(p, "tallyscope", "__init__.py").exists() for p in sys.path if p):
    sys.path.insert(0, str(_BUILD / "python"))


@pytest.fixture(scope="session")
def cli():
    """The path of tallyscope-cli."""
    return os.environ.get("TALLYSCOPE_CLI", str(_BUILD / "bin" / "tallyscope-cli"))


@pytest.fixture(scope="session")
def samples():
    """The folder of sample folders, one per type: samples / "0-HALVEX-CX1-V2-0-0-4-SC"."""
    return pathlib.Path(os.environ.get("TALLYSCOPE_SAMPLES", str(_BUILD / "samples")))


@pytest.fixture(scope="session")
def sample_folder(samples):
    """sample_folder(T): the sample folder of type T."""

    def find(type_index):
        found = sorted(samples.glob("%d-*" % type_index))
        assert found, "no sample folder for type %d in %s" % (type_index, samples)
        return found[0]

    return find


@pytest.fixture(scope="session")
def run_cli(cli):
    """run_cli(ARG, ...): the converter's standard output as bytes; fails on a non-zero exit."""

    def run(*args):
        done = subprocess.run([cli, *map(str, args)], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, check=False)
        assert done.returncode == 0, done.stderr.decode(errors="replace")
        return done.stdout

    return run
