# Thin wrapper over CMake and Ninja for the two everyday commands:
#   make demo   builds the library and the command-line host and runs the
#               host on the example data
#   make test   builds everything and runs every test
# and for the others: make test-sanitize, make bench, make install.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
PREFIX ?= /usr/local
CMAKE ?= cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# ON in CI: warnings in our code fail the build there, not in a user's.
WERROR ?= OFF

.PHONY: all build demo test test-sanitize bench install clean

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

$(SANITIZE_BUILD)/build.ninja:
	$(CMAKE) -S . -B $(SANITIZE_BUILD) -G Ninja -DTARVIK_SANITIZE=ON -DTARVIK_WERROR=ON \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1"

test-sanitize: $(SANITIZE_BUILD)/build.ninja
	$(CMAKE) --build $(SANITIZE_BUILD)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

$(BENCH_BUILD)/build.ninja:
	$(CMAKE) -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTARVIK_BUILD_BENCHMARKS=ON -DTARVIK_BUILD_TESTS=OFF

bench: $(BENCH_BUILD)/build.ninja
	$(CMAKE) --build $(BENCH_BUILD) --target run_benchmarks

install: build
	$(CMAKE) --install $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(BENCH_BUILD)
