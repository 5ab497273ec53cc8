# The one entry point: make test, make demo, make bench.
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export LC_ALL := C

ASAN_DIR := build/asan
REL_DIR  := build/release
# A second, small build without ICU: the library's tests only.
NOICU_DIR := build/noicu

.PHONY: all test demo bench deps build clean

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

$(NOICU_DIR)/build.ninja: | deps
	cmake -S . -B $(NOICU_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOBENV_SANITIZE=ON -DCOBENV_ICU=OFF

$(REL_DIR)/build.ninja: | deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOBENV_TESTS=OFF

# The sample program: INTEREST calls CALC and shows the amounts it computed.
demo: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS) --target cobexec example_interest
	cd $(REL_DIR)/examples/interest && TERM=$${TERM:-dumb} ../../runtime/cobexec/cobexec INTEREST

bench: deps $(REL_DIR)/build.ninja
	@scripts/install-deps bench
	cmake --build $(REL_DIR) -j $(JOBS)
	$(REL_DIR)/bench/keldra_bench
	bench/bizloop.sh $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm
	bench/filebench.sh $(REL_DIR)/runtime/cobexec/cobexec $(REL_DIR)/tools/objasm/objasm

clean:
	rm -rf build
