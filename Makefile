BUILD ?= build
PREFIX ?= $(HOME)/.local
JOBS ?= $(shell nproc)

.PHONY: deps configure-run configure build test run install uninstall bench bench-report build-report fuzz sanitize clean

# What building and running need (scripts/install-deps --tests adds what the tests need).
deps:
	@scripts/install-deps

# The build folder for the program alone: one made here builds neither the tests nor the benchmarks, so it needs
# none of their packages; one that `make build` or `make test` made stays as it is.
configure-run: deps
	@if [ -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) >/dev/null; \
	else cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_PCH=OFF -DVELMORA_TESTS=OFF \
	  -DVELMORA_BENCH=OFF >/dev/null; fi

configure:
	@scripts/install-deps --tests
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_PCH=OFF -DVELMORA_TESTS=ON \
	  -DVELMORA_BENCH=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Every test; fails when one failed or did not run (a program it needs missing), naming it and why.
test: build
	@QT_QPA_PLATFORM=offscreen scripts/run-tests --build $(BUILD) -j $(JOBS)

# Builds what running needs and no more: the command, the application and its media module (not the tests or the
# benchmarks), then runs the program in the foreground until its window's Quit (or Ctrl+C here).
run: configure-run
	@cmake --build $(BUILD) -j $(JOBS) --target velmora velmora-app velmora-media
	@$(BUILD)/src/shell/velmora

# The programs, the launcher entry (its actions and the tavlin: and velmora: links) and the icon, into PREFIX.
install: configure-run
	@cmake --build $(BUILD) -j $(JOBS) --target velmora velmora-app velmora-media
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

# Also takes away the autostart entry that a start of this clone's build (make run) wrote.
uninstall:
	@cmake -DPREFIX="$(PREFIX)" -DBUILD="$(abspath $(BUILD))" -P cmake/uninstall.cmake

bench:
	@scripts/install-deps --bench
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DVELMORA_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)

# Runs every benchmark program and prints one table (operation, ours, anchor, ratio, goal, met).
# BEFORE=<another checkout (or its benchmark build)> builds its benchmarks too and shows before and after side by side.
bench-report: bench
	@scripts/bench-report --build build-bench $(if $(BEFORE),--before $(BEFORE)) $(if $(RUNS),--runs $(RUNS))

# Where the last build's time went: step-time by folder and the slowest steps (from its .ninja_log).
build-report:
	@scripts/build-cost --build $(BUILD)

fuzz:
	@scripts/install-deps --tests
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer (not in CI: it takes long); a report from any
# process a test starts fails the run too.
sanitize:
	@scripts/install-deps --tests
	@cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@JOBS=$(JOBS) scripts/sanitize-tests build-sanitize

clean:
	@rm -rf $(BUILD) build-bench build-fuzz build-sanitize
