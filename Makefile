# Front door: `make run` builds and starts the engine, `make test` builds and runs every test.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= 2

.PHONY: all run test bench asan tsan clean configure

all: configure
	cmake --build $(BUILD) --target zemchess -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

run: all
	./$(BUILD)/zemchess

test: configure
	cmake --build $(BUILD) --target zemtests -j $(JOBS)
	cd $(BUILD) && ./zemtests

bench: configure
	cmake --build $(BUILD) --target zembench -j $(JOBS)
	./$(BUILD)/zembench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

# Tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DZEM_SANITIZE=address,undefined -DZEM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug"

# Process-level and search tests under ThreadSanitizer.
tsan:
	@test -f build-tsan/CMakeCache.txt || cmake -S . -B build-tsan -DZEM_SANITIZE=thread -DZEM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-tsan --target zemtests -j $(JOBS)
	cd build-tsan && ./zemtests --gtest_filter='$(TSAN_FILTER)'

TSAN_FILTER ?= Process*:Search*:Engine*:Game*

clean:
	rm -rf build build-asan build-tsan
