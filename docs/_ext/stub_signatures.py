"""Signatures with types for the native classes, read from the typing stubs.

The native module carries text signatures without types; the stubs beside it (``eqvora/eqvora.pyi``) carry
the types. This extension parses the stubs and gives autodoc their signatures, with the stubs' private
aliases written out, so the reference shows what the type checker sees.
"""

from __future__ import annotations

import ast
import copy
from pathlib import Path
from typing import Any

import eqvora

STUB = Path(eqvora.__file__).with_name("eqvora.pyi")


class _ExpandAliases(ast.NodeTransformer):
    """Replaces each private alias (``_Floats``) by its definition."""

    def __init__(self, aliases: dict[str, ast.expr]) -> None:
        self._aliases = aliases

    def visit_Name(self, node: ast.Name) -> ast.AST:
        if node.id in self._aliases:
            return self.visit(copy.deepcopy(self._aliases[node.id]))
        return node


def _signature(function: ast.FunctionDef, expand: _ExpandAliases, is_method: bool) -> tuple[str, str]:
    arguments = expand.visit(copy.deepcopy(function.args))
    if is_method:
        (arguments.posonlyargs or arguments.args).pop(0)
    returns = ast.unparse(expand.visit(copy.deepcopy(function.returns))) if function.returns else ""
    return f"({ast.unparse(arguments)})", returns


def _is_static(function: ast.FunctionDef) -> bool:
    return any(isinstance(d, ast.Name) and d.id == "staticmethod" for d in function.decorator_list)


def stub_signatures(stub: Path) -> dict[str, tuple[str, str]]:
    """Signatures by qualified name (``eqvora.Gate.from_name``; a class's is its constructor's) as (arguments,
    return annotation). Overloaded functions are left out: autodoc shows one signature per function."""
    module = ast.parse(stub.read_text())
    aliases = {target.id: node.value for node in module.body if isinstance(node, ast.Assign)
               for target in node.targets if isinstance(target, ast.Name) and target.id.startswith("_")}
    expand = _ExpandAliases(aliases)
    signatures: dict[str, tuple[str, str]] = {}
    overloaded: set[str] = set()
    for cls in (node for node in module.body if isinstance(node, ast.ClassDef)):
        for function in (node for node in cls.body if isinstance(node, ast.FunctionDef)):
            name = f"eqvora.{cls.name}" if function.name == "__init__" else f"eqvora.{cls.name}.{function.name}"
            arguments, returns = _signature(function, expand, not _is_static(function))
            if name in signatures:
                overloaded.add(name)
            signatures[name] = arguments, "" if function.name == "__init__" else returns
    return {name: signature for name, signature in signatures.items() if name not in overloaded}


def setup(app: Any) -> dict[str, Any]:
    signatures = stub_signatures(STUB)

    def typed_signature(app: Any, what: str, name: str, obj: Any, options: Any, signature: str | None,
                        return_annotation: str | None) -> tuple[str, str] | None:
        # Only where the native module has a signature at all: classes without a constructor have none.
        if signature is None or what not in ("class", "method", "function"):
            return None
        return signatures.get(name)

    app.connect("autodoc-process-signature", typed_signature)
    return {"parallel_read_safe": True}
