# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing first (scripts/setup.sh), then configure and build.

BUILD      ?= build
# One sanitizer build (clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# libFuzzer's coverage) serves both the sanitized unit tests and the fuzz
# targets, so every library is compiled for them once.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
MIPS_BUILD ?= build-mips
GCC_BUILD  ?= build-gcc
JOBS       ?= $(shell nproc)
# Tests that start programs spend most of their time waiting on them: a few
# more run side by side than there are cores.
TEST_JOBS  ?= $(shell echo $$(($(JOBS) + 2)))
FUZZ_SECONDS ?= 30
# ON in CI: a warning fails the build.
WERROR     ?= OFF
# The tests whose threads share data: the database worker, the runner and
# the web host's watcher (gathered in thread_tests, "tsan."), the web host's
# server, workers and looper, and the web toolkit's (its shared singletons).
TSAN_TESTS ?= ^tsan\.|^HttpServer\.|^ovk\.
TSAN_TARGETS ?= thread_tests webhost_thread_tests ovk_tests ovk_engine_tests

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all setup configure build unity-names gcc-warnings test test-sanitize test-tsan test-mips test-mips-ci mips-configure mips-programs sanitize-configure run bench bench-smoke fuzz fuzz-smoke format-check ci ci-full clean

all: build

setup:
	@bash scripts/setup.sh

# The host build compiles with clang: it builds this tree in about two thirds
# of gcc's time. gcc builds for the device (make test-mips) and the
# ThreadSanitizer tests. A build folder made with the other compiler is
# configured afresh.
HOST_COMPILERS := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

configure: setup
	cmake -S . -B $(BUILD) -G Ninja $(HOST_COMPILERS) -DWARDEX_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The unity build's rule: no function of internal linkage defined under one
# name in two files of a target, and no `using namespace` at file scope
# (scripts/unity_names.py reads the batches a configure writes; seconds).
unity-names: configure
	python3 scripts/unity_names.py $(BUILD)

# gcc's warnings, as errors, over the test files the ThreadSanitizer build
# compiles with gcc (gcc warns where the clang build does not, the test
# macros' hidden else above all, and that build would stop there): the front
# end only, each file on its own as gcc builds them, on gcc's own configure;
# no build. The device's kernel tests are compiled by gcc in CI already; the
# libraries under those tests (some 20 CPU-minutes more) are checked by
# `make ci-full`'s ThreadSanitizer and device builds. GCC_WARNINGS_UNDER=.
# checks them too.
GCC_WARNINGS_UNDER ?= tests
gcc-warnings: setup
	cmake -S . -B $(GCC_BUILD) -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DWARDEX_TSAN=ON \
	  -DWARDEX_BENCH=OFF -DWARDEX_WERROR=ON
	python3 scripts/gcc_warnings.py $(GCC_BUILD) $(JOBS) --only-under=$(GCC_WARNINGS_UNDER) $(TSAN_TARGETS)

test: build
	@bash scripts/ctest_run.sh $(BUILD) --output-on-failure -j $(TEST_JOBS) --timeout 300

sanitize-configure: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja $(HOST_COMPILERS) -DWARDEX_SANITIZE=ON -DWARDEX_FUZZ=ON -DWARDEX_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARDEX_WERROR=$(WERROR)

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer
# (only what they need is built: the target unit_tests).
test-sanitize: sanitize-configure
	cmake --build $(ASAN_BUILD) -j $(JOBS) -t unit_tests
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp bash scripts/ctest_run.sh $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L unit --timeout 300

# The tests of threads that share data once more under ThreadSanitizer.
test-tsan: setup
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DWARDEX_TSAN=ON -DWARDEX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARDEX_WERROR=$(WERROR)
	cmake --build $(TSAN_BUILD) -j $(JOBS) -t $(TSAN_TARGETS)
	@bash scripts/ctest_run.sh $(TSAN_BUILD) --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' --timeout 300

# The kernel modules' test programs: the code written for the device's word
# size and byte order, whose 32-bit size checks compile only in its build.
MIPS_KERNEL_TESTS := kernel_standin_tests kernel_soccrypto_tests kernel_watchdog_tests kernel_touchadc_tests \
  kernel_ledbank_tests kernel_route6shim_tests kernel_ioctl_numbers_tests kernel_switch_tests
