"""`quiet()`: silences the process's standard output for the library calls inside a `with` block."""

from __future__ import annotations

import collections
import contextlib
import errno
import os
import sys
import threading
from collections.abc import Iterator

_STDOUT = 1

# One redirection for all the quiet blocks open at a time, in any thread: the first to enter points the
# process's standard output at the null device and the last to leave puts it back, so blocks may nest
# and overlap in any order.
_lock = threading.Lock()
_open_blocks: collections.Counter[int] = collections.Counter()  # by the thread that opened them
_saved: int | None = None  # a duplicate of the descriptor in place before the first block, or None if closed


@contextlib.contextmanager
def quiet() -> Iterator[None]:
    """Silences the process's standard output inside a ``with`` block.

    The searches print a progress line every 400 explored circuits, and the prover prints headings and
    progress lines, all written to the process's standard output (file descriptor 1) directly, so
    :func:`contextlib.redirect_stdout` cannot hide them. Inside ``with eqvora.quiet():`` descriptor 1 points
    at the null device, so they, and anything else the process writes there, are discarded::

        with eqvora.quiet():
            raw = eqvora.RawECCs.generate(evaluator, gates, 5)

    Python's ``sys.stdout`` is flushed on entry and on exit, so text printed before the block still appears
    and text printed inside it is discarded with the rest when ``sys.stdout`` writes to descriptor 1 (in a
    notebook it writes to the cell instead and still shows). Standard error is untouched: failure reports
    and the prover's progress bars (drawn only on a terminal) still appear.

    The previous standard output is restored when the block ends, also when it ends with an exception or
    Ctrl-C (``KeyboardInterrupt``). Blocks may be nested, and used from several threads: the output is
    restored when the last open block ends. A child process forked meanwhile keeps only the blocks of the
    thread that forked it: when that thread had none open, the child's standard output is restored.
    """
    _enter()
    try:
        yield
    finally:
        _leave()


def _flush_python_stdout() -> None:
    if sys.stdout is not None:
        with contextlib.suppress(OSError, ValueError):
            sys.stdout.flush()


def _duplicate_stdout() -> int | None:
    """A duplicate of descriptor 1, or None when standard output is closed (it is closed again on leaving)."""
    try:
        return os.dup(_STDOUT)
    except OSError as error:
        if error.errno != errno.EBADF:
            raise
        return None


def _enter() -> None:
    global _saved
    with _lock:
        if not _open_blocks:
            _flush_python_stdout()
            saved = _duplicate_stdout()
            try:
                null = os.open(os.devnull, os.O_WRONLY)  # descriptor 1 itself when standard output is closed
                if null != _STDOUT:
                    try:
                        os.dup2(null, _STDOUT)
                    finally:
                        os.close(null)
            except BaseException:
                if saved is not None:
                    os.close(saved)
                raise
            _saved = saved
        _open_blocks[threading.get_ident()] += 1


def _leave() -> None:
    with _lock:
        _open_blocks[threading.get_ident()] -= 1
        if _open_blocks[threading.get_ident()] == 0:
            del _open_blocks[threading.get_ident()]
        if not _open_blocks:
            _restore()


def _restore() -> None:
    global _saved
    _flush_python_stdout()
    saved, _saved = _saved, None
    if saved is None:
        os.close(_STDOUT)
    else:
        os.dup2(saved, _STDOUT)
        os.close(saved)


def _after_fork_in_child() -> None:
    """Only the forking thread lives on in a child: the blocks other threads had open will never end there,
    so they must not keep the child's standard output on the null device, and the lock (held across the
    fork) is the child's own again."""
    global _lock
    _lock = threading.Lock()
    mine = _open_blocks.pop(threading.get_ident(), 0)
    others = bool(_open_blocks)
    _open_blocks.clear()
    if mine:
        _open_blocks[threading.get_ident()] = mine
    elif others:
        _restore()


# The lock is held across a fork so that no other thread is halfway through a redirection at that moment.
os.register_at_fork(before=lambda: _lock.acquire(), after_in_parent=lambda: _lock.release(),
                    after_in_child=_after_fork_in_child)
