# `make test` installs what is missing, builds, and runs the whole suite twice: once as built
# for use, once under AddressSanitizer + UndefinedBehaviorSanitizer.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The project's own builds treat warnings as errors (a build configured by hand does not).
WERROR = -DVL_WERROR=ON

.PHONY: test build build-asan test-asan setup clean demo package

setup:
	scripts/setup

build: setup
	cmake -S . -B build -G Ninja $(WERROR) $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

build-asan: setup
	cmake -S . -B build-asan -G Ninja -DVL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

test: build build-asan
	scripts/run-tests build
	scripts/run-tests build-asan

# Opens the launcher on the local demo service (see the README). It builds only what the demo runs,
# in the same build folder and configuration as `build`, so switching between the two rebuilds
# nothing twice.
demo: setup
	cmake -S . -B build -G Ninja $(WERROR) $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target veskaroth-launcher veskaroth-launcher-next veskaroth-demo-service
	scripts/demo

# The Debian package, build/package/veskaroth-launcher_<version>_amd64.deb, checked by lintian when
# it is installed (see the README).
package: build
	cmake --build build --target package
	if command -v lintian >/dev/null; then lintian --fail-on error build/package/*.deb; \
	else echo "lintian is not installed: apt-get install lintian to check the package"; fi

clean:
	rm -rf build build-asan