# The unit test programs of the kernel modules and the libraries (platform,
# base, common, archive, installer, server, the expression language): what
# make test-mips-ci builds. CI gives it the kernel modules' programs only.
MIPS_CI_TESTS ?= $(MIPS_KERNEL_TESTS) \
  bedrock_tests kitbag_tests cipherkit_tests courier_tests base_tests common_tests archive_tests \
  installer_unit_tests server_tests calc_tests

# The build for the device's own architecture (32-bit little-endian MIPS)
# with Debian's cross compiler and the target's libraries.
mips-configure: setup
	@bash scripts/setup.sh mips
	@bash scripts/mips_sysroot.sh $(CURDIR)/$(MIPS_BUILD)/sysroot
	cmake -S . -B $(MIPS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mipsel-linux-gnu.cmake \
	  -DWARDEX_MIPS_SYSROOT=$(CURDIR)/$(MIPS_BUILD)/sysroot -DWARDEX_BENCH=OFF -DWARDEX_WERROR=$(WERROR)

# Everything built for the device, then its tests under qemu-mipsel with the
# target's libraries, and the stores written by one architecture read by the
# other (tests/mips_skips.txt says which tests are left out and why).
test-mips: configure mips-configure
	cmake --build $(MIPS_BUILD) -j $(JOBS)
	cmake --build $(BUILD) -j $(JOBS) -t cross_store_check
	@bash scripts/mips_tests.sh $(MIPS_BUILD) $(BUILD) $(JOBS)

# The part of test-mips small enough for CI: the kernel modules' and the
# libraries' unit tests only.
test-mips-ci: mips-configure
	cmake --build $(MIPS_BUILD) -j $(JOBS) -t $(MIPS_CI_TESTS)
	@bash scripts/mips_tests.sh --ci "$(strip $(MIPS_CI_TESTS))" $(MIPS_BUILD) $(BUILD) $(JOBS)

# The programs and plug-ins that go on the device, built for it (no tests).
MIPS_PROGRAMS := courierd talmord probeagent wardex ztc webhost installer kidcontrol
mips-programs: mips-configure
	cmake --build $(MIPS_BUILD) -j $(JOBS) -t $(MIPS_PROGRAMS)

# Only the programs it starts and those the README tells to run by hand (the
# field reference schema_dump, the installer and its package maker), so a
# fresh checkout comes up quickly.
run: configure
	cmake --build $(BUILD) -j $(JOBS) -t courierd talmord probeagent wardex ztc webhost kidcontrol ovkdemo schema_dump installer make_test_package
	@bash scripts/run.sh $(BUILD)

# Whether every C++ file is laid out as .clang-format says; changes nothing.
format-check: setup
	@bash scripts/format_check.sh

bench: build
	@bash scripts/bench.sh $(BUILD) full

bench-smoke: build
	@bash scripts/bench.sh $(BUILD) smoke

fuzz: sanitize-configure
	cmake --build $(ASAN_BUILD) -j $(JOBS) -t fuzz_targets

fuzz-smoke: fuzz
	@bash scripts/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS)

# Exactly what CI runs (.ci/run calls this), each step timed: the format
# check, the unity build's rule, gcc's warnings, the tests (the README's make
# test), the kernel modules' tests built for the device and run under its
# emulator, and each benchmark once at minimal size; every build with
# warnings as errors, and a test that skips itself failing the run. Its
# builds have folders of their own (build-ci*), so that the warnings-as-errors
# flag never rebuilds a developer's build/. CI may have 2 cores and an empty
# compiler cache: this is what fits in 30 minutes there.
CI_DIRS := BUILD=build-ci ASAN_BUILD=build-ci-asan TSAN_BUILD=build-ci-tsan MIPS_BUILD=build-ci-mips GCC_BUILD=build-ci-gcc
CI_STEPS := format-check unity-names gcc-warnings test "test-mips-ci MIPS_CI_TESTS=$(MIPS_KERNEL_TESTS)" bench-smoke
ci: export CI := true
ci:
	@bash scripts/ci_steps.sh $(CI_DIRS) WERROR=ON -- $(CI_STEPS)

# What a contributor runs before a large change: make ci's steps, the device
# step with the libraries' unit tests too, then what does not fit CI's 30 minutes
# on 2 cores: the sanitized unit tests, the ThreadSanitizer tests, each fuzz
# target for FUZZ_SECONDS and the device's programs built for it.
ci-full: export CI := true
ci-full:
	@bash scripts/ci_steps.sh $(CI_DIRS) WERROR=ON -- format-check unity-names gcc-warnings test test-mips-ci bench-smoke \
	  test-sanitize test-tsan fuzz-smoke mips-programs

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(GCC_BUILD)
