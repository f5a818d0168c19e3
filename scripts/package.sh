#!/usr/bin/env bash
# Builds the programs (without tests and benchmarks) into build-package/ and makes the
# Debian package there: build-package/introforger-studio_<version>_<architecture>.deb.
INTROFORGER_BUILD_DIR="${INTROFORGER_PACKAGE_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-package}"
export INTROFORGER_BUILD_DIR
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build_all -DINTROFORGER_BUILD_TESTS=OFF -DINTROFORGER_BUILD_BENCHMARKS=OFF
cd "$BUILD_DIR"
cpack -G DEB
