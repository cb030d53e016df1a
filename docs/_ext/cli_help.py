"""The ``eqvora-help`` directive: the help of the command line and of each of its commands, as printed."""

from __future__ import annotations

import argparse
import os
from collections.abc import Iterator
from typing import Any

from docutils import nodes
from docutils.parsers.rst import Directive

from eqvora.cli import build_parser


class CliHelp(Directive):
    def run(self) -> list[nodes.Node]:
        # argparse wraps help to the terminal's width: the same width on every machine.
        columns = os.environ.get("COLUMNS")
        os.environ["COLUMNS"] = "100"
        try:
            return list(_help_sections())
        finally:
            if columns is None:
                del os.environ["COLUMNS"]
            else:
                os.environ["COLUMNS"] = columns


def _help_sections() -> Iterator[nodes.Node]:
    parser = build_parser()
    yield nodes.literal_block(text=parser.format_help())
    commands = next(action for action in parser._actions if isinstance(action, argparse._SubParsersAction))
    for name, command in commands.choices.items():
        section = nodes.section(ids=[f"command-{name}"])
        section += nodes.title(text=f"eqvora {name}")
        section += nodes.literal_block(text=command.format_help())
        yield section


def setup(app: Any) -> dict[str, Any]:
    app.add_directive("eqvora-help", CliHelp)
    return {"parallel_read_safe": True}
