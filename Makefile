# Thin wrapper over CMake and Ninja for the two everyday commands:
#   make demo   builds the library and the command-line host (build/bin/tarvik)
#               and runs the host on the example data
#   make test   builds everything and runs every test
# and for the others: make python (the Python package in a virtual
# environment), make test-python (its tests alone; make test runs them too),
# make test-sanitize, make test-tsan, make bench, make fuzz, make install.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
CMAKE ?= cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# ON in CI: warnings in our code fail the build there, not in a user's.
WERROR ?= OFF
# Debian's Python, which CI has: its venv sees Debian's setuptools, wheel,
# numpy and scipy, where the python3 on a PATH may be another Python. The
# package is installed into a virtual environment in the build folder and
# tested from another folder.
PYTHON ?= /usr/bin/python3
PY_BUILD = $(abspath $(BUILD))/python
VENV ?= $(PY_BUILD)/venv

.PHONY: all build demo test python test-python test-sanitize test-python-sanitize test-tsan bench \
  fuzz install clean

all: build

$(BUILD)/build.ninja:
	$(CMAKE) -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DTARVIK_WERROR=$(WERROR)

build: $(BUILD)/build.ninja
	$(CMAKE) --build $(BUILD)

# Only what the demo runs, so that it shows results within seconds.
demo: $(BUILD)/build.ninja
	$(CMAKE) --build $(BUILD) --target tarvik_cli
	./examples/demo.sh $(BUILD)/bin/tarvik

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-python

# The package builds its own copy of the library (Release) in
# $(PY_BUILD)/build; a venv made by another Python is made again.
PYTHON_NEEDS = make python: $(PYTHON) cannot import setuptools and wheel (Debian: python3-venv \
  python3-setuptools python3-wheel python3-pip), or name another Python with PYTHON=
python:
	@$(PYTHON) -c "import setuptools, wheel" 2>/dev/null || { echo "$(PYTHON_NEEDS)" >&2; exit 1; }
	$(VENV)/bin/python -c "import setuptools, wheel" 2>/dev/null || \
	  $(PYTHON) -m venv --clear --system-site-packages $(VENV)
	TARVIK_BUILD_DIR=$(PY_BUILD)/build $(VENV)/bin/python -m pip install --quiet --no-index \
	  --no-build-isolation --no-deps --force-reinstall --disable-pip-version-check \
	  --root-user-action=ignore ./python
	@echo "make python: tarvik is installed in $(VENV); run $(VENV)/bin/python, or first" \
	  ". $(VENV)/bin/activate"

test-python: python
	mkdir -p $(PY_BUILD)/run
	cd $(PY_BUILD)/run && env -u TARVIK_LIBRARY $(VENV)/bin/python -m pytest -q \
	  -p no:cacheprovider --rootdir $(CURDIR)/python $(CURDIR)/python/tests \
	  --doctest-modules --pyargs tarvik

$(SANITIZE_BUILD)/build.ninja:
	$(CMAKE) -S . -B $(SANITIZE_BUILD) -G Ninja -DTARVIK_SANITIZE=ON -DTARVIK_WERROR=ON \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1"

test-sanitize: $(SANITIZE_BUILD)/build.ninja
	$(CMAKE) --build $(SANITIZE_BUILD)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-python-sanitize

# The Python tests on the sanitized library: Python is not built with the
# sanitizers, so their runtimes (GCC's, as the build's) are preloaded, and
# Python allocates with malloc so that ASan sees the arrays it passes.
test-python-sanitize:
	cd $(SANITIZE_BUILD) && PYTHONMALLOC=malloc \
	  LD_PRELOAD="$$($(CXX) -print-file-name=libasan.so) $$($(CXX) -print-file-name=libubsan.so)" \
	  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  TARVIK_LIBRARY=$(abspath $(SANITIZE_BUILD))/lib/libtarvik.so PYTHONPATH=$(CURDIR)/python \
	  $(PYTHON) -m pytest -q -p no:cacheprovider --rootdir $(CURDIR)/python $(CURDIR)/python/tests

# Native calls from many threads at once, under ThreadSanitizer (a build of
# its own: it cannot be combined with AddressSanitizer).
$(TSAN_BUILD)/build.ninja:
	$(CMAKE) -S . -B $(TSAN_BUILD) -G Ninja -DTARVIK_TSAN=ON -DTARVIK_WERROR=ON -DTARVIK_BUILD_CLI=OFF \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1"

test-tsan: $(TSAN_BUILD)/build.ninja
	$(CMAKE) --build $(TSAN_BUILD) --target tarvik_threads_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir $(TSAN_BUILD) \
	  --output-on-failure -L threads

$(BENCH_BUILD)/build.ninja:
	$(CMAKE) -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTARVIK_BUILD_BENCHMARKS=ON -DTARVIK_BUILD_TESTS=OFF

bench: $(BENCH_BUILD)/build.ninja
	$(CMAKE) --build $(BENCH_BUILD) --target run_benchmarks

# The fuzz targets need clang's libFuzzer; each runs FUZZ_SECONDS.
$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -G Ninja -DTARVIK_FUZZ=ON -DTARVIK_WERROR=ON \
	  -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_CLI=OFF \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1"

fuzz: $(FUZZ_BUILD)/build.ninja
	$(CMAKE) --build $(FUZZ_BUILD)
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The prefix given here counts, also where the build was configured with
# another one (make demo configures it first).
install: build
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
