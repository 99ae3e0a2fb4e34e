# Short commands over CMake. `make demo` and `make test` do all the set-up on a fresh machine.
BUILD_DIR      ?= build
ZUQOR_SANITIZE ?= address
WERROR         ?= OFF
JOBS           ?= $(shell nproc)

CMAKE_FLAGS = -DZUQOR_WERROR=$(WERROR)

.PHONY: all deps build test demo sanitize clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: build
	$(BUILD_DIR)/bin/list_devices

# The whole suite under AddressSanitizer with UndefinedBehaviorSanitizer, or under
# ThreadSanitizer with ZUQOR_SANITIZE=thread, in a build directory of its own.
sanitize: deps
	cmake -S . -B build-$(ZUQOR_SANITIZE) $(CMAKE_FLAGS) -DZUQOR_SANITIZE=$(ZUQOR_SANITIZE)
	cmake --build build-$(ZUQOR_SANITIZE) -j $(JOBS)
	ctest --test-dir build-$(ZUQOR_SANITIZE) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) build-address build-thread
