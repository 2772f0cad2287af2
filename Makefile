# Entry points for people and CI. Everything builds out of tree under build*/.
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_TIME  ?= 300
WIN_BUILD  ?= build-win32
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

# Debian packages the native build needs (package:probe-file).
DEPS := cmake g++ make pkg-config ccache libgtest-dev libbenchmark-dev \
        zlib1g-dev libpng-dev libjpeg-dev libgif-dev nlohmann-json3-dev \
        libcli11-dev libsndfile1-dev clang libclang-rt-dev dpf-plugins-vst ardour sox graphviz locales \
        libfreetype-dev libfontconfig-dev fonts-liberation2 libx11-dev libxext-dev libxtst-dev xvfb
WIN_DEPS := g++-mingw-w64-i686 dpkg-dev
# The benchmarks alone compare against Faust-generated code.
BENCH_DEPS := faust

.PHONY: all deps deps-win32 deps-bench build test test-asan test-tsan win32 wine-prefix bench demo docs clean fuzz

all: build

# Everything the build and every test suite use, Wine and the mingw tools
# included. It runs before build/ is first configured: CMake remembers a
# program it did not find, and its tests would stand in failing.
deps:
	@sh tools/scripts/install-deps.sh $(DEPS) $(WIN_DEPS)
	@sh tools/scripts/install-wine.sh

WIN_LIBS   ?= build-win32-deps

deps-win32:
	@sh tools/scripts/install-deps.sh $(WIN_DEPS)
	@sh tools/scripts/build-win32-deps.sh $(WIN_LIBS)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKESTREL_WIN32_DIR=$(CURDIR)/$(WIN_BUILD)

# A tree configured before everything was installed looks again.
build: deps $(BUILD)/CMakeCache.txt
	@if grep -qs "NOT RUN" $(BUILD)/optional-suites.txt; then cmake -S . -B $(BUILD) >/dev/null; fi
	cmake --build $(BUILD) -j $(JOBS)

# The native tests, and the Windows builds under Wine beside them; then
# which of the suites that need outside programs ran.
test: build win32 wine-prefix
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS); rc=$$?; \
	  echo "Suites in outside programs:"; cat optional-suites.txt; exit $$rc

WINE_ENV := WINEPREFIX=$(CURDIR)/$(WIN_BUILD)/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# One Wine prefix under the Windows build tree, made once.
wine-prefix:
	@sh tools/scripts/install-wine.sh
	@[ -d $(WIN_BUILD)/wineprefix ] || $(WINE_ENV) wineboot -i >/dev/null 2>&1

# The Windows builds are tested beside the plain build (make test).
$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BENCH=OFF \
	  -DKESTREL_WINE_TESTS=OFF

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS); \
	  rc=$$?; echo "Suites in outside programs:"; cat optional-suites.txt; exit $$rc

# ThreadSanitizer over the tests that drive the plug-in from several
# threads (label "threads"): only their targets are built, which keeps the
# run short on a small machine. Nothing of ours is suppressed.
TSAN_TARGETS := host_threads_tests plugin_tests kestrel_core_tests

$(TSAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_TSAN=ON -DKESTREL_BENCH=OFF

test-tsan: deps $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -L threads

# Both fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer over the whole library, FUZZ_TIME seconds each.
$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKESTREL_FUZZ=ON -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF

fuzz: deps $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target design_fuzz core_fuzz
	sh tools/scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_TIME)

