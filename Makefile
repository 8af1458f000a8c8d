# Front door: `make run` builds and starts the engine, `make test` builds and runs every test.
# The engine needs only a C++20 compiler, CMake and make; `make test` and `make bench` install the
# library they need when it is missing.
MAKEFLAGS += --no-print-directory
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= 2
TSAN_FILTER ?= Process*:Search*:Engine*:Game*:Limits*:Think*:DefaultUci*:Analysis*:EvalTest.PawnCache*:TwoEngines*
SANITIZED = -DZEM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug

.PHONY: all run test bench asan tsan clean configure network

# Configures $(1) once. The stamp is written only after a configure that succeeded, so a failed
# one simply runs again next time.
define configure_in
	@test -f $(1)/.configured || { cmake -S . -B $(1) $(2) && touch $(1)/.configured; }
endef

# Makes sure the build in $(1) has target $(2), which needs library $(4) from Debian package $(3):
# as root with apt-get the package is installed and the build configured again; otherwise the
# command stops with the install command to run.
define need_library
	@cmake --build $(1) --target help | grep -w $(2) >/dev/null || { \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; then \
	    echo "Installing $(4) ($(3))"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(3) >/dev/null && \
	    cmake -S . -B $(1) >/dev/null && \
	    { cmake --build $(1) --target help | grep -w $(2) >/dev/null || { echo "$(3) is installed but CMake does not find $(4)" >&2; exit 1; }; }; \
	  else \
	    echo "$(4) is missing: install it with 'sudo apt-get install $(3)', then run this command again" >&2; exit 1; \
	  fi; }
endef

# The engine and the learning loop's programs (zemtrain, zemwdlfit). `make EXE=path` also puts
# the engine at that path, as distributed test workers expect.
all: configure
	@cmake --build $(BUILD) --target zemchess zemtrain zemwdlfit -j $(JOBS)
	@if [ -n "$(EXE)" ]; then cp $(BUILD)/zemchess "$(EXE)"; fi

configure:
	$(call configure_in,$(BUILD),-DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS))

run: all
	$(BUILD)/zemchess

test: configure
	$(call need_library,$(BUILD),zemtests,libgtest-dev,GoogleTest)
	@cmake --build $(BUILD) --target zemtests -j $(JOBS)
	cd $(BUILD) && ./zemtests

bench: configure
	$(call need_library,$(BUILD),zembench,libbenchmark-dev,Google Benchmark)
	@cmake --build $(BUILD) --target zembench -j $(JOBS)
	$(BUILD)/zembench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

# Rebuilds the built-in network (src/eval/nnue/default.nnue) from the records in data/ and the
# shared self-play files; about five minutes on two cores.
network: all
	TRAINER=$(BUILD)/zemtrain scripts/train_network.sh

# Tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DZEM_SANITIZE=address,undefined $(SANITIZED)"

# Process-level and search tests under ThreadSanitizer.
tsan:
	$(call configure_in,build-tsan,-DZEM_SANITIZE=thread $(SANITIZED))
	$(call need_library,build-tsan,zemtests,libgtest-dev,GoogleTest)
	@cmake --build build-tsan --target zemtests -j $(JOBS)
	cd build-tsan && ./zemtests --gtest_filter='$(TSAN_FILTER)'

clean:
	rm -rf build build-asan build-tsan
