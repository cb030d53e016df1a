"""The live status line of `eqvora generate` on a terminal.

Instead of the search's hundreds of progress lines, one line on standard error is redrawn in place: the
search's counters, its rate and the time elapsed, then the step that follows (simplifying, writing). The
search reports its counters through a callback every 400 explored circuits, on the calling thread, so the
line costs the search one Python call per 400 circuits and needs no thread of its own.
"""

from __future__ import annotations

import shutil
import time
from collections.abc import Callable
from types import TracebackType
from typing import TextIO

REDRAW_INTERVAL = 0.1  # seconds: a terminal cannot show more, and redrawing costs the search time


class StatusLine:
    """One line of text on a terminal stream, redrawn in place and cleared when the `with` block ends."""

    def __init__(self, stream: TextIO, clock: Callable[[], float] = time.monotonic) -> None:
        self._stream = stream
        self._clock = clock
        self._started = clock()
        self._last_drawn: float | None = None
        self._drawn = False

    def elapsed(self) -> float:
        """Seconds since the line was made."""
        return self._clock() - self._started

    def show(self, text: str, *, throttle: bool = False) -> None:
        """Replaces the line by `text`, cut to the terminal's width so that it never wraps. With `throttle`,
        skips the redraw when the line was drawn less than a tenth of a second ago."""
        now = self._clock()
        if throttle and self._last_drawn is not None and now - self._last_drawn < REDRAW_INTERVAL:
            return
        self._last_drawn = now
        width = shutil.get_terminal_size().columns - 1
        self._stream.write("\r" + text[:width] + "\x1b[K")
        self._stream.flush()
        self._drawn = True

    def clear(self) -> None:
        """Erases the line, so that what is printed next starts on a clean line."""
        if self._drawn:
            self._stream.write("\r\x1b[K")
            self._stream.flush()
            self._drawn = False

    def __enter__(self) -> StatusLine:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        self.clear()


class GenerateStatus:
    """What `eqvora generate` shows on the status line: the search's counters, then each later step."""

    def __init__(self, line: StatusLine) -> None:
        self._line = line

    def report(self, explored: int, queued: int, classes: int, circs: int, circs_perm: int) -> None:
        """The search's progress callback (see `RawECCs._generate_with_progress`)."""
        seconds = self._line.elapsed()
        rate = f" ({explored / seconds:,.0f}/s)" if seconds > 0 else ""
        self._line.show(f"searching: {explored:,} explored{rate}, {queued:,} queued, {classes:,} classes, "
                        f"{_seconds(seconds)}", throttle=True)

    def step(self, text: str) -> None:
        """Shows that the command has moved on to the step `text` (for example "simplifying")."""
        self._line.show(f"{text}, {_seconds(self._line.elapsed())}")


def _seconds(seconds: float) -> str:
    return f"{seconds:.1f} s"
