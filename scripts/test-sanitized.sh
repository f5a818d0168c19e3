#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitized/ and runs the whole test suite with them. Any memory error, undefined
# behaviour or leak of our own fails the test it happens in.
INTROFORGER_BUILD_DIR="${INTROFORGER_SANITIZED_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-sanitized}"
export INTROFORGER_BUILD_DIR
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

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
# Leak detection stays on; only the system libraries listed in the suppressions file are
# forgiven (the file says why). UBSan stops at the first report so the test fails.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$REPO/scripts/sanitizer-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
