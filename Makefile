# The commands of this project; the build itself is in CMakeLists.txt and CMakePresets.json.
#
#   make                     the optimised libraries, in build/release
#   make demo                two processes that keep a configuration and a status in step
#   make test                the tests, under AddressSanitizer, LeakSanitizer and UBSan
#   make test-i386           the same tests on 32-bit x86, and a 32-bit process against a 64-bit one
#   make test-tsan           threads that share pointers, and threads that do not, under ThreadSanitizer
#   make test-install        build the example against an installed copy, and in a parent project
#   make bench               the benchmark, BENCH_SECONDS a row; also writes build/bench.json
#   make soak SEED=n RUNS=m  simulate m runs of the attribute log, from seed n
#   make fuzz FUZZ_SECONDS=n fuzz the stream, the text parsers and reflection, side by side
#   make lint                check the formatting, the layers, the public headers and clang-tidy's findings
#   make format              reformat the sources
#   make install PREFIX=dir  headers, libraries, CMake package and pkg-config file
#   make clean
#
# JOBS=n limits the parallel jobs. With CI=true in the environment, warnings are errors.

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
BENCH_SECONDS ?= 1
FUZZ_SECONDS ?= 60
SEED ?= 1
RUNS ?= 10000

# A command is made of these steps, and then runs what it built:
#   $(call need,PACKAGES)                      install the missing Debian packages
#   $(call configure,PRESET[,CMAKE_OPTIONS])   set up build/PRESET
#   $(call build,PRESET[,TARGETS])             build the targets, or the preset's default ones
need = @tools/need-packages g++ cmake ninja-build $(1)
configure = cmake --preset $(1) --log-level=WARNING $(2) >/dev/null
build = cmake --build build/$(1) --parallel $(JOBS) $(if $(2),--target $(2))

.PHONY: all demo test test-i386 test-tsan test-install soak bench fuzz lint format install clean
# The commands share build folders, and each is parallel inside.
.NOTPARALLEL:

all:
	$(call need)
	$(call configure,release)
	$(call build,release)

demo:
	$(call need)
	$(call configure,release)
	$(call build,release,demo)
	build/release/examples/demo

test:
	$(call need,libgtest-dev libgmock-dev)
	$(call configure,asan)
	$(call build,asan)
	ctest --preset asan --parallel $(JOBS)

test-i386:
	$(call need,g++-multilib qemu-user googletest libgtest-dev libgmock-dev)
	$(call configure,asan)
	$(call build,asan,attrlog_peer)
	$(call configure,i386)
	$(call build,i386)
	PTP_PEER_64='$(CURDIR)/build/asan/tests/attrlog/attrlog_peer' ctest --preset i386 --parallel $(JOBS)

test-tsan:
	$(call need,libgtest-dev libgmock-dev)
	$(call configure,tsan)
	$(call build,tsan,threads_tests)
	build/tsan/tests/threads_tests --gtest_brief=1

# Where the libraries' code lies in physical memory moves a row by up to 1.7x, and a file keeps the
# pages that it was written or first read into for as long as it stays cached: two copies of the same
# bytes could differ for good. The bench drops those pages first, so that each run reads the files
# anew, and the same bytes give the same figures wherever they were built or copied.
bench:
	$(call need,libbenchmark-dev)
	$(call configure,release,-DPTP_BUILD_BENCH=ON)
	$(call build,release,ptp_bench)
	for file in build/release/lib*.so.*.*.* build/release/bench/ptp_bench; do \
	  dd if=$$file iflag=nocache count=0 status=none; \
	done
	build/release/bench/ptp_bench --benchmark_min_time=$(BENCH_SECONDS) --benchmark_out=build/bench.json

soak:
	$(call need)
	$(call configure,release)
	$(call build,release,soak)
	build/release/tests/soak/soak $(SEED) $(RUNS) $(JOBS)

fuzz:
	$(call need,clang-14 libclang-rt-14-dev)
	$(call configure,fuzz)
	$(call build,fuzz,fuzzers)
	tools/fuzz $(FUZZ_SECONDS)

lint:
	$(call need,clang-format-14 clang-tidy-14)
	$(call configure,release)
	JOBS=$(JOBS) tools/lint

format:
	@tools/need-packages clang-format-14
	tools/lint reformat

install: all
	cmake --install build/release --prefix "$(PREFIX)"

test-install: all
	$(call need,pkg-config)
	JOBS=$(JOBS) tools/check-install

clean:
	rm -rf build
