#!/usr/bin/env bash
# Prepares a fresh machine for building and testing: CPython 3.13 in .venv, the Python packages, and the
# C++ test and benchmark libraries. Every step is skipped when it is already done.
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

if [ ! -f /usr/include/gtest/gtest.h ] || [ ! -f /usr/include/benchmark/benchmark.h ]; then
    echo "setup: installing GoogleTest and Google Benchmark with apt-get"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq libgtest-dev libbenchmark-dev >/dev/null
fi

if [ "${1:-}" = "--fuzz" ]; then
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

STAMP="$VENV/.requirements-installed"
if [ ! -f "$STAMP" ] || [ requirements-dev.txt -nt "$STAMP" ]; then
    echo "setup: installing Python packages into $VENV"
    "$VENV/bin/python" -m pip install -q --disable-pip-version-check -r requirements-dev.txt
    touch "$STAMP"
fi
