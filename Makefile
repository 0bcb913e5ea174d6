# Front door: `make` builds both programs, `make run` starts the store on ./data,
# `make test` builds and runs every test. Each installs missing Debian packages first.
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure run test sanitize bench clean

all: configure
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAM_SANITIZE=$(SANITIZE) >/dev/null

run: all
	@mkdir -p data
	cd data && ../$(BUILD)/zam

test: all
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

sanitize:
	$(MAKE) test BUILD=build-asan SANITIZE=ON

bench: all
	for b in $(BUILD)/bench/bench_*; do $$b || exit 1; done

clean:
	rm -rf $(BUILD) build-asan
