# Helpers shared by the install and package tests (cmake -P scripts).

# run(OUTPUT_VARIABLE COMMAND...): runs the command and fails the test, showing its output,
# when it does not end with status 0. Its standard output and error go into OUTPUT_VARIABLE.
function(run output_variable)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nended with ${result}:\n${output}")
  endif()
  set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

# require_line(FILE LINE): fails unless LINE is a whole line of FILE. One line per call, since
# the lines of desktop files hold semicolons, which would split a list of them.
function(require_line file line)
  file(READ "${file}" text)
  string(FIND "\n${text}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} lacks the line\n  ${line}\nit reads:\n${text}")
  endif()
endfunction()

# require_files(ROOT PATH...): fails unless every PATH exists under ROOT.
function(require_files root)
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS "${root}/${path}")
      message(FATAL_ERROR "${root}/${path} is missing")
    endif()
  endforeach()
endfunction()

# require_substrings(NAME TEXT PART...): fails unless TEXT holds every PART.
function(require_substrings name text)
  foreach(part IN LISTS ARGN)
    string(FIND "${text}" "${part}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name} lacks \"${part}\"; it reads:\n${text}")
    endif()
  endforeach()
endfunction()

# The files of an install under PREFIX (relative to it), as the tests expect them.
set(INSTALLED_PROGRAM_DIR lib/introforger-studio)
set(INSTALLED_FILES
  ${INSTALLED_PROGRAM_DIR}/IntroforgerStudio
  ${INSTALLED_PROGRAM_DIR}/IntroforgerCli
  ${INSTALLED_PROGRAM_DIR}/IntroforgerFrameRenderer
  ${INSTALLED_PROGRAM_DIR}/IntroforgerPreviewHost
  ${INSTALLED_PROGRAM_DIR}/introforger-studio.png
  ${INSTALLED_PROGRAM_DIR}/Tools/GlslTidy
  ${INSTALLED_PROGRAM_DIR}/Tools/GlslBake
  ${INSTALLED_PROGRAM_DIR}/Tools/IntroPack
  ${INSTALLED_PROGRAM_DIR}/Tools/ShaderMinifier/shader_minifier
  ${INSTALLED_PROGRAM_DIR}/Include/TestingLibraryContract.h
  ${INSTALLED_PROGRAM_DIR}/Templates/4k_intro/MyProject.introforger
  ${INSTALLED_PROGRAM_DIR}/Templates/4k_intro/BuildEXE.script
  share/applications/introforger-studio.desktop
  share/icons/hicolor/scalable/apps/introforger-studio.svg
  share/mime/packages/introforger-studio.xml
  share/metainfo/org.introforger.studio.metainfo.xml)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND INSTALLED_FILES share/icons/hicolor/${size}x${size}/apps/introforger-studio.png)
endforeach()

# check_installed_tree(ROOT PREFIX): checks the tree that an install for PREFIX put under
# ROOT (the same folder, or a package's unpacked contents): the layout, the links in bin/,
# the desktop entry naming the programs under PREFIX, the desktop files against their
# validators, and the installed command-line program's version.
function(check_installed_tree root prefix)
  file(GLOB top RELATIVE "${root}" "${root}/*")
  list(REMOVE_ITEM top bin lib libexec share)
  if(top)
    message(FATAL_ERROR "${root} holds more than bin/, lib/, libexec/ and share/ at its top: ${top}")
  endif()
  require_files("${root}" ${INSTALLED_FILES})
  foreach(program IntroforgerStudio IntroforgerCli)
    set(link "${root}/bin/${program}")
    if(NOT IS_SYMLINK "${link}")
      message(FATAL_ERROR "${link} is not a symbolic link")
    endif()
    file(READ_SYMLINK "${link}" target)
    if(NOT target STREQUAL "../${INSTALLED_PROGRAM_DIR}/${program}")
      message(FATAL_ERROR "${link} points to ${target}")
    endif()
  endforeach()

  set(entry "${root}/share/applications/introforger-studio.desktop")
  require_line("${entry}" "Exec=\"${prefix}/bin/IntroforgerStudio\" %f")
  require_line("${entry}" "TryExec=${prefix}/bin/IntroforgerStudio")
  require_line("${entry}" "Icon=${prefix}/share/icons/hicolor/scalable/apps/introforger-studio.svg")
  require_line("${entry}" "MimeType=application/x-introforger-project;")
  require_line("${entry}" "Categories=Development;IDE;")
  require_line("${entry}" "Name=Introforger Studio")
  run(output desktop-file-validate "${entry}")
  if(NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${entry}:\n${output}")
  endif()
  set(metainfo "${root}/share/metainfo/org.introforger.studio.metainfo.xml")
  run(output appstreamcli validate --no-net "${metainfo}")
  file(READ "${metainfo}" text)
  require_substrings("${metainfo}" "${text}" "<release version=\"${VERSION}\""
    "<launchable type=\"desktop-id\">introforger-studio.desktop</launchable>")
  file(READ "${root}/share/mime/packages/introforger-studio.xml" text)
  require_substrings("the file type" "${text}" "<mime-type type=\"application/x-introforger-project\">"
    "<glob pattern=\"*.introforger\"/>")

  run(output "${root}/bin/IntroforgerCli" --version)
  if(NOT output STREQUAL "IntroforgerCli ${VERSION}\n")
    message(FATAL_ERROR "IntroforgerCli --version says: ${output}")
  endif()
endfunction()
