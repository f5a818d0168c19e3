# Shared by the studio and test commands: package installation and the build.
# Source it; it sets REPO and BUILD_DIR.

set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${INTROFORGER_BUILD_DIR:-$REPO/build}"

# Debian packages the build needs (Qt and QScintilla for the interface and images; libzip for the
# release archive; zlib for the PNG frames of a video export; Xlib and OpenGL for the preview's testing libraries).
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libqscintilla2-qt6-dev libzip-dev zlib1g-dev libx11-dev libgl-dev libegl-dev libgl1-mesa-dri libasound2-dev libsdl2-dev libfreetype-dev libfontconfig-dev nasm xz-utils fonts-dejavu-core)
# Programs the studio runs: ffmpeg encodes the video export (the tests read videos back with it).
RUN_PACKAGES=(ffmpeg)
# What CPack needs on top to make the Debian package (dpkg-shlibdeps, and file to find the programs).
PACKAGE_PACKAGES=(dpkg-dev file)
# Packages the test suite needs on top: a virtual X server for the OpenGL tests; Noto's
# monospace font beside DejaVu's (the window tests run the log on both, as desktops bring them);
# the desktop files' validators and caches, and the package tools for the package test.
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev glslang-tools spirv-tools xvfb xauth make xdotool
  fonts-noto-mono desktop-file-utils appstream shared-mime-info "${PACKAGE_PACKAGES[@]}")
# Packages of the fuzz targets: clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the named Debian packages that are missing (and only those).
install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Configures (first time) and builds everything; a second run rebuilds only what changed.
# Arguments are extra CMake settings for the first configuration.
build_all() {
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
      launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
  fi
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

# Starts a virtual X server for the tests when no display is given, and stops it when the
# calling script exits. Mesa renders in software there.
start_virtual_display() {
  if [ -n "${DISPLAY:-}" ]; then
    return
  fi
  local number
  for number in $(seq 90 140); do
    if [ ! -e "/tmp/.X${number}-lock" ] && [ ! -e "/tmp/.X11-unix/X${number}" ]; then
      break
    fi
  done
  # -noreset: by default the server resets when its last client leaves, and a client that
  # connects in that moment (a test opening the display right after the intro it ran has
  # ended) is dropped, so XOpenDisplay fails now and then.
  Xvfb ":${number}" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  local waited
  for waited in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${number}" ] && break
    sleep 0.1
  done
  if [ ! -e "/tmp/.X11-unix/X${number}" ]; then
    echo "Xvfb did not start on display :${number}" >&2
    exit 1
  fi
  export DISPLAY=":${number}"
  echo "Started Xvfb on display $DISPLAY"
}
