"""A PostgreSQL server of its own for a test or a benchmark: a fresh data folder, a Unix socket
in a private folder, no TCP port, run as user postgres when started by root, removed after.

    with PostgresServer() as server:
        server.dsn        # "postgresql:///tallyscope?host=...&user=tallyscope"
        server.query("SELECT count(*) FROM tallyscope_files")
"""

import glob
import os
import shutil
import subprocess
import tempfile


class ServerUnavailable(RuntimeError):
    """No server could be started here: the binaries are missing, or initdb or pg_ctl failed."""


def _newest_bin():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/pg_ctl"),
                   key=lambda path: int(path.split("/")[4]) if path.split("/")[4].isdigit() else 0)
    return os.path.dirname(found[-1]) if found else None


class PostgresServer:
    def __init__(self):
        self.bin = _newest_bin()
        if not self.bin:
            raise ServerUnavailable(
                "PostgreSQL's server is not installed (Debian package postgresql)")
        self.folder = tempfile.mkdtemp(prefix="tallyscope-pg-")
        self.socket = os.path.join(self.folder, "socket")
        os.mkdir(self.socket)
        self._as_user = []
        try:
            if os.geteuid() == 0:  # the server refuses to run as root
                self._as_user = ["runuser", "-u", "postgres", "--"]
                try:
                    shutil.chown(self.folder, "postgres")
                    shutil.chown(self.socket, "postgres")
                except LookupError:
                    raise ServerUnavailable("no user postgres to run the server as") from None
            self._run(self._as_user + [self.bin + "/initdb", "-D", self.folder + "/data",
                                       "-U", "tallyscope", "-E", "UTF8", "--locale=C",
                                       "--auth-local=trust", "--auth-host=reject"])
            self.start()
            self._run([self.bin + "/psql", "-X", "-q", "-d",
                       "postgresql:///postgres?host=%s&user=tallyscope" % self.socket,
                       "-c", "CREATE DATABASE tallyscope"])
        except ServerUnavailable:
            self.close()
            raise
        self.dsn = "postgresql:///tallyscope?host=%s&user=tallyscope" % self.socket

    @staticmethod
    def _run(command):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, check=False)
        if done.returncode != 0:
            program = next(word for word in command if word.startswith("/"))
            raise ServerUnavailable("%s failed: %s" % (os.path.basename(program),
                                                      done.stdout.strip()))
        return done.stdout

    def start(self):
        self._run(self._as_user + [
            self.bin + "/pg_ctl", "-D", self.folder + "/data", "-l", self.folder + "/log", "-w",
            "-t", "60", "-o", "-k %s -c listen_addresses='' -c fsync=off" % self.socket, "start"])

    def stop(self):
        subprocess.run(self._as_user + [self.bin + "/pg_ctl", "-D", self.folder + "/data",
                                        "-m", "immediate", "-w", "stop"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def psql(self, *args):
        """psql's output, tuples only and unaligned, of the database tallyscope."""
        return self._run([self.bin + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                          "-d", self.dsn, *args])

    def query(self, sql):
        return self.psql("-c", sql).strip()

    def close(self):
        if os.path.exists(self.folder + "/data/postmaster.pid"):
            self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
