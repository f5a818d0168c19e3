#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitized/ and runs the whole test suite with them. Any memory error, undefined
# behaviour or leak of our own fails the test it happens in.
INTROFORGER_BUILD_DIR="${INTROFORGER_SANITIZED_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-sanitized}"
export INTROFORGER_BUILD_DIR
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

SANITIZE_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
build_all \
  -DINTROFORGER_BUILD_BENCHMARKS=OFF \
  "-DCMAKE_C_FLAGS=$SANITIZE_FLAGS" \
  "-DCMAKE_CXX_FLAGS=$SANITIZE_FLAGS" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g"

start_virtual_display
export MESA_SHADER_CACHE_DISABLE=true
# The testing libraries that the tests load and unload pull in Mesa's software driver,
# fontconfig, FreeType and ALSA. These keep global state allocated for the life of the
# process; once the library that holds the only pointer to it is unloaded, LeakSanitizer
# sees a leak in an unknown module that no suppression can name. Preloading them keeps
# them mapped for the whole process (in every program the tests start, which only costs
# start-up time), so their state stays reachable and nameable. The GL dispatch libraries go
# with Mesa's: a Mesa driver that outlives the dispatch layer it was set up with cannot make
# a second context in a process that loads one testing library after another. The sanitizer runtime is
# linked into our programs rather than preloaded, hence the link-order check is off.
LIBRARY_DIR="/usr/lib/$(gcc -print-multiarch)"
preload=()
for library in libGLdispatch.so.0 libGLX.so.0 libGL.so.1 libGLX_mesa.so.0 dri/swrast_dri.so libfontconfig.so.1 libfreetype.so.6 libasound.so.2; do
  if [ -e "$LIBRARY_DIR/$library" ]; then
    preload+=("$LIBRARY_DIR/$library")
  fi
done
export LD_PRELOAD="${preload[*]}"

# Leak detection stays on; only the system libraries listed in the suppressions file are
# forgiven (the file says why). UBSan stops at the first report so the test fails.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$REPO/scripts/sanitizer-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$BUILD_DIR"

# Prints "tool" when every failed test of the last run passed its own checks and failed only
# because LeakSanitizer's tracer faulted while it stopped the threads at exit ("Tracer caught
# signal", then "LeakSanitizer has encountered a fatal error": no leak was reported, the tool
# broke). Prints "real" when any failure is something else.
classify_failures() {
  awk '
    /^[0-9]+\/[0-9]+ Testing: / { inside = 1; passed = 0; tool = 0; report = 0; next }
    inside && /\[  PASSED  \]/ { passed = 1 }
    inside && /LeakSanitizer has encountered a fatal error/ { tool = 1 }
    inside && /ERROR: (Address|Leak)Sanitizer:|runtime error:/ { report = 1 }
    inside && /^Test Passed\./ { inside = 0 }
    inside && /^Test Failed\./ { inside = 0; if (!(passed && tool && !report)) real = 1; failed = 1 }
    END { print (failed && !real) ? "tool" : "real" }
  ' Testing/Temporary/LastTest.log
}

if ! ctest --output-on-failure --parallel "$(nproc)" --timeout 900; then
  if [ "$(classify_failures)" != "tool" ]; then
    exit 1
  fi
  echo "LeakSanitizer itself failed at the exit of tests that had passed: running those once more."
  ctest --output-on-failure --rerun-failed --timeout 900
fi
