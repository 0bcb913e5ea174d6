# Front door: `make` builds the programs, `make run` starts the store on ./data,
# `make test` builds and runs every test. Each first installs the Debian packages it
# needs and the machine lacks: the programs need no test libraries.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Options a test build adds (the sanitizers, another compiler), and the packages it needs.
TEST_OPTIONS ?=
TEST_DEPS ?= test

configure = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(1) >/dev/null
# A new build folder is configured without tests; one configured before keeps its
# options, so that a folder `make test` has built is not rebuilt from scratch.
programs_only = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DZAM_BUILD_TESTS=OFF)

.PHONY: all run test sanitize clang bench clean

all:
	@bash scripts/install-deps.sh run
	@$(call configure,$(programs_only))
	cmake --build $(BUILD) -j$(JOBS) --target programs

run: all
	@mkdir -p data
	cd data && ../$(BUILD)/zam

# Test builds keep warnings as errors.
test:
	@bash scripts/install-deps.sh $(TEST_DEPS)
	@$(call configure,-DZAM_BUILD_TESTS=ON -DZAM_WERROR=ON $(TEST_OPTIONS))
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

sanitize:
	$(MAKE) test BUILD=build-asan TEST_OPTIONS=-DZAM_SANITIZE=ON

# The clang build also builds the fuzz targets, and its tests fuzz each briefly.
clang:
	$(MAKE) test BUILD=build-clang TEST_OPTIONS="-DCMAKE_CXX_COMPILER=clang++ -DZAM_FUZZ=ON" TEST_DEPS=clang

bench:
	@bash scripts/install-deps.sh run
	@$(call configure,$(programs_only) -DZAM_BUILD_BENCH=ON)
	cmake --build $(BUILD) -j$(JOBS)
	for b in $(BUILD)/bench/bench_*; do $$b || exit 1; done

# The monkey at length: KEYS random keys into each program, from SEED, or from a fresh
# seed it prints (`make monkey KEYS=200000 SEED=7`); a failure is shrunk to keys to replay.
KEYS ?= 200000
SEED ?=
.PHONY: monkey
monkey:
	@bash scripts/install-deps.sh $(TEST_DEPS)
	@$(call configure,-DZAM_BUILD_TESTS=ON -DZAM_WERROR=ON $(TEST_OPTIONS))
	cmake --build $(BUILD) -j$(JOBS) --target monkey_tests
	MONKEY_KEYS=$(KEYS) MONKEY_SEED=$(SEED) $(BUILD)/tests/monkey_tests --gtest_filter='Monkey.*Program*'

# The Debian package of the programs, their manual pages and the README, written into
# the build folder ($(BUILD)/zam_VERSION_ARCH.deb).
.PHONY: package
package: all
	@bash scripts/install-deps.sh package
	cd $(BUILD) && cpack -G DEB

# The fault sweep alone, every file operation of every command it knows failed in turn,
# also in a session too long for `make test` to take whole.
.PHONY: sweep
sweep:
	@bash scripts/install-deps.sh $(TEST_DEPS)
	@$(call configure,-DZAM_BUILD_TESTS=ON -DZAM_WERROR=ON $(TEST_OPTIONS))
	cmake --build $(BUILD) -j$(JOBS) --target sweep_tests
	ZAM_SWEEP_ALL=1 $(BUILD)/tests/sweep_tests

# The crash test over RUNS seeds, shared out over JOBS runs side by side.
RUNS ?= 200
.PHONY: crash
crash:
	@bash scripts/install-deps.sh $(TEST_DEPS)
	@$(call configure,-DZAM_BUILD_TESTS=ON -DZAM_WERROR=ON $(TEST_OPTIONS))
	cmake --build $(BUILD) -j$(JOBS) --target e2e_tests
	seq 0 $$(($(JOBS) - 1)) | xargs -P $(JOBS) -I{} env ZAM_CRASH_RUNS=$(RUNS) GTEST_TOTAL_SHARDS=$(JOBS) \
	  GTEST_SHARD_INDEX={} $(BUILD)/tests/e2e_tests --gtest_filter='Seeds/CrashDay.*'

# The fuzz targets at length: each for FUZZ_SECONDS, side by side, in the clang build,
# from its seeds and what earlier runs found there (`make fuzz FUZZ_SECONDS=300`). An
# input that fails is kept in $(BUILD)/fuzz.
FUZZ_SECONDS ?= 300
.PHONY: fuzz
fuzz: BUILD = build-clang
fuzz:
	@bash scripts/install-deps.sh clang
	@$(call configure,-DZAM_BUILD_TESTS=ON -DZAM_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ -DZAM_FUZZ=ON)
	cmake --build $(BUILD) -j$(JOBS) --target fuzz_catalogue_csv fuzz_data_files fuzz_store_session
	cd $(BUILD) && ZAM_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest -R '^fuzz_' --output-on-failure -j$(JOBS) \
	  --timeout $$(($(FUZZ_SECONDS) + 300))

clean:
	rm -rf $(BUILD) build-asan build-clang
