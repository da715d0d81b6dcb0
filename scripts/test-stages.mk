# The middle of scripts/test.sh as one graph of jobs under GNU make, whose job server shares the
# script's BRELK_JOBS slots among all of them: the configure steps, the compilers of the package,
# sanitizer and fuzz builds (each build's own make takes its slots from the same server), each
# fuzz target's run once the fuzz build is done, and the package test and the README's recipes
# once the package is built.
# Usage (from the top of the tree): make -j JOBS -f scripts/test-stages.mk FUZZ_RUNS=N

SHELL := /bin/bash
stage := bash scripts/stage.sh
# Makefiles, whatever CMAKE_GENERATOR says: their make is what takes its slots from the job server.
configure := cmake -G "Unix Makefiles" -S .
fuzz_targets := $(basename $(notdir $(wildcard tests/fuzz/fuzz_*.cpp)))
fuzz_runs := $(addprefix fuzz-,$(fuzz_targets))

.PHONY: all configure-sanitize configure-fuzz build-package build-sanitize build-fuzz package readme $(fuzz_runs)

all: build-sanitize package readme $(fuzz_runs)

# The package tree is what a sysop builds (scripts/package.sh: the two programs and their
# documents only), so the package test and the README's recipes check the very build the README
# tells them to make. The sanitizer tree runs every test and keeps the benchmarks compiling.
configure-sanitize:
	@$(stage) "configure sanitize" $(configure) -B build/sanitize -DBRELK_WERROR=ON -DBRELK_SANITIZE=ON -DBRELK_BENCH=ON
configure-fuzz:
	@$(stage) "configure fuzz" $(configure) -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DBRELK_FUZZ=ON -DBRELK_TESTS=OFF -DBRELK_BENCH=OFF

# package.sh runs its own cmake steps; its make takes its slots from the job server like the others.
build-package:
	+@$(stage) "build package" bash scripts/package.sh build/package
build-sanitize: configure-sanitize
	+@$(stage) "build sanitize" $(MAKE) --no-print-directory -C build/sanitize
build-fuzz: configure-fuzz
	+@$(stage) "build fuzz" $(MAKE) --no-print-directory -C build/fuzz

package: build-package
	@$(stage) --summary "package test (lintian, unpacked and run)" bash tests/package/deb_package_test.sh build/package

# The README's recipes build and install the package themselves (a no-op build by then) and run
# the door as a sysop would: after the package test, which packs the same tree.
readme: package
	@$(stage) --summary "README recipes" python3 tests/readme/readme_recipes_test.py .

$(fuzz_runs): fuzz-%: build-fuzz
	@$(stage) --summary "fuzz $* (its corpus, then $(FUZZ_RUNS) inputs from seed 1)" \
	  bash scripts/fuzz-run.sh build/fuzz/tests/fuzz/$* $(FUZZ_RUNS)
