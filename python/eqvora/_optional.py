"""Work put off until it is needed: optional dependencies (`require`) and tables built on first use (`once`)."""

from __future__ import annotations

import importlib
from collections.abc import Callable
from functools import cache
from types import ModuleType
from typing import TypeVar

T = TypeVar("T")


def once(build: Callable[[], T]) -> Callable[[], T]:
    """`build`, run on the first call only: tables are built when first needed, not at import."""
    return cache(build)


def require(module: str, extra: str, what: str, note: str = "") -> ModuleType:
    """The module `module`, imported; when it is missing, an ``ImportError`` saying that `what` needs it and
    which extra of eqvora installs it (`note` adds what pip cannot install)."""
    try:
        return importlib.import_module(module)
    except ImportError as error:
        raise ImportError(f"{what} needs the Python package {module}: pip install 'eqvora[{extra}]'{note}") \
            from error
