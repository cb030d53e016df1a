"""The `eqvora` command's side of its process: closed standard streams, and SIGTERM met like Ctrl-C."""

from __future__ import annotations

import contextlib
import errno
import os
import signal
import sys
import threading
from collections.abc import Iterator
from types import FrameType

EXIT_TERMINATED = 128 + signal.SIGTERM


class Terminated(KeyboardInterrupt):
    """Raised by SIGTERM inside `sigterm_as_interrupt()`, so the files being written are cleaned up as on
    Ctrl-C."""


def _is_closed(fd: int) -> bool:
    try:
        os.fstat(fd)
    except OSError as error:
        return error.errno == errno.EBADF
    return False


def open_closed_streams() -> bool:
    """Gives a closed standard output or standard error the null device; returns whether standard output
    was closed.

    Left closed, the descriptor would be the next one a file opens, and the core's progress lines (written
    to descriptor 1) or failure reports (descriptor 2) would land in that file; and Python, which has no
    `sys.stderr` then, would print error lines to standard output instead.
    """
    closed = [fd for fd in (1, 2) if _is_closed(fd)]
    for fd in closed:
        null = os.open(os.devnull, os.O_WRONLY)
        if null != fd:
            os.dup2(null, fd)
            os.close(null)
    if 1 in closed:
        sys.stdout = open(1, "w", closefd=False)
    if 2 in closed:
        sys.stderr = open(2, "w", closefd=False)
    return 1 in closed


@contextlib.contextmanager
def sigterm_as_interrupt() -> Iterator[None]:
    """Inside the block, SIGTERM (sent by `kill`, `timeout`, service managers) raises `Terminated`. Only the
    main thread can set a signal handler, and a SIGTERM the parent chose to ignore stays ignored."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return

    def raise_terminated(signum: int, frame: FrameType | None) -> None:
        raise Terminated

    previous = signal.getsignal(signal.SIGTERM)
    if previous == signal.SIG_IGN or previous is None:
        yield
        return
    signal.signal(signal.SIGTERM, raise_terminated)
    try:
        yield
    finally:
        signal.signal(signal.SIGTERM, previous)
