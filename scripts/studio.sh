#!/usr/bin/env bash
# Installs what is missing, builds, and starts Introforger Studio. Parameters are passed on
# (the first may name a project file to open).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all
exec "$BUILD_DIR/bin/IntroforgerStudio" "$@"
