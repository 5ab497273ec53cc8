# The one entry point: make test, make demo, make bench.
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
# Debug objects name their build folder; without this a clone in another
# folder would miss every cached object of the debug builds.
export CCACHE_NOHASHDIR := true
export LC_ALL := C
# The screen manager's terminal descriptions of the tree.
export A_TERMCAP ?= $(CURDIR)/ui/term/a_termcap

ASAN_DIR := build/asan
REL_DIR  := build/release
# A second, small build without ICU: the library's tests only.
NOICU_DIR := build/noicu
# The i386 build (-m32): the components ready for i386 and their tests.
I386_DIR := build/i386
# The i386 set optimised, for the benchmark of translated programs.
I386_REL_DIR := build/i386-release

# The fuzz targets' build (clang, libFuzzer) and how long each target runs.
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
# In order of risk: the servers' request readers first.
FUZZ_TARGETS := kfsrv zakrcl plindor thin thinreq json xmldoc xmlparse xfd vexel vxfiles client remfiles remcall kutil preproc zaksort \
  objload objlib msgfile cfgfile remote urlfetch keldra dbginfo sqlwire sql xfdcat odbcconn uploader installer sqlsrv
# Rounds of kills of the indexed-file crash test under make fuzz, and per
# seed under make crash (the long run: CRASH_SEEDS, CRASH_JOBS at a time);
# CRASH_PAIR_ROUNDS the rounds of its two-writer mode per seed,
# CRASH_HANDOVER_ROUNDS those of each shape of the hand-over test per seed,
# CRASH_POWERCUT_ROUNDS the plans of the power-cut test per seed (each cut
# at 4 points, two ways), CRASH_TESTS the modes make crash runs (a gtest filter).
CRASH_ROUNDS ?= 200
CRASH_PAIR_ROUNDS ?= 500
CRASH_HANDOVER_ROUNDS ?= 1000
CRASH_POWERCUT_ROUNDS ?= 100
CRASH_SEEDS ?= 1 2 3 4 5 6 7 8 9 10
CRASH_JOBS ?= 4
CRASH_TESTS ?= K5Crash.Killed*:K5Handover.*:PowerCut.*

.PHONY: all test test-i386 test-release test-seeds demo bench fuzz crash deps build clean

all: build

deps:
	@scripts/install-deps

$(ASAN_DIR)/build.ninja: | deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOBENV_SANITIZE=ON

build: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)

