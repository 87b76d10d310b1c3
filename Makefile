# SPDX-License-Identifier: LGPL-2.1-or-later
# make help lists what each rule does (and is what a bare make does).

JOBS ?= $(shell nproc)
# Only our own output: no "Entering directory" lines from the builds it runs.
MAKEFLAGS += --no-print-directory
RELEASE := build/release
DEBUG := build/debug
SANITIZE := build/sanitize
PREFIX ?= /usr/local

WEB_PORT ?= 8080

.PHONY: help run test test-native bench fuzz deps test-deps web-deps web web-serve release songs install \
	uninstall deb clean

help:
	@echo "make run          build vorsel and vorsel-compose in Release (build/release) and play the"
	@echo "                  bundled demo song in a window (headless to demo.wav and demo.png without"
	@echo "                  a display); make release only builds them"
	@echo "make test         every test: the native suite (make test-native), then the web page's"
	@echo "                  (emscripten, Chromium and puppeteer-core from the npm registry)"
	@echo "make test-native  the native suite alone: Debug, then again under ASan and UBSan"
	@echo "make bench        the benchmarks, as one table of figures and goals"
	@echo "make fuzz         the fuzz targets, built with clang, each for FUZZ_SECONDS (60)"
	@echo "make songs        recompile every score in songs/ to its song"
	@echo "make web          build the web page into build/web (emscripten); make web-serve serves"
	@echo "                  it on http://127.0.0.1:$(WEB_PORT)/"
	@echo "make install      install the Release build under PREFIX ($(PREFIX)), DESTDIR honoured;"
	@echo "                  make uninstall removes what it installed"
	@echo "make deb          the Debian packages in build/deb: vorsel, libvorsel0, libvorsel-dev and the plugins"
	@echo "make clean        remove build/"
	@echo "Each installs the Debian packages it needs first, saying which and how much."

# What building and running need; the tests, benchmarks and fuzzing add their
# tools.
deps:
	@scripts/install-deps.sh run

test-deps:
	@scripts/install-deps.sh test

web-deps:
	@scripts/install-web-deps.sh

web: deps web-deps
	@JOBS=$(JOBS) scripts/build-web.sh

web-serve: web
	@scripts/serve-web.py build/web $(WEB_PORT)

release: deps
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target vorsel vorsel-compose

songs: release
	@cmake --build $(RELEASE) --target songs

# Without DESTDIR the desktop's caches are brought up to date as well, where
# their tools are present.
install: release
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"
	@if [ -z "$(DESTDIR)" ]; then \
	  update-mime-database "$(PREFIX)/share/mime" >/dev/null 2>&1 || true; \
	  update-desktop-database "$(PREFIX)/share/applications" >/dev/null 2>&1 || true; \
	  gtk-update-icon-cache -q -t "$(PREFIX)/share/icons/hicolor" >/dev/null 2>&1 || true; \
	fi

# Removes the files make install wrote, as its manifest lists them, and the
# folders of ours left empty.
uninstall:
	@scripts/uninstall.sh $(RELEASE)/install_manifest.txt "$(DESTDIR)" "$(PREFIX)"

deb: test-deps
	@JOBS=$(JOBS) scripts/build-deb.sh build/deb

run: release
	@scripts/run-demo.sh $(RELEASE)/vorsel

# Everything it needs installed first (each install says how much), the
# web page's tools too, or one line saying which could not be had; then the
# native suite, then the web page's build and its tests.
test: test-deps
	@scripts/install-web-deps.sh --for-test
	@$(MAKE) test-native
	@JOBS=$(JOBS) scripts/build-web.sh
	@scripts/run-suite.sh $(DEBUG) -R '^web_e2e'

test-native: test-deps
	@cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(DEBUG) -j $(JOBS)
	@scripts/run-suite.sh $(DEBUG) -E '^web_e2e'
	@cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DVORSEL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 scripts/run-suite.sh $(SANITIZE) -E '^web_e2e'

bench: test-deps
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target vorsel_bench vorsel
	@scripts/bench-table.sh $(RELEASE)

FUZZ_SECONDS ?= 60
fuzz: test-deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/run-fuzz.sh build/fuzz

clean:
	rm -rf build
