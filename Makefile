# The two entry points of the README. Both install what they need first.
#   make run   build kelvane and run it on the bundled example
#   make test  build everything with ASan and UBSan and run every test

RELEASE := build/release
TEST    := build/asan
JOBS    ?= 2

.PHONY: setup run test build install package bench fuzz stress clean

setup:
	./scripts/install-deps.sh

build: setup
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF -DKELVANE_STATIC_DEPS=ON >/dev/null
	ninja -C $(RELEASE) kelvane

# Installs the program, its plugin support library, the engine's and the
# plugin kit's libraries, headers and CMake package under PREFIX.
PREFIX ?= /usr/local
install: build
	ninja -C $(RELEASE)
	cmake --install $(RELEASE) --prefix $(PREFIX)

# A Debian package of the program and its plugin support library:
# build/release/kelvane_VERSION_ARCH.deb.
package: build
	ninja -C $(RELEASE) kelvane kelvane_plugins
	cd $(RELEASE) && cpack -G DEB

# The example that passes, then the one that fails and shows its trace.
run: build
	cd examples/pass && ../../$(RELEASE)/kelvane apply policy.kelvane
	cd examples/fail && ../../$(RELEASE)/kelvane apply policy.kelvane || true

test: setup
	cmake -S . -B $(TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON >/dev/null
	ninja -C $(TEST)
	cd $(TEST) && ctest --output-on-failure -j$(JOBS)

bench: setup
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=ON >/dev/null
	ninja -C build/bench

fuzz: setup
	CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_BUILD_TESTS=OFF -DKELVANE_FUZZ=ON >/dev/null
	ninja -C build/fuzz

# The engine under eight evaluating threads, a configuration changer and the
# reaper, with ThreadSanitizer; STRESS_SECONDS long.
STRESS_SECONDS ?= 10
stress: setup
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_BUILD_TESTS=OFF -DKELVANE_TSAN=ON >/dev/null
	ninja -C build/tsan engine_stress test_plugin
	TSAN_OPTIONS="halt_on_error=1 suppressions=tests/stress/tsan.supp" ./build/tsan/tests/stress/engine_stress $(STRESS_SECONDS)

clean:
	rm -rf build