$(WIN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF \
	  -DKESTREL_WIN32_LIBS=$(CURDIR)/$(WIN_LIBS)/prefix

win32: deps-win32 $(WIN_BUILD)/CMakeCache.txt
	cmake --build $(WIN_BUILD) -j $(JOBS)

deps-bench:
	@sh tools/scripts/install-deps.sh $(BENCH_DEPS)

# Configured again so a faust installed just now is found.
bench: deps-bench build
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && echo "== $$b" && "$$b" --benchmark_min_time=0.2; done

# Packs the bundled designs into plug-ins, renders them through kestrel-host
# and draws their networks; builds only the tools and the core for it.
DEMO := out
TOOLS := $(BUILD)/bin
demo: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target KestrelVSTCore kestrel-pack kestrel-host kestrel-design
	@mkdir -p $(DEMO)
	$(TOOLS)/kestrel-pack examples/poly-saw.json -o $(DEMO)/KestrelPolySaw.so
	$(TOOLS)/kestrel-host render $(DEMO)/KestrelPolySaw.so -o $(DEMO)/poly-saw-demo.wav --program 1
	$(TOOLS)/kestrel-pack examples/plucked-string.json -o $(DEMO)/KestrelPluckedString.so
	$(TOOLS)/kestrel-host render $(DEMO)/KestrelPluckedString.so -o $(DEMO)/plucked-string-demo.wav --program 1 --tail 2
	$(TOOLS)/kestrel-pack examples/warm-drive.json -o $(DEMO)/KestrelWarmDrive.so
	sox -q -n -r 44100 -c 2 -b 24 $(DEMO)/demo-input.wav synth 3 sine 110 sine 165 gain -3
	$(TOOLS)/kestrel-host process $(DEMO)/KestrelWarmDrive.so -i $(DEMO)/demo-input.wav \
	  -o $(DEMO)/warm-drive-demo.wav --program 2
	$(TOOLS)/kestrel-pack examples/channel-strip.json -o $(DEMO)/KestrelChannelStrip.so
	$(TOOLS)/kestrel-host process $(DEMO)/KestrelChannelStrip.so -i $(DEMO)/demo-input.wav \
	  -o $(DEMO)/channel-strip-demo.wav --program 1
	$(TOOLS)/kestrel-design graph examples/poly-saw.json -o $(DEMO)/poly-saw.svg
	$(TOOLS)/kestrel-design graph examples/plucked-string.json -o $(DEMO)/plucked-string.svg
	$(TOOLS)/kestrel-design graph examples/warm-drive.json -o $(DEMO)/warm-drive.svg
	$(TOOLS)/kestrel-design graph examples/channel-strip.json -o $(DEMO)/channel-strip.svg
	$(TOOLS)/kestrel-host snapshot $(DEMO)/KestrelPolySaw.so -o $(DEMO)/poly-saw-panel.png --program 1
	$(TOOLS)/kestrel-host snapshot $(DEMO)/KestrelPluckedString.so -o $(DEMO)/plucked-string-panel.png --program 1
	$(TOOLS)/kestrel-host snapshot $(DEMO)/KestrelWarmDrive.so -o $(DEMO)/warm-drive-panel.png --program 2
	$(TOOLS)/kestrel-host snapshot $(DEMO)/KestrelChannelStrip.so -o $(DEMO)/channel-strip-panel.png --program 1
	@echo
	@echo "Plug-ins:  $(CURDIR)/$(DEMO)/KestrelPolySaw.so, $(CURDIR)/$(DEMO)/KestrelPluckedString.so (instruments),"
	@echo "           $(CURDIR)/$(DEMO)/KestrelWarmDrive.so and $(CURDIR)/$(DEMO)/KestrelChannelStrip.so (effects)"
	@echo "Renders:   $(CURDIR)/$(DEMO)/poly-saw-demo.wav (built-in phrase, program \"Soft Pad\")"
	@echo "           $(CURDIR)/$(DEMO)/plucked-string-demo.wav (built-in phrase, program \"Harp Hall\")"
	@echo "           $(CURDIR)/$(DEMO)/warm-drive-demo.wav ($(DEMO)/demo-input.wav through program \"Crunch\")"
	@echo "           $(CURDIR)/$(DEMO)/channel-strip-demo.wav ($(DEMO)/demo-input.wav through program \"Warm\")"
	@echo "Pictures:  $(CURDIR)/$(DEMO)/poly-saw.svg, plucked-string.svg, warm-drive.svg, channel-strip.svg"
	@echo "Panels:    $(CURDIR)/$(DEMO)/poly-saw-panel.png, $(CURDIR)/$(DEMO)/plucked-string-panel.png,"
	@echo "           $(CURDIR)/$(DEMO)/warm-drive-panel.png, $(CURDIR)/$(DEMO)/channel-strip-panel.png"
	@echo "Tools:     $(CURDIR)/$(TOOLS)/ (kestrel-pack, kestrel-host, kestrel-design)"

# The processor catalogue, regenerated from the classes (a test fails while
# the committed one is stale).
docs: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kestrel-design
	$(TOOLS)/kestrel-design docs -o docs/processors.md

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WIN_BUILD) $(WIN_LIBS) $(FUZZ_BUILD)
