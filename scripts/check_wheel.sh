#!/usr/bin/env bash
# Proves the package installs the way users install it: builds the wheel with `pip wheel .` (in pip's
# isolated build environment, as a user's build runs), installs it into a fresh virtual environment outside
# the checkout, and runs the package from there: import, version, and a small generate-then-check.
set -euo pipefail
cd "$(dirname "$0")/.."
VENV="${VENV:-.venv}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

echo "check-wheel: building the wheel"
"$VENV/bin/python" -m pip wheel -q --disable-pip-version-check --no-deps --wheel-dir "$WORK/dist" .
WHEEL="$(ls "$WORK"/dist/eqvora-*.whl)"
echo "check-wheel: installing $(basename "$WHEEL") into a fresh virtual environment"
"$VENV/bin/python" -m venv "$WORK/venv"
"$WORK/venv/bin/python" -m pip install -q --disable-pip-version-check "$WHEEL"

cd "$WORK"
PY="$WORK/venv/bin/python"
"$PY" - "$WORK/venv" <<'PYTHON'
import importlib.metadata
import pathlib
import sys

import eqvora

venv = pathlib.Path(sys.argv[1]).resolve()
for module in (eqvora, eqvora.eqvora):
    assert venv in pathlib.Path(module.__file__).resolve().parents, f"{module.__name__} from {module.__file__}"
assert eqvora.__version__ == importlib.metadata.version("eqvora"), eqvora.__version__
assert eqvora.Evaluator.seeded(2, 7).initial_key() == eqvora.Evaluator.seeded(2, 7).initial_key()
print(f"check-wheel: import eqvora {eqvora.__version__} from {pathlib.Path(eqvora.__file__).parent}")
PYTHON
test "$("$WORK/venv/bin/eqvora" --version)" = "eqvora $("$PY" -c 'import eqvora; print(eqvora.__version__)')"
"$WORK/venv/bin/eqvora" generate h,cx,t --qubits 2 --max-size 3 --seed 7 -q --out eccs.bin --quartz eccs.json
"$WORK/venv/bin/eqvora" check eccs.bin
