# Short commands over CMake. `make demo` and `make test` do all the set-up on a fresh machine.
BUILD_DIR      ?= build
WERROR         ?= OFF
JOBS           ?= $(shell nproc)
FUZZ_SECONDS   ?= 60

CMAKE_FLAGS = -DZUQOR_WERROR=$(WERROR)

.PHONY: all deps build test demo bench sanitize sanitize-address sanitize-thread memcheck fuzz \
        clean install deb

all: build

deps:
	@./scripts/install-deps

# Only deps, and the two set-up commands demo and test, install packages.
build:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DBUILD_TESTING=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps
	$(MAKE) build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Only what the demo needs: its packages, its programs (quietly, into a log) and the run.
demo:
	@./scripts/install-deps demo
	@./scripts/build-demo $(BUILD_DIR) $(JOBS)
	@./scripts/demo $(BUILD_DIR)

# Into CMAKE_INSTALL_PREFIX (/usr); DESTDIR=/some/stage puts the same tree below a stage.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR)

# The Debian packages, built from a copy of the committed tree, into $(BUILD_DIR)/deb/, checked
# with lintian (docs/packaging.md). DEB_BUILD_OPTIONS=nocheck leaves the tests out.
deb:
	JOBS=$(JOBS) ./scripts/build-deb $(BUILD_DIR)/deb

# The benchmarks of bench/, on the sandboxes they build.
bench: build
	@for program in $(BUILD_DIR)/bin/bench_*; do echo "$$program"; "$$program"; done

# The whole suite under AddressSanitizer with UndefinedBehaviorSanitizer (build-address/), then
# under ThreadSanitizer (build-thread/); each sanitizer also runs alone as sanitize-<name>.
sanitize: sanitize-address sanitize-thread

sanitize-address sanitize-thread: sanitize-%:
	cmake -S . -B build-$* $(CMAKE_FLAGS) -DZUQOR_SANITIZE=$*
	cmake --build build-$* -j $(JOBS)
	ctest --test-dir build-$* --output-on-failure -j $(JOBS)

# One end-to-end qorls run on the demo machine under valgrind's memcheck.
memcheck: build
	./scripts/memcheck $(BUILD_DIR)

# Every fuzz target for FUZZ_SECONDS, starting from a copy of its seed corpus. Needs clang.
fuzz:
	@command -v clang++ >/dev/null || { echo "fuzz: clang++ not found, skipping"; exit 0; }; \
	set -e; \
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_FLAGS) -DZUQOR_FUZZ=ON; \
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all; \
	for target in build-fuzz/bin/fuzz_*; do \
	    name=$${target##*/fuzz_}; \
	    mkdir -p build-fuzz/corpus/$$name; \
	    cp -n fuzz/corpus/$$name/* build-fuzz/corpus/$$name/ 2>/dev/null || true; \
	    echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	    $$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        build-fuzz/corpus/$$name; \
	done

clean:
	rm -rf $(BUILD_DIR) build-address build-thread build-fuzz
