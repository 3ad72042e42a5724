# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# make install PREFIX=/opt/vintrel DESTDIR=/tmp/stage: where the files go.
PREFIX ?= /usr/local
DESTDIR ?=

# Plain `make` builds.
.DEFAULT_GOAL := build

.PHONY: help install-built web web-serve bench-web bench-web-build run test test-sanitize test-clang deps configure build bench profile fuzz install clean

help:
	@echo "make            build everything into $(BUILD)/ (installs missing Debian packages first)"
	@echo "make run        build and run the test program (a window, or a headless tour with screenshots)"
	@echo "make test       build and run all tests"
	@echo "make test-sanitize  the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@echo "make test-clang the tests built with clang"
	@echo "make bench      build and run the benchmarks (build-bench/; with emscripten and chromium"
	@echo "                also the drawing rates in the browser beside the native ones)"
	@echo "make bench-web  only the drawing rates in headless Chromium ($(WEB_BUILD)/bench-results/)"
	@echo "make profile    run the test program's three profiles: $(BUILD)/profile-*.log and a plot of each"
	@echo "                (PREVIOUS=log or folder of earlier logs draws their rates beside; PROFILE_MODE=WxHxD)"
	@echo "make fuzz       run each fuzzing harness for FUZZ_SECONDS (default 60)"
	@echo "make install    build, then install into PREFIX (default /usr/local), under DESTDIR when set"
	@echo "make install-built  install what is built, without building"
	@echo "make web        build the test program for the browser into $(WEB_BUILD)/ (emscripten)"
	@echo "make web-serve  build it and serve the page on http://127.0.0.1:$(WEB_PORT)/ (WEB_PORT=...)"
	@echo "make deps       only install the missing Debian packages"
	@echo "make clean      remove the build folders"

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The browser build: the native build's vpack packs keyboard.dat, emscripten
# builds the rest (its node must find Debian's modules: NODE_PATH).
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
WEB_ENV = NODE_PATH=/usr/share/nodejs
web: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vpack
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVINTREL_HOST_TOOLS=$(abspath $(BUILD))/tools >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

web-serve: web
	@scripts/web-serve --dir $(WEB_BUILD) --port $(WEB_PORT)

# The browser side of the drawing rates alone: web_rates in headless Chromium.
bench-web: bench-web-build
	@scripts/run-bench --browser-only $(WEB_BUILD)

bench-web-build: web
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) --target web_rates

# Runs the test program: in a window when a display exists, else a headless
# tour (test/tour.vscript) that writes screenshots to $(BUILD)/screenshots and
# exits by itself.
run: build
	@scripts/run-demo $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVINTREL_SANITIZE=ON -DVINTREL_EXAMPLES=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 -LE realtime

# Unit tests again built with clang (the other compiler the code must pass).
CLANG_BUILD ?= build-clang
test-clang: deps
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINTREL_EXAMPLES=OFF >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS)
	@cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -LE realtime

# With emscripten and Chromium, the drawing rates of bench/web_rates.cpp are
# also measured in the browser and set beside the native ones.
bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVINTREL_BENCH=ON -DVINTREL_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@web=; if command -v em++ >/dev/null 2>&1 && command -v chromium >/dev/null 2>&1; then \
	  if $(MAKE) --no-print-directory bench-web-build; then web=$(WEB_BUILD); \
	  else echo "make bench: the browser build failed: no browser column" >&2; fi; fi; \
	  scripts/run-bench build-bench $$web

# The test program's profiles, unattended, each into a log with a plot.
PREVIOUS ?=
profile: build
	@scripts/run-profiles $(BUILD) $(PREVIOUS)

# Runs each libFuzzer harness of tests/fuzz for FUZZ_SECONDS (a clang build in
# build-fuzz; findings are written next to the corpus as crash-*, leak-* ...).
FUZZ_SECONDS ?= 60
FUZZ_HARNESSES = lzss datafile config language layout draw ports cpu font_grid packfile config_roundtrip vbeaf
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINTREL_FUZZ=ON -DVINTREL_EXAMPLES=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_harnesses
	@for h in $(FUZZ_HARNESSES); do \
	  mkdir -p build-fuzz/corpus/$$h && echo "fuzz_$$h: $(FUZZ_SECONDS) s" && \
	  VINTREL_DISPLAY=headless build-fuzz/fuzz/fuzz_$$h -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/corpus/$$h- build-fuzz/corpus/$$h tests/fuzz/seeds/$$h || exit 1; \
	done

install: build
	@$(MAKE) --no-print-directory install-built

# Installs what $(BUILD) holds, without building first.
install-built:
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(WEB_BUILD) build-bench build-fuzz
