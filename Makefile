# make run   builds vorsel and vorsel-compose in Release (build/release) and
#            plays the bundled demo song in a window (headless to demo.wav and
#            demo.png without a display); make release only builds them
# make test  builds everything and runs every test (also under sanitizers)
# make bench runs the benchmarks and prints one table of figures and goals
# make fuzz  builds the fuzz targets with clang and runs each for FUZZ_SECONDS
# make songs recompiles every score in songs/ to its song
# make web  builds the web page into build/web (emscripten; see README)
# make web-serve  builds it and serves it on http://127.0.0.1:$(WEB_PORT)/
# make install [PREFIX=/usr/local] [DESTDIR=]  installs the Release build: the
#            program and vorsel-compose with their man pages, the songs, the
#            desktop entry, MIME type, icon and AppStream entry
# make deb   builds the Debian package build/deb/vorsel_VERSION_ARCH.deb

JOBS ?= $(shell nproc)
# Only our own output: no "Entering directory" lines from the builds it runs.
MAKEFLAGS += --no-print-directory
RELEASE := build/release
DEBUG := build/debug
SANITIZE := build/sanitize
PREFIX ?= /usr/local

WEB_PORT ?= 8080

.PHONY: run test bench fuzz deps test-deps web-deps web web-serve release songs install deb clean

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

deb: test-deps
	@JOBS=$(JOBS) scripts/build-deb.sh build/deb

run: release
	@scripts/run-demo.sh $(RELEASE)/vorsel

# The web page is built first: its end-to-end test runs with the suite.
test: test-deps web
	@cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(DEBUG) -j $(JOBS)
	@cd $(DEBUG) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DVORSEL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)
	@cd $(SANITIZE) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: test-deps
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target vorsel_bench vorsel
	@scripts/bench-table.sh $(RELEASE)

FUZZ_SECONDS ?= 60
fuzz: test-deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/run-fuzz.sh build/fuzz

clean:
	rm -rf build
