"""The docstrings of the native module are written in Markdown's inline style: `code` in single backticks,
lists right under the paragraph that introduces them, a bar in a ket (|0>). This extension reads them as
reStructuredText: code becomes inline literals, lists get the blank line they need, and bars outside code
are escaped. Docstrings written in Python are reStructuredText already and are left alone."""

from __future__ import annotations

import re
from typing import Any

import eqvora

CODE = re.compile(r"(?<!`)`([^`]+)`(?!`)")
LIST_ITEM = re.compile(r"(?:[-*]|\d+\.) ")
NATIVE_CLASSES = {*eqvora.__all__, "InternalFailure"}


def _escape(text: str) -> str:
    return text.replace("\\", "\\\\").replace("|", "\\|").replace("*", "\\*")


def _inline(line: str) -> str:
    parts = CODE.split(line)  # text, code, text, code, ..., text
    return "".join(f"``{part}``" if index % 2 else _escape(part) for index, part in enumerate(parts))


def to_rst(lines: list[str]) -> list[str]:
    out: list[str] = []
    for line in lines:
        starts_list = LIST_ITEM.match(line) is not None
        if starts_list and out and out[-1] and not LIST_ITEM.match(out[-1]) and not out[-1].startswith(" "):
            out.append("")
        out.append(_inline(line))
    return out


def _is_native(name: str) -> bool:
    """Whether `name` (``eqvora.Gate.from_name``) belongs to a class of the native module."""
    package, _, rest = name.partition(".")
    return package == "eqvora" and rest.partition(".")[0] in NATIVE_CLASSES


def setup(app: Any) -> dict[str, Any]:
    def process(app: Any, what: str, name: str, obj: Any, options: Any, lines: list[str]) -> None:
        if _is_native(name):
            lines[:] = to_rst(lines)

    app.connect("autodoc-process-docstring", process)
    return {"parallel_read_safe": True}
