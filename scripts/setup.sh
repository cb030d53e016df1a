#!/usr/bin/env bash
# Prepares a fresh machine for building and testing: CPython 3.13 in .venv, the Python packages, and the
# C++ test and benchmark libraries. Every step is skipped when it is already done.
#   setup.sh          everything that `make test`, `make docs` and `make bench` need
#   setup.sh --demo   only what `make demo` needs: .venv with the packages of requirements-demo.txt
#   setup.sh --fuzz   clang and its fuzzer runtime
set -euo pipefail
cd "$(dirname "$0")/.."
VENV="${VENV:-.venv}"

find_python() {
    if command -v python3.13 >/dev/null 2>&1 && python3.13 -c 'import sys' >/dev/null 2>&1; then
        command -v python3.13
        return
    fi
    if command -v pyenv >/dev/null 2>&1; then
        local candidate
        candidate="$(ls -d "$(pyenv root)"/versions/3.13.*/bin/python3.13 2>/dev/null | sort -V | tail -n 1 || true)"
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            echo "$candidate"
            return
        fi
    fi
    echo "error: CPython 3.13 not found: neither python3.13 on PATH nor \$(pyenv root)/versions/3.13.*" >&2
    exit 1
}

MODE="${1:-}"

if [ "$MODE" != "--demo" ] && { [ ! -f /usr/include/gtest/gtest.h ] || [ ! -f /usr/include/benchmark/benchmark.h ]; }; then
    echo "setup: installing GoogleTest and Google Benchmark with apt-get"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq libgtest-dev libbenchmark-dev >/dev/null
fi

if [ "$MODE" = "--fuzz" ]; then
    if ! command -v clang++ >/dev/null 2>&1 || [ ! -d /usr/lib/llvm-14/lib/clang ] || \
        ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
        echo "setup: installing clang and its fuzzer runtime with apt-get"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq clang libclang-rt-14-dev >/dev/null
    fi
    exit 0
fi

if [ ! -x "$VENV/bin/python" ]; then
    PY="$(find_python)"
    echo "setup: creating $VENV with $PY"
    "$PY" -m venv "$VENV"
fi

# Whether the packages of requirements file $1 were installed after its last change (and after that of
# requirements-demo.txt, which requirements-dev.txt includes).
up_to_date() {
    local stamp="$VENV/.$1.installed"
    [ -f "$stamp" ] && [ ! requirements-demo.txt -nt "$stamp" ] && [ ! "$1" -nt "$stamp" ]
}
install() {
    up_to_date "$1" && return
    echo "setup: installing $2 into $VENV"
    "$VENV/bin/python" -m pip install -q --disable-pip-version-check -r "$1"
    touch "$VENV/.$1.installed"
}
if [ "$MODE" = "--demo" ]; then
    # A full setup serves the demo as well.
    up_to_date requirements-dev.txt || install requirements-demo.txt "the package's dependencies (NumPy, pybind11)"
else
    install requirements-dev.txt "the Python packages for tests, docs and the optional extras"
fi
