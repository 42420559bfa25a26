"""The input files of a conversion, named as the converter names them.

Paths, folders and glob patterns become a list of record files in the order tallyscope-cli
reads its arguments: each argument in turn, a folder as its regular files sorted by name byte
by byte, under the folder path with one trailing "/".
"""
import errno
import glob
import os
import re
import stat

# An export's unfinished file: ".NAME.tallyscope-XXXXXX" or ".tallyscope-XXXXXX".
_TEMPORARY_END = re.compile(r"\.tallyscope-[A-Za-z0-9]{6}\Z")


def is_temporary_name(name):
    return name.startswith(".") and _TEMPORARY_END.search(name) is not None


def _cannot_open(path):
    return FileNotFoundError(errno.ENOENT, "Cannot open file", path)


def folder_files(folder):
    """The regular files directly inside `folder`, sorted by name byte by byte.

    Sub-folders, FIFOs, sockets, devices, names that lead to no file and unfinished export files
    are left out; an entry that cannot be looked at raises, since it may hold records.
    """
    folder = os.fspath(folder)
    prefix = folder if folder.endswith("/") else folder + "/"
    names = []
    with os.scandir(prefix) as entries:
        for entry in entries:
            if is_temporary_name(entry.name):
                continue
            try:
                info = os.stat(prefix + entry.name)
            except OSError as error:
                if error.errno in (errno.ENOENT, errno.ELOOP, errno.ENOTDIR):
                    continue
                raise
            if stat.S_ISREG(info.st_mode):
                names.append(entry.name)
    names.sort(key=os.fsencode)
    return [prefix + name for name in names]


def _argument_files(path):
    if os.path.isdir(path):
        return folder_files(path)
    try:
        info = os.stat(path)
    except OSError:
        raise _cannot_open(path) from None
    # Opening a FIFO, socket or device can block a worker forever.
    if not stat.S_ISREG(info.st_mode):
        raise _cannot_open(path)
    return [path]


def input_files(paths_or_globs):
    """Every record file that `paths_or_globs` names, in the converter's order.

    A string that names no file but holds *, ? or [ is a glob pattern; its matches, sorted byte
    by byte, stand for themselves as arguments. A pattern that matches nothing raises.
    """
    if isinstance(paths_or_globs, (str, bytes, os.PathLike)):
        paths_or_globs = [paths_or_globs]
    files = []
    for item in paths_or_globs:
        item = os.fsdecode(os.fspath(item))
        if os.path.lexists(item) or not glob.has_magic(item):
            files += _argument_files(item)
            continue
        matches = sorted(glob.glob(item), key=os.fsencode)
        if not matches:
            raise FileNotFoundError(errno.ENOENT, "No file matches the pattern", item)
        for match in matches:
            files += _argument_files(match)
    return files
