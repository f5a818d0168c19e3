#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all
start_virtual_display
export MESA_SHADER_CACHE_DISABLE=true
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
