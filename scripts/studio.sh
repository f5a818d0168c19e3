#!/usr/bin/env bash
# Installs what is missing, builds, and starts Introforger Studio.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all
if [ -x "$BUILD_DIR/bin/IntroforgerStudio" ]; then
  exec "$BUILD_DIR/bin/IntroforgerStudio" "$@"
fi
echo
echo "Built everything into $BUILD_DIR/bin. The studio window is not there yet;"
echo "the console front end is: $BUILD_DIR/bin/IntroforgerCli --help"
