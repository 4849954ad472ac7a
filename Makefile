# `make test` installs what is missing, builds, and runs the whole suite twice: once as built
# for use, once under AddressSanitizer + UndefinedBehaviorSanitizer.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: test build build-asan test-asan setup clean demo

setup:
	scripts/setup

build: setup
	cmake -S . -B build -G Ninja $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

build-asan: setup
	cmake -S . -B build-asan -G Ninja -DVL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

test: build build-asan
	scripts/run-tests build
	scripts/run-tests build-asan

# Opens the launcher on the local demo service (see the README). It builds only what the demo runs,
# in the same build folder and configuration as `build`, so switching between the two rebuilds
# nothing twice.
demo: setup
	cmake -S . -B build -G Ninja $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target veskaroth-launcher veskaroth-launcher-next veskaroth-demo-service
	scripts/demo

clean:
	rm -rf build build-asan
