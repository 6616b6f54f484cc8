# Two commands do everything on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, and starts the program
#   make test   the same set-up, then every test (C++, front end, the real window under Xvfb)
# PRESET=asan builds into build/asan with ASan and UBSan and runs the same tests there.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)
NODE_MODULES_STAMP := frontend/node_modules/.package-lock.json

.PHONY: all deps build run test bench package bindings fuzz format format-check clean

all: build

deps:
	scripts/install-deps

# npm ci again only when the lock file changed since the last install.
$(NODE_MODULES_STAMP): frontend/package-lock.json | deps
	cd frontend && npm ci --no-audit --no-fund
	touch $@

build/%/build.ninja: | deps
	cmake --preset $*

build: deps $(NODE_MODULES_STAMP) $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR)

# Builds with the stand-ins (dev, test presets) run against them; a release build runs against the real service.
STAND_INS := $(BUILD_DIR)/tools/stand_ins/quillbird-stand-ins

run: build
	@if [ -x $(STAND_INS) ]; then BUILD_DIR=$(BUILD_DIR) scripts/run-with-stand-ins; \
	else $(BUILD_DIR)/src/quillbird-desktop; fi

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j4

# The program against the floor of its stack (a bare web-view window, a bare echo, curl), each pair measured in
# the same run; an optimised build with the test hooks. Never part of `make test`.
BENCH_PRESET ?= test
BENCH_ARGS ?=

bench: deps $(NODE_MODULES_STAMP) build/$(BENCH_PRESET)/build.ninja
	cmake --build build/$(BENCH_PRESET) --target bench_programs
	xvfb-run -a -s "-screen 0 1280x1024x24" bench/run.py build/$(BENCH_PRESET) $(BENCH_ARGS)

# The Debian package of this preset's build, written to $(BUILD_DIR).
package: build
	cmake --build $(BUILD_DIR) --target package

# Rewrites the page's command bindings from the catalogue (the build checks the committed copy).
bindings: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target bindings

# Every fuzz harness (fuzz/) for FUZZ_SECONDS each (default 30), built with g++, ASan, UBSan and coverage in
# build/fuzz; fuzz/run lists the other knobs.
fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz --target fuzzers
	fuzz/run build/fuzz

format: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target format

format-check: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target format-check

clean:
	rm -rf build
