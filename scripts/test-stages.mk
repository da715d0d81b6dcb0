# The middle of scripts/test.sh as one graph of jobs under GNU make, whose job server shares the
# script's BRELK_JOBS slots among all of them: the configure steps, the compilers of the release,
# sanitizer and fuzz builds (each build's own make takes its slots from the same server), each
# fuzz target's run once the fuzz build is done, and the package test once the release build is.
# Usage (from the top of the tree): make -j JOBS -f scripts/test-stages.mk FUZZ_RUNS=N

SHELL := /bin/bash
stage := bash scripts/stage.sh
# Makefiles, whatever CMAKE_GENERATOR says: their make is what takes its slots from the job server.
configure := cmake -G "Unix Makefiles" -S .
fuzz_targets := $(basename $(notdir $(wildcard tests/fuzz/fuzz_*.cpp)))
fuzz_runs := $(addprefix fuzz-,$(fuzz_targets))

.PHONY: all configure-release configure-sanitize configure-fuzz build-release build-sanitize build-fuzz \
        package $(fuzz_runs)

all: build-sanitize package $(fuzz_runs)

# The release tree is the one that is packed, and where the benchmarks are kept compiling; its
# programs are tested by the package test. The sanitizer tree runs every test.
configure-release:
	@$(stage) "configure release" $(configure) -B build/release -DBRELK_WERROR=ON -DBRELK_TESTS=OFF -DBRELK_BENCH=ON
configure-sanitize:
	@$(stage) "configure sanitize" $(configure) -B build/sanitize -DBRELK_WERROR=ON -DBRELK_SANITIZE=ON -DBRELK_BENCH=OFF
configure-fuzz:
	@$(stage) "configure fuzz" $(configure) -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DBRELK_FUZZ=ON -DBRELK_TESTS=OFF -DBRELK_BENCH=OFF

build-release: configure-release
	+@$(stage) "build release" $(MAKE) --no-print-directory -C build/release
build-sanitize: configure-sanitize
	+@$(stage) "build sanitize" $(MAKE) --no-print-directory -C build/sanitize
build-fuzz: configure-fuzz
	+@$(stage) "build fuzz" $(MAKE) --no-print-directory -C build/fuzz

package: build-release
	@$(stage) --summary "package test (release tree)" bash tests/package/deb_package_test.sh build/release

$(fuzz_runs): fuzz-%: build-fuzz
	@$(stage) --summary "fuzz $* (its corpus, then $(FUZZ_RUNS) inputs from seed 1)" \
	  bash scripts/fuzz-run.sh build/fuzz/tests/fuzz/$* $(FUZZ_RUNS)
