"""The files of the `eqvora` command: read and written with every failure turned into one line that says
what went wrong, and, for a file of the wrong kind, what the file seems to be."""

from __future__ import annotations

import errno
import os
import stat
import tempfile
from collections.abc import Callable
from typing import TypeVar

from . import InternalFailure
from ._cli_errors import CliError, describe, failure_reports_hidden, native_step
from .eqvora import ECCs, IdentityProver

T = TypeVar("T")

# The binary files of the command line, by kind: how to read one, and which commands do.
_BINARY_KINDS: dict[str, tuple[Callable[[str], object], str]] = {
    "collection": (ECCs.from_postcard, "`eqvora check` and `eqvora prove` read"),
    "prover": (IdentityProver.from_postcard, "`eqvora proof` and `eqvora prove --prover` read"),
}
# Text files, by kind: how one starts (after white space), and what reads it.
_TEXT_KINDS: dict[str, tuple[bytes, str]] = {
    "Quartz JSON": (b"[", "`eqvora prove` reads from a file named *.json"),
    "OpenQASM": (b"OPENQASM", "`eqvora.interop.from_qasm` reads"),
}


def read(path: str, kind: str, load: Callable[[str], T]) -> T:
    """`load(path)`, where `kind` names what the file should hold; every failure is a user error."""
    what = f"cannot read {kind} file {path}"
    if os.path.isdir(path):
        raise CliError(f"{what}: it is a directory")
    try:
        return native_step(what, lambda: load(path))
    except CliError:
        seems = _seems_to_be(path, kind)
        if seems is None:
            raise
        raise CliError(f"{what}: it {seems}") from None


def _seems_to_be(path: str, kind: str) -> str | None:
    """What the regular file at `path`, which failed to read as a `kind` file, seems to be, as words that
    follow "it" (None when it seems to be nothing the command line knows). Only a regular file is looked
    at again: a pipe's data is gone."""
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            return None
        with open(path, "rb") as file:
            start = file.read(64).lstrip()
    except OSError:
        return None
    if not start:
        return "is empty"
    for other, (prefix, readers) in _TEXT_KINDS.items():
        if start.startswith(prefix):
            # A file of the very kind expected is better described by the reader's own message.
            return f"looks like {other}, which {readers}" if other != kind else None
    for other, (load, readers) in _BINARY_KINDS.items():
        if other != kind and _loads(load, path):
            return f"looks like a {other} file, which {readers}"
    return None


def _loads(load: Callable[[str], object], path: str) -> bool:
    try:
        with failure_reports_hidden():
            load(path)
    except (OSError, ValueError, InternalFailure):
        return False
    return True


def check_writable(path: str) -> None:
    """Fails with a user error unless a file can be written at `path`: checked before the long work whose
    result it will hold. Creates the missing folders, as writing does; leaves an existing file untouched."""
    if not path:
        raise CliError("cannot write to an empty path: give a file name")
    folder = os.path.dirname(path) or "."
    try:
        os.makedirs(folder, exist_ok=True)
        if os.path.isdir(path):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        with tempfile.TemporaryFile(dir=folder):
            pass
    except OSError as error:
        raise CliError(f"cannot write {path}: {describe(error)}") from None


def write(path: str, dump: Callable[[str], None]) -> None:
    def create_and_dump() -> None:
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        dump(path)

    native_step(f"cannot write {path}", create_and_dump)
