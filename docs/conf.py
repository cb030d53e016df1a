"""Sphinx configuration of the eqvora API reference, built by `make docs` into docs/_build/html."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "_ext"))

project = "eqvora"
author = "the eqvora developers"
copyright = "the eqvora developers"

extensions = ["sphinx.ext.autodoc", "native_docstrings", "stub_signatures", "cli_help"]
exclude_patterns = ["_build"]
html_theme = "alabaster"
html_static_path: list[str] = []

autodoc_member_order = "alphabetical"
autodoc_typehints = "signature"
