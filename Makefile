# eqvora: `make demo` runs the main job on a built-in default; `make test` runs every test.
# Both set up a fresh machine first (scripts/setup.sh) and rebuild only what changed.

VENV ?= .venv
BUILD ?= build
PYTHON := $(VENV)/bin/python
CMAKE_FLAGS ?=

.PHONY: all setup build test demo bench fuzz clean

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

bench: setup
	@test -f $(BUILD)-bench/CMakeCache.txt || cmake -S . -B $(BUILD)-bench -G Ninja \
		-DPython_EXECUTABLE=$(abspath $(PYTHON)) -Dpybind11_DIR=$$($(PYTHON) -m pybind11 --cmakedir) \
		-DEQVORA_BENCH=ON -DEQVORA_TESTS=OFF -DEQVORA_PACKAGE_DIR=$(abspath $(BUILD)-bench/python)
	cmake --build $(BUILD)-bench --target eqvora_bench
	$(BUILD)-bench/eqvora_bench --benchmark_min_time=0.2

# Runs every libFuzzer target of fuzz/ for FUZZ_SECONDS each (needs clang; scripts/setup.sh --fuzz
# installs it). Corpora grow in $(BUILD)-fuzz/corpus; crashing inputs land in $(BUILD)-fuzz/findings.
FUZZ_SECONDS ?= 60
fuzz: setup
	@VENV=$(VENV) bash scripts/setup.sh --fuzz
	@test -f $(BUILD)-fuzz/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DEQVORA_FUZZ=ON -DEQVORA_PYTHON=OFF -DEQVORA_TESTS=OFF
	cmake --build $(BUILD)-fuzz
	@bash scripts/run_fuzzers.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz python/eqvora/eqvora*.so
