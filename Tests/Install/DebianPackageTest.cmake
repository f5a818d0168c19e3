# Makes the Debian package from the build with CPack and checks its metadata and contents,
# and the tree it installs (unpacked into a folder).
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -P DebianPackageTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallChecks.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
run(output cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}")
run(architecture dpkg --print-architecture)
string(STRIP "${architecture}" architecture)
set(package "${WORK_DIR}/introforger-studio_${VERSION}_${architecture}.deb")
require_files("/" "${package}")

run(info dpkg-deb --info "${package}")
message(STATUS "dpkg-deb --info:\n${info}")
foreach(field Package Version Architecture Depends Recommends)
  run(value dpkg-deb --field "${package}" ${field})
  string(STRIP "${value}" ${field})
endforeach()
foreach(field_and_value "Package=introforger-studio" "Version=${VERSION}" "Architecture=${architecture}"
                        "Recommends=scite, ffmpeg")
  string(REPLACE "=" ";" pair "${field_and_value}")
  list(GET pair 0 field)
  list(GET pair 1 expected)
  if(NOT "${${field}}" STREQUAL expected)
    message(FATAL_ERROR "The package's ${field} is \"${${field}}\", not \"${expected}\"")
  endif()
endforeach()
# What the template's build scripts run and compile against, and (from dpkg-shlibdeps) the
# libraries the programs link.
string(REGEX REPLACE " *\\([^)]*\\)" "" depends "${Depends}")
string(REPLACE ", " ";" depends "${depends}")
foreach(package_name gcc libc6-dev nasm xz-utils libx11-dev libgl-dev libasound2-dev libfreetype-dev
                     libfontconfig-dev libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libx11-6)
  if(NOT package_name IN_LIST depends)
    message(FATAL_ERROR "The package's Depends lacks ${package_name}: ${Depends}")
  endif()
endforeach()
string(REGEX MATCH "libqscintilla2-qt6-[0-9]+" scintilla "${Depends}")
if(NOT scintilla)
  message(FATAL_ERROR "The package's Depends lacks QScintilla's library: ${Depends}")
endif()

# Everything under /usr.
run(contents dpkg-deb --contents "${package}")
string(REGEX MATCHALL "\\./[^\n]*" paths "${contents}")
foreach(path IN LISTS paths)
  if(NOT path MATCHES "^\\./(usr/.*)?$")
    message(FATAL_ERROR "The package installs ${path} outside /usr")
  endif()
endforeach()
require_substrings("The package's contents" "${contents}"
  "./usr/bin/IntroforgerStudio -> ../lib/introforger-studio/IntroforgerStudio"
  "./usr/bin/IntroforgerCli -> ../lib/introforger-studio/IntroforgerCli")
set(root "${WORK_DIR}/root")
run(output dpkg-deb --extract "${package}" "${root}")
check_installed_tree("${root}/usr" /usr)
file(REMOVE_RECURSE "${WORK_DIR}")
