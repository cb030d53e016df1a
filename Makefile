# eqvora: `make demo` runs the main job on a built-in default; `make test` runs every test.
# Both set up a fresh machine first (scripts/setup.sh) and rebuild only what changed.

VENV ?= .venv
BUILD ?= build
PYTHON := $(VENV)/bin/python
CMAKE_FLAGS ?=

.PHONY: all setup build test test-cpp test-python demo bench clean

all: build

setup:
	@VENV=$(VENV) bash scripts/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -G Ninja -DPython_EXECUTABLE=$(abspath $(PYTHON)) \
		-Dpybind11_DIR=$$($(PYTHON) -m pybind11 --cmakedir) $(CMAKE_FLAGS)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure
	$(PYTHON) -m pytest -q tests/python

demo: build
	PYTHONPATH=python $(PYTHON) -m eqvora.demo

# The search workloads of bench/ run on the in-tree package, so bench also builds it.
bench: build
	@test -f $(BUILD)-bench/CMakeCache.txt || cmake -S . -B $(BUILD)-bench -G Ninja \
		-DPython_EXECUTABLE=$(abspath $(PYTHON)) -Dpybind11_DIR=$$($(PYTHON) -m pybind11 --cmakedir) \
		-DEQVORA_BENCH=ON -DEQVORA_TESTS=OFF -DEQVORA_PACKAGE_DIR=$(abspath $(BUILD)-bench/python)
	cmake --build $(BUILD)-bench --target eqvora_bench
	$(BUILD)-bench/eqvora_bench --benchmark_min_time=0.2
	PYTHONPATH=python $(PYTHON) bench/bench_search.py

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan python/eqvora/eqvora*.so
