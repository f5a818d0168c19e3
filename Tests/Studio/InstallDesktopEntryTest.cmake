# Installs the build into a fresh prefix with a blank in its name and checks that the
# desktop entry starts the installed studio and names an icon that is there.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -P InstallDesktopEntryTest.cmake
cmake_minimum_required(VERSION 3.25)
set(prefix "${WORK_DIR}/installed studio")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${prefix}/share/applications/introforger-studio.desktop")
file(STRINGS "${entry}" lines)
set(expected
  "Exec=\"${prefix}/IntroforgerStudio\" %f"
  "TryExec=${prefix}/IntroforgerStudio"
  "Icon=${prefix}/share/icons/hicolor/scalable/apps/introforger-studio.svg"
  "Name=Introforger Studio"
  "Type=Application")
foreach(line IN LISTS expected)
  if(NOT line IN_LIST lines)
    message(FATAL_ERROR "${entry} lacks the line\n  ${line}\nit reads:\n${lines}")
  endif()
endforeach()
foreach(file IntroforgerStudio share/icons/hicolor/scalable/apps/introforger-studio.svg
             share/icons/hicolor/256x256/apps/introforger-studio.png)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "${prefix}/${file} was not installed")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
