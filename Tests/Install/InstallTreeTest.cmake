# Installs the build into a fresh prefix with a blank in its name, checks the tree, and
# makes, builds and releases a project from the installed template with the installed
# command-line program, started through its link in bin/.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DVERSION=... -P InstallTreeTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallChecks.cmake)

set(prefix "${WORK_DIR}/installed studio")
file(REMOVE_RECURSE "${WORK_DIR}")
run(output "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
check_installed_tree("${prefix}" "${prefix}")

# A direct install registers the project file type and the entry that opens it.
require_line("${prefix}/share/mime/globs2" "50:application/x-introforger-project:*.introforger")
require_line("${prefix}/share/applications/mimeinfo.cache"
  "application/x-introforger-project=introforger-studio.desktop;")

# New projects start in the temporary folder.
file(MAKE_DIRECTORY "${WORK_DIR}/tmp" "${WORK_DIR}/projects")
set(cli "${CMAKE_COMMAND}" -E env "TMPDIR=${WORK_DIR}/tmp" "${prefix}/bin/IntroforgerCli")
run(output ${cli} new "${WORK_DIR}/projects" Demo)
file(GLOB_RECURSE project "${WORK_DIR}/projects/*.introforger")
if(NOT project)
  message(FATAL_ERROR "IntroforgerCli new made no project:\n${output}")
endif()
set(program_dir "${prefix}/${INSTALLED_PROGRAM_DIR}")
run(output ${cli} dlls "${project}")
require_substrings("The libraries' build log" "${output}" "-I${program_dir}/Include")
run(output ${cli} exe "${project}")
require_substrings("The release's build log" "${output}" "\"${program_dir}/Tools/GlslBake\"")
cmake_path(GET project PARENT_PATH project_dir)
require_files("${project_dir}" debug_audio.so debug_visuals.so intro)
file(REMOVE_RECURSE "${WORK_DIR}")