test: build $(NOICU_DIR)/build.ninja
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 300
	cmake --build $(NOICU_DIR) -j $(JOBS) --target kelmo_test libkelmo
	cd $(NOICU_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 300 -R '\.|^kelmo_exports$$'
	$(MAKE) --no-print-directory test-i386
	$(MAKE) --no-print-directory test-release

# The i386 set (cmake/i386.cmake) and the tests it registers, built with
# -m32: 32-bit layouts are checked against their own offsets there. The
# middleware's tests across the word width and the translated programs'
# run against the x86-64 build in build/asan, which make test builds first
# (without it they are skipped). In 32
# bits a damaged object's sizes can ask for more than the address space
# holds: the allocator then answers null, as the C library's does, and the
# code's own check reports it.
test-i386: $(I386_DIR)/build.ninja
	cmake --build $(I386_DIR) -j $(JOBS)
	cd $(I386_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 300

$(I386_DIR)/build.ninja: | deps
	cmake -S . -B $(I386_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOBENV_SANITIZE=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake

$(NOICU_DIR)/build.ninja: | deps
	cmake -S . -B $(NOICU_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOBENV_SANITIZE=ON -DCOBENV_ICU=OFF

$(REL_DIR)/build.ninja: | deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOBENV_TESTS=OFF

# Every test program of the tree run whole, each in one process, in an
# optimised build with the tests (WHOLE_DIR=build/asan runs the sanitizer
# build's programs the same way). ctest runs each case alone; a whole run
# catches what one test leaves behind for the next and results that change
# with optimisation. Each program runs its tests in a shuffled order, twice
# in the one process; the order's seed is printed (TEST_SEED=n runs another
# order, TEST_SEED=random a new one each time). Each is started by a relative name from its own directory,
# as a user starts a program beside its libraries.
WHOLE_DIR ?= build/reltest
TEST_SEED ?= 46437
ifeq ($(TEST_SEED),random)
override TEST_SEED := $(shell od -An -N2 -tu2 /dev/urandom | awk '{print $$1 % 99999 + 1}')
endif
TEST_PROGRAMS := support/kelmo_test platform/linked/keldra/keldra_test platform/linked/zxml/zxml_test platform/linked/zregex/zregex_test \
  platform/linked/orxpsql/orxpsql_test platform/peers/zakshare/zakshare_test platform/peers/vexelsrv/vexelsrv_test \
  platform/peers/vexelsrv/vexelsrv_security_test \
  ui/zakterm_test tools/objasm/objasm_test tools/msgfile/msgfile_test runtime/cobexec_test \
  sort/zaksort_test kutil/kutil_test preproc/zaksql_test vexel/source/vxlink_test \
  client/remclnt_test server/srvadmin_test plindor/plindor_test rcl/rcl_test \
  sqlclient/vxsql_test uploader/uploader_test middleware/qmrt_test

build/reltest/build.ninja: | deps
	cmake -S . -B build/reltest -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOBENV_TESTS=ON

test-release: deps $(WHOLE_DIR)/build.ninja
	cmake --build $(WHOLE_DIR) -j $(JOBS)
	@echo "== whole runs: shuffled with seed $(TEST_SEED), each twice"
	@for t in $(TEST_PROGRAMS); do \
	  ( cd $(WHOLE_DIR)/$$(dirname $$t) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ./$$(basename $$t) --gtest_brief=1 \
	      --gtest_shuffle --gtest_random_seed=$(TEST_SEED) --gtest_repeat=2 > $(CURDIR)/$(WHOLE_DIR)/$$(basename $$t).whole.log 2>&1; \
	    echo $$? > $(CURDIR)/$(WHOLE_DIR)/$$(basename $$t).whole.rc ) & \
	done; wait; status=0; for t in $(TEST_PROGRAMS); do \
	  log=$(WHOLE_DIR)/$$(basename $$t).whole; \
	  if [ "$$(cat $$log.rc)" = 0 ]; then echo "== $$t: passed whole"; \
	  else cat $$log.log; echo "== $$t: failed whole (exit $$(cat $$log.rc), seed $(TEST_SEED))"; status=1; fi; \
	done; exit $$status

# The same whole runs for many orders: each program once per seed of SEEDS
# (1 to 20), JOBS runs at a time, in WHOLE_DIR (build/asan for the
# sanitizer build); the failed runs are listed with their logs.
SEEDS ?= $(shell seq 1 20)
test-seeds: deps $(WHOLE_DIR)/build.ninja
	cmake --build $(WHOLE_DIR) -j $(JOBS)
	scripts/test-seeds $(WHOLE_DIR) $(JOBS) "$(TEST_PROGRAMS)" $(SEEDS)

# The data-entry sample in the user's own terminal: a menu, an entry screen
# written to an indexed file (dataentry.dat beside the sample), a find by
# number; choice 3 leaves. A terminal our descriptions do not name is run as
# an xterm, which nearly every terminal emulates.
demo: deps $(REL_DIR)/build.ninja
	@[ -t 0 ] && [ -t 1 ] || { echo "make demo: the data-entry sample needs a terminal"; exit 1; }
	cmake --build $(REL_DIR) -j $(JOBS) --target cobexec example_dataentry
	@cd $(REL_DIR)/examples/dataentry && \
	  caps=$${A_TERMCAP:-$(CURDIR)/ui/term/a_termcap}; term=$${TERM:-xterm}; \
	  grep -Eq "^([^:]*[|])?$$term[|:]" "$$caps" || term=xterm; \
	  TERM=$$term A_TERMCAP=$$caps ../../runtime/cobexec/cobexec DATAENTRY

# Each benchmark of the speed table adds its row to BENCH_SUMMARY; the run
# ends by printing them together.
bench: export BENCH_SUMMARY := $(CURDIR)/$(REL_DIR)/bench-summary.txt
bench: deps $(REL_DIR)/build.ninja $(I386_REL_DIR)/build.ninja
	@scripts/install-deps bench
	cmake --build $(REL_DIR) -j $(JOBS)
	@: >"$$BENCH_SUMMARY"
	$(REL_DIR)/bench/keldra_bench
	$(REL_DIR)/bench/txlog_bench 1000000 100000 $(REL_DIR)/bench
	$(REL_DIR)/bench/kutil_bench $(REL_DIR)/kutil/kutil $(REL_DIR)/bench
	$(REL_DIR)/bench/vexel_bench $(REL_DIR)/platform/peers/vexelsrv/vexel-standin 100000
	$(REL_DIR)/bench/cndx_bench 1000000
	$(REL_DIR)/bench/batch_bench $(REL_DIR)/platform/peers/vexelsrv/vexel-standin 100000
	$(REL_DIR)/bench/recbatch_bench $(REL_DIR)/platform/peers/vexelsrv/vexel-standin 10000
	bench/peerbench.sh bizloop $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm
	BIZLOOP2_COB=bench/bizloop2.cob bench/peerbench.sh bizloop2 $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm
	BIZLOOP3_COB=bench/bizloop3.cob bench/peerbench.sh bizloop3 $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm
	bench/peerbench.sh filebench $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm
	bench/remotebench.sh $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm \
	  $(REL_DIR)/platform/peers/kfileserver/kfsrv $(REL_DIR)/rcl/zakrcl $(REL_DIR)/bench/pingpong
	bench/vexelbench.sh $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm \
	  $(REL_DIR)/platform/peers/vexelsrv/vexel-standin $(REL_DIR)/platform/peers/kfileserver/kfsrv $(REL_DIR)/rcl/zakrcl
	SEQBENCH_COB=bench/seqbench.cob bench/peerbench.sh seqbench $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm
	bench/sortbench.sh $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm
	bench/startup.sh $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm
	bench/zaksort_bench.sh $(REL_DIR)/sort/zaksort
	$(REL_DIR)/bench/vxsql_bench $(REL_DIR)/platform/peers/sqlsrv/vxsql-standin 200000
	$(REL_DIR)/bench/odbc_bench $(REL_DIR)/runtime/libvxodbc9.so $(REL_DIR)/platform/peers/sqlsrv/vxsql-standin 200000
	/usr/bin/python3 bench/odbc_insert_bench.py $(CURDIR)/$(REL_DIR)/runtime/libvxodbc9.so \
	  $(CURDIR)/$(REL_DIR)/platform/peers/sqlsrv/vxsql-standin 100000
	LD_LIBRARY_PATH=$(CURDIR)/$(REL_DIR)/runtime $(REL_DIR)/bench/zlr4_bench $(CURDIR)/$(REL_DIR)/middleware/xfdcat \
	  $(CURDIR)/$(REL_DIR)/middleware 1000000 $(CURDIR)/$(REL_DIR)/runtime/libqod32.so "DSN=cust;UID=bench;PWD=x"
	/usr/bin/python3 bench/qod_pyodbc_bench.py $(CURDIR)/$(REL_DIR)/runtime/libqod32.so $(CURDIR)/$(REL_DIR)/middleware/xfdcat \
	  $(CURDIR)/$(REL_DIR)/middleware $(CURDIR)/$(REL_DIR)/runtime
	cmake --build $(I386_REL_DIR) -j $(JOBS)
	for b in bizloop bizloop2 bizloop3 natloop; do \
	  BIZLOOP2_COB=bench/bizloop2.cob BIZLOOP3_COB=bench/bizloop3.cob NATLOOP_COB=bench/natloop.cob \
	    bench/natbench.sh $$b \
	    $(I386_REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/runtime/cobexec/cobexec \
	    $(REL_DIR)/tools/objasm/objasm $(REL_DIR)/objkit/objkit || exit 1; \
	done
	@echo "The speed table, one row each (this run):"; cat "$$BENCH_SUMMARY"

$(I386_REL_DIR)/build.ninja: | deps
	cmake -S . -B $(I386_REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOBENV_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake

$(FUZZ_DIR)/build.ninja: | deps
	@scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCOBENV_SANITIZE=ON -DCOBENV_FUZZ=ON -DCOBENV_TESTS=OFF

# Each target fuzzes for FUZZ_SECONDS from its seeds and its own corpus
# (kept in the build); what it finds is kept in fuzz/findings/TARGET/, which
# `make test` replays from then on. Paths are absolute (a server target's
# requests may change directories); the findings directories are writable
# by the unprivileged account whose file rights the server and sort targets
# take while an input runs, so that a crash there still leaves its input.
# First the indexed-file crash test's long run (the tests' build; the seed
# is random unless KELDRA_CRASH_SEED gives it, and printed).
fuzz: deps $(FUZZ_DIR)/build.ninja $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS) --target keldra_test
	cd $(ASAN_DIR) && KELDRA_CRASH_ROUNDS=$(CRASH_ROUNDS) \
	  KELDRA_CRASH_SEED=$${KELDRA_CRASH_SEED:-$$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')} \
	  platform/linked/keldra/keldra_test --gtest_filter='K5Crash.Killed*'
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_all
	@status=0; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t fuzz/findings/$$t; \
	  chmod 1777 fuzz/findings/$$t; \
	  echo "== fuzz_$$t ($(FUZZ_SECONDS) s)"; \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    $(FUZZ_DIR)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(CURDIR)/fuzz/findings/$$t/ $(CURDIR)/$(FUZZ_DIR)/corpus/$$t \
	    $(CURDIR)/$(FUZZ_DIR)/fuzz/seeds/$$t || status=1; \
	done; \
	[ $$status -eq 0 ] || { echo "fuzz: findings kept in fuzz/findings/"; exit 1; }

# The indexed-file crash test's long run: CRASH_ROUNDS rounds of its first
# mode, CRASH_PAIR_ROUNDS of its two-writer mode and CRASH_HANDOVER_ROUNDS
# of each shape of the hand-over test for each of CRASH_SEEDS
# (2,000, 5,000 and 10,000 per shape over 10 seeds by default), CRASH_JOBS seeds at
# once; each seed's log is kept in build/asan/crash-SEED.log.
crash: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS) --target keldra_test
	@cd $(ASAN_DIR) && echo $(CRASH_SEEDS) | tr ' ' '\n' | xargs -P $(CRASH_JOBS) -I{} sh -c \
	  'KELDRA_CRASH_ROUNDS=$(CRASH_ROUNDS) KELDRA_CRASH_PAIR_ROUNDS=$(CRASH_PAIR_ROUNDS) KELDRA_CRASH_SEED={} \
	     KELDRA_HANDOVER_ROUNDS=$(CRASH_HANDOVER_ROUNDS) KELDRA_POWERCUT_ROUNDS=$(CRASH_POWERCUT_ROUNDS) \
	     platform/linked/keldra/keldra_test --gtest_filter="$(CRASH_TESTS)" > crash-{}.log 2>&1 && echo "seed {}: passed" || \
	     { echo "seed {}: failed"; grep -A3 Failure crash-{}.log; exit 1; }'

clean:
	rm -rf build
