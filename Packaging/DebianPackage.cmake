# The Debian package, made by CPack from a build folder: "cpack -G DEB" there gives
# introforger-studio_<version>_amd64.deb, installing under /usr.
# Depends: the libraries the programs link (found by dpkg-shlibdeps), and what the template
# project's build scripts run and compile against.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME introforger-studio)
set(CPACK_PACKAGE_VENDOR "Introforger Studio developers")
set(CPACK_PACKAGE_CONTACT "Introforger Studio developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "authoring studio for size-limited demoscene productions")
set(CPACK_PACKAGE_DESCRIPTION
  "Introforger Studio writes, previews and builds 4k intros: tiny executables that play
synthesized music and render a full-screen GLSL shader in sync with it. It keeps a project
of inheriting configurations, builds the project's testing libraries and final executable
with the project's own build scripts, previews music and shader live, and exports WAV and
JPEG. IntroforgerCli gives the same machinery to the command line.")
# Installed with prefix /usr into the staging folder (DESTDIR), so that the desktop entry
# names the programs by their path under /usr, not the staging folder's.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gcc, libc6-dev, nasm, xz-utils, libx11-dev, libgl-dev, libasound2-dev, libsdl2-dev, libfreetype-dev, libfontconfig-dev")
# The log opens files in SciTE; the video export encodes MP4 and MKV through ffmpeg (a PNG
# sequence needs nothing).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "scite, ffmpeg")

include(CPack)
