"""The manifest of a conversion into part files: read, and written atomically."""
import json
import os
import secrets
import string

MANIFEST_NAME = "manifest.json"
MANIFEST_VERSION = 1

_UNIQUE_LETTERS = string.ascii_letters + string.digits


def load_manifest(out_dir):
    """The manifest in `out_dir` as a dict, or None when there is none."""
    path = os.path.join(out_dir, MANIFEST_NAME)
    try:
        with open(path, encoding="utf-8") as file:
            manifest = json.load(file)
    except FileNotFoundError:
        return None
    except (OSError, ValueError) as error:
        raise ValueError(f"Cannot read the manifest {path}: {error}") from error
    if not isinstance(manifest, dict) or manifest.get("version") != MANIFEST_VERSION:
        raise ValueError(f"{path} is not a manifest this version writes")
    return manifest


def _create_temporary(target):
    """Opens a new hidden file beside `target`, named as the exports name their unfinished
    files (".NAME.tallyscope-XXXXXX"), so folder reading never takes it for records."""
    folder, name = os.path.split(target)
    for _ in range(100):
        unique = "".join(secrets.choice(_UNIQUE_LETTERS) for _ in range(6))
        path = os.path.join(folder, f".{name}.tallyscope-{unique}")
        try:
            return path, os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
        except FileExistsError:
            continue
    raise FileExistsError(f"Cannot make a temporary file beside {target}")


def write_manifest(out_dir, manifest):
    """Replaces the manifest only once the new one is whole on disk."""
    target = os.path.join(out_dir, MANIFEST_NAME)
    text = json.dumps(manifest, indent=1, ensure_ascii=False).encode("utf-8") + b"\n"
    temporary, fd = _create_temporary(target)
    try:
        with os.fdopen(fd, "wb") as file:
            file.write(text)
            file.flush()
            os.fsync(file.fileno())
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise
    # The rename itself survives a power cut only once the folder is flushed.
    folder = os.open(out_dir, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)
