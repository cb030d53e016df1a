"""How the `eqvora` command reports what went wrong: one line on standard error, exit status 2."""

from __future__ import annotations

import contextlib
import os
import sys
from collections.abc import Callable, Iterator
from typing import TypeVar

from . import InternalFailure

EXIT_OK, EXIT_NEGATIVE, EXIT_USAGE = 0, 1, 2
QUOTE_LIMIT = 80  # characters of file text quoted in an error line
_STDERR = 2
_UNKNOWN_GATE = "Failed to deserialize Gate16 from "

T = TypeVar("T")


class CliError(Exception):
    """A user error: reported as one line on standard error, with exit status 2."""


def fail(message: str) -> int:
    """Reports a user error on standard error, after whatever standard output still holds."""
    try:
        sys.stdout.flush()
    except OSError:
        discard_stdout()
    print(f"eqvora: error: {message}", file=sys.stderr)
    return EXIT_USAGE


def discard_stdout() -> None:
    """Points standard output at the null device, so that what it could not write is dropped quietly when
    the interpreter flushes it at exit."""
    try:
        fd = sys.stdout.fileno()
    except (AttributeError, OSError, ValueError):
        return  # not a file (a test's capture): nothing is flushed at exit
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, fd)
    os.close(devnull)


def native_step(what: str, step: Callable[[], T], *, show_stderr: bool = False) -> T:
    """Runs `step`, turning the failures that bad files and paths cause into a user error saying `what`.
    The core's reports of internal failures are hidden unless `show_stderr` (for steps that draw progress
    on standard error): the error line says what went wrong."""
    # The core flushes Python's standard output before it prints: a failure to write that output is not
    # the step's own, so it is met here.
    sys.stdout.flush()
    try:
        if show_stderr:
            return step()
        with failure_reports_hidden():
            return step()
    except (OSError, ValueError, InternalFailure) as failure:
        raise CliError(f"{what}: {describe(failure)}") from None


@contextlib.contextmanager
def failure_reports_hidden() -> Iterator[None]:
    """Points standard error at the null device inside the block. The core writes the report of an internal
    failure there, with the source file and line of the failed check, before it raises: useful in a
    script, but a user of the command line needs the one error line alone."""
    with contextlib.suppress(OSError, ValueError):
        sys.stderr.flush()
    saved = os.dup(_STDERR)
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(null, _STDERR)
        yield
    finally:
        os.dup2(saved, _STDERR)
        os.close(saved)
        os.close(null)


def describe(failure: BaseException, limit: int = 200) -> str:
    """The failure's message on one printable line: file contents can put any bytes into it."""
    if isinstance(failure, OSError) and failure.strerror and failure.filename:
        text = f"{failure.strerror}: {failure.filename}"
    elif str(failure).startswith(_UNKNOWN_GATE):
        # The core's name of the gate type means nothing to a user; the name read may be any length.
        return f"it names an unknown gate '{quote(str(failure).removeprefix(_UNKNOWN_GATE))}'"
    else:
        text = str(failure)
    text = printable(text)
    return text if len(text) <= limit else text[:limit] + "…"


def quote(text: str) -> str:
    """File text for an error line: printable, and at most `QUOTE_LIMIT` characters of it, then "…"."""
    text = printable(text)
    return text if len(text) <= QUOTE_LIMIT else text[:QUOTE_LIMIT] + "…"


def printable(text: str) -> str:
    """`text` with every character a terminal would act on written as its escape."""
    return "".join(char if char.isprintable() else repr(char)[1:-1] for char in text)
