# Quarvel: the two commands of the README and a few helpers.
#   make check  build and run the test suite, nothing else: no package install,
#               no sudo, no wine (what a developer runs after a change)
#   make demo   install what is missing, build, convert the shipped example
#   make test   install what is missing, build, then in this order:
#                 test-names     the naming convention (clang-tidy)
#                 test-plain     the test suite in the Release build
#                 test-asan      the suite under AddressSanitizer and UBSan,
#                                every warning an error
#                 test-memcheck  the suite and the fuzz corpora under valgrind
#                 fuzz-ci        every fuzz target for CI_FUZZ_SECONDS seconds
#                 test-names-windows  the same for the code only the Windows
#                                build compiles (its compile database)
#                 test-windows   the Windows cross build's suite under wine
#                 dist-check     the release packages, made and tried
#   make fuzz   run every fuzz target for FUZZ_SECONDS seconds each
#   make bench  run the end-to-end and micro benchmarks
#   make windows       cross-build build-win/quarvel.exe (MinGW-w64, static)
#   make test-windows  run the tests of the Windows build under wine
#   make dist          the release packages in dist/ (CPack), with SHA256SUMS
#   make dist-check    make dist, then unpack each package and run its demo
#   make install       install bin/quarvel and the man page (PREFIX=dir to choose where)

BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_BUILD  ?= build-fuzz
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CI_FUZZ_SECONDS ?= 45
WIN_BUILD   ?= build-win
WIN_DEPS    ?= build-windeps
DIST_BUILD  ?= build-dist
DIST        ?= dist
# make install's target; empty: the build's CMAKE_INSTALL_PREFIX (/usr/local
# unless configured otherwise).
PREFIX      ?=
# wine with a prefix of its own inside the build, quiet, and without the
# Mono and Gecko installers it would otherwise offer on its first start.
WINE_ENV     = WINEPREFIX=$(abspath $(WIN_BUILD))/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

.PHONY: all deps build check build-asan demo test test-names test-names-windows test-plain test-asan test-memcheck \
        fuzz-build fuzz fuzz-ci bench clean windows test-windows dist dist-check install

all: build

deps:
	@scripts/install-deps

# The Release build and its test suite, shared by build, check and test-plain.
define build-release
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_MEMCHECK=ON
	cmake --build $(BUILD) -j $(JOBS)
endef
define run-suite
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
endef

build: deps
	$(build-release)

# What is installed already is used as it is: no deps step.
check:
	$(build-release)
	$(run-suite)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_SANITIZE=ON -DQUARVEL_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

demo: build
	@examples/run-demo $(BUILD)/quarvel

test-plain: build
	$(run-suite)

test-asan: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# valgrind's memcheck on every run of the program in the tests and on the
# fuzz targets' corpus: reads of memory never written (tests/memcheck/run).
test-memcheck: build
	tests/memcheck/run $(BUILD) $(JOBS)

# The naming convention of .clang-tidy, over everything the build compiles.
test-names: build
	scripts/check-names $(BUILD) $(JOBS)

test-names-windows: windows
	scripts/check-names --windows $(WIN_BUILD) $(JOBS)

test: test-names test-plain test-asan test-memcheck fuzz-ci test-names-windows test-windows dist-check

windows:
	QUARVEL_WINDEPS_DIR=$(abspath $(WIN_DEPS)) scripts/windows-deps
	QUARVEL_WINDEPS=$(abspath $(WIN_DEPS))/prefix cmake -S . -B $(WIN_BUILD) -G Ninja \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DQUARVEL_BENCH=OFF -DQUARVEL_FUZZ=OFF -DQUARVEL_LINUX_PROGRAM=$(abspath $(BUILD))/quarvel
	cmake --build $(WIN_BUILD) -j $(JOBS)

