# Top-level commands. `make run` and `make test` do all set-up on a fresh Debian 12 machine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
SAN_BUILD ?= build-san
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# make fuzz: seconds each fuzz target runs, and how many run at once.
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= $(JOBS)
DEMO_HOME ?= $(CURDIR)/$(BUILD)/demo-home

.PHONY: all deps build build-san build-tsan build-fuzz fuzz run test test-main test-san clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

# NODEPS=1: the packages are known to be there (`make test` installs them once, as a phase of its own).
DEPS := $(if $(NODEPS),,deps)

build: $(DEPS) $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The sanitizer, thread sanitizer and fuzz trees are clang's (libFuzzer is clang's only): with
# the shared precompiled headers, clang builds the two sanitizer trees in less than half of
# g++'s processor time. The product itself (`build`) stays g++'s.
CLANG := -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14

$(SAN_BUILD)/build.ninja:
	cmake -S . -B $(SAN_BUILD) -G Ninja -DKAVOX_LOGIC_ONLY=ON -DKAVOX_SANITIZE=ON -DKAVOX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CLANG)

build-san: $(DEPS) $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS)

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DKAVOX_LOGIC_ONLY=ON -DKAVOX_TSAN=ON -DKAVOX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CLANG)

# ThreadSanitizer: only the tests labelled "threads" and what they need.
build-tsan: $(DEPS) $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target kavox_threaded_tests

# The libFuzzer targets of fuzz/: a clang build of their libraries with AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of its own.
$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DKAVOX_FUZZ=ON $(CLANG)

build-fuzz: $(DEPS) $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)

# Runs every fuzz target for FUZZ_SECONDS, FUZZ_JOBS at a time (see fuzz/README.md).
fuzz: build-fuzz
	@bash scripts/run-fuzz.sh "$(CURDIR)/$(FUZZ_BUILD)" $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Builds the demo program folder from demo/ and starts wardcore on it with simulated devices.
run: build
	@bash scripts/run-demo.sh "$(CURDIR)/$(BUILD)" "$(DEMO_HOME)"

# Installs the packages, builds the full tree, starts a private MariaDB server, runs every test
# (the other three trees build beside the tests of the first, at idle priority), stops the server,
# then runs every fuzz target for a short time; prints the time of each phase.
test:
	@JOBS=$(JOBS) bash scripts/run-tests.sh --make "$(MAKE) --no-print-directory NODEPS=1 JOBS=$(JOBS)" \
	  "$(CURDIR)/$(BUILD)" "$(CURDIR)/$(SAN_BUILD)" "$(CURDIR)/$(TSAN_BUILD)" "$(CURDIR)/$(FUZZ_BUILD)"

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
