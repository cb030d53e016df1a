# eqvora: `make demo` runs the main job on a built-in default; `make test` runs every test.
# Both set up a fresh machine first (scripts/setup.sh) and rebuild only what changed. The demo sets up
# and builds only what it runs: the package's own Python dependencies and the extension module.

VENV ?= .venv
BUILD ?= build
PYTHON := $(VENV)/bin/python
CMAKE_FLAGS ?=

.PHONY: all setup setup-demo build test test-asan check-wheel demo bench fuzz docs clean

all: build

setup:
	@VENV=$(VENV) bash scripts/setup.sh

setup-demo:
	@VENV=$(VENV) bash scripts/setup.sh --demo

# One build folder for both: the demo configures it without the C++ tests (which need GoogleTest) when it
# is the first to come, and `make build` turns them on once.
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DPython_EXECUTABLE=$(abspath $(PYTHON)) \
	-Dpybind11_DIR=$$($(PYTHON) -m pybind11 --cmakedir) $(CMAKE_FLAGS)

build: setup
	@grep -qs '^EQVORA_TESTS:BOOL=ON$$' $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DEQVORA_TESTS=ON
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure
	$(PYTHON) -m pytest -q tests/python

# The C++ and Python suites against a build with AddressSanitizer and UndefinedBehaviorSanitizer. The
# extension goes to its own package folder so the regular build stays untouched; Python itself is not
# instrumented, so the ASan runtime (and libstdc++, whose throw ASan intercepts) is preloaded. The tests
# marked `ray` are deselected: Ray starts its own processes (raylet, object store, workers), which inherit
# the preloaded runtime and do not run under it.
ASAN_BUILD := $(BUILD)-asan
ASAN_PKG := $(abspath $(ASAN_BUILD)/pkg/eqvora)
test-asan: setup
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DEQVORA_SANITIZE=ON -DPython_EXECUTABLE=$(abspath $(PYTHON)) \
		-Dpybind11_DIR=$$($(PYTHON) -m pybind11 --cmakedir) -DEQVORA_PACKAGE_DIR=$(ASAN_PKG)
	cmake --build $(ASAN_BUILD)
	@for f in python/eqvora/*; do case "$$f" in *.so|*/__pycache__) ;; \
		*) ln -sfn "$(abspath .)/$$f" "$(ASAN_PKG)/";; esac; done
	ctest --test-dir $(ASAN_BUILD) --output-on-failure
	LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libstdc++.so)" \
		ASAN_OPTIONS=detect_leaks=0 PYTHONPATH=$(dir $(ASAN_PKG)) \
		$(PYTHON) -m pytest -q -p no:cacheprovider -o pythonpath= -m "not ray" tests/python

# Builds the wheel as `pip wheel .` does, installs it into a fresh virtual environment outside the checkout
# and runs the package from there (scripts/check_wheel.sh).
check-wheel: setup
	@VENV=$(VENV) bash scripts/check_wheel.sh

demo: setup-demo
	@test -f $(BUILD)/CMakeCache.txt || { echo "demo: configuring $(BUILD)/ for the extension module alone"; \
		$(CONFIGURE) -DEQVORA_TESTS=OFF >/dev/null; }
	@echo "demo: building the C++ core and the extension module (a few minutes on a fresh clone, then only what changed)"
	@cmake --build $(BUILD) --target eqvora_ext
	PYTHONPATH=python $(PYTHON) -m eqvora.demo

# The API reference, generated from the docstrings and the typing stubs into docs/_build/html. Warnings
# fail the build, so the reference stays in step with the code.
docs: build
	PYTHONPATH=python $(PYTHON) -m sphinx -W --keep-going -q -b html docs docs/_build/html

# The search workloads of bench/ run on the in-tree package, so bench also builds it.
bench: build
	@test -f $(BUILD)-bench/CMakeCache.txt || cmake -S . -B $(BUILD)-bench -G Ninja \
		-DEQVORA_BENCH=ON -DEQVORA_TESTS=OFF -DEQVORA_PYTHON=OFF
	cmake --build $(BUILD)-bench --target eqvora_bench eqvora_prover_build
	$(BUILD)-bench/eqvora_bench --benchmark_min_time=0.2
	PYTHONPATH=python $(PYTHON) bench/bench_search.py
	PYTHONPATH=python $(PYTHON) bench/bench_prover.py
	PYTHONPATH=python $(PYTHON) bench/bench_distributed.py
	PYTHONPATH=python $(PYTHON) bench/bench_interop.py
	PYTHONPATH=python $(PYTHON) bench/bench_certify.py
	PYTHONPATH=python $(PYTHON) bench/bench_optimize.py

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
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz docs/_build python/eqvora/eqvora*.so