# One wine server for the whole run (started with the prefix, kept until the
# end), so each test process starts in a fraction of a second. A program that
# wine failed to start is started again (tests/windows/wine-run); such
# restarts are listed at the end, since ctest shows nothing of passed tests.
WINE_RESTARTS = $(abspath $(WIN_BUILD))/wine-restarts.log
# The tests include converting a sample of cases with both builds' programs
# (tests/windows/same-as-linux), so the Linux program is built too.
test-windows: build windows
	mkdir -p $(WIN_BUILD)/wineprefix
	rm -f $(WINE_RESTARTS)
	$(WINE_ENV) wineserver -p
	$(WINE_ENV) wineboot -i >/dev/null 2>&1
	cd $(WIN_BUILD) && $(WINE_ENV) QUARVEL_WINE_RESTART_LOG=$(WINE_RESTARTS) ctest --output-on-failure -j $(JOBS); \
	  status=$$?; $(WINE_ENV) wineserver -k; \
	  if [ -s $(WINE_RESTARTS) ]; then echo "Programs that wine failed to start and that were started again:"; \
	    cat $(WINE_RESTARTS); fi; \
	  exit $$status

# The release packages, all made by CPack, copied into $(DIST) with their
# SHA-256 sums: the Windows zip from the cross build, the Linux tarball and
# .deb from a build of their own whose program has pugixml, libspng, libsquish
# and libxml2 linked in. Debian ships no static libspng; its spng.c (and
# libsquish's sources, compiled the same way for both packages) are taken from
# the Debian source package that scripts/windows-deps unpacked. Debian's
# static libxml2 needs ICU and liblzma; a minimal one is built from the
# libxml2 source unpacked there (its own ninja gets $(JOBS) jobs as well).
dist: windows
	QUARVEL_DIST_DEPS=1 scripts/install-deps
	spng=$$(ls -d $(abspath $(WIN_DEPS))/src/libspng-*/spng | head -n 1) && \
	libxml2=$$(find $(abspath $(WIN_DEPS))/src -mindepth 1 -maxdepth 1 -type d -name 'libxml2-*' | head -n 1) && \
	squish=$$(find $(abspath $(WIN_DEPS))/src -mindepth 1 -maxdepth 1 -type d -name 'libsquish-*' | head -n 1) && \
	cmake -S . -B $(DIST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DQUARVEL_TESTS=OFF -DQUARVEL_BENCH=OFF -DQUARVEL_FUZZ=OFF \
	  -DQUARVEL_STATIC_DEPS=ON -DQUARVEL_SPNG_SOURCE="$$spng" -DQUARVEL_LIBXML2_SOURCE="$$libxml2" \
	  -DQUARVEL_SQUISH_SOURCE="$$squish"
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --build $(DIST_BUILD) -j $(JOBS)
	rm -rf $(DIST) $(DIST_BUILD)/cpack $(WIN_BUILD)/cpack
	cd $(DIST_BUILD) && cpack -B cpack
	cd $(WIN_BUILD) && cpack -B cpack
	mkdir -p $(DIST)
	cp $(WIN_BUILD)/cpack/*.zip $(DIST_BUILD)/cpack/*.tar.gz $(DIST_BUILD)/cpack/*.deb $(DIST)/
	cd $(DIST) && sha256sum *.zip *.tar.gz *.deb >SHA256SUMS
	@ls -l $(DIST)

# Unpacks each package and runs its program's demo conversion (the exe under
# wine, in the Windows build's wine prefix).
dist-check: dist
	mkdir -p $(WIN_BUILD)/wineprefix
	$(WINE_ENV) scripts/dist-check $(DIST) $(DIST_BUILD)/quarvel.map $(WIN_BUILD)/quarvel.map; \
	  status=$$?; $(WINE_ENV) wineserver -k 2>/dev/null; exit $$status

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUARVEL_FUZZ=ON -DQUARVEL_TESTS=OFF -DQUARVEL_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	fuzz/run-all $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-ci: fuzz-build
	fuzz/run-all $(FUZZ_BUILD) $(CI_FUZZ_SECONDS)

bench:
	QUARVEL_BENCH_DEPS=1 scripts/install-deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)
	bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD) $(WIN_DEPS) $(DIST_BUILD) $(DIST)
