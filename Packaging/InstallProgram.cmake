# introforger_install_program(TARGET): installs a program into the program folder and puts a
# relative symbolic link to it into bin/, so that it is on PATH while it still finds its
# templates and tools beside its real self.
function(introforger_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${INTROFORGER_INSTALL_PROGRAM_DIR})
  install(CODE "
    set(bin_dir \"${CMAKE_INSTALL_BINDIR}\")
    set(program_dir \"${INTROFORGER_INSTALL_PROGRAM_DIR}\")
    cmake_path(ABSOLUTE_PATH bin_dir BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE)
    cmake_path(ABSOLUTE_PATH program_dir BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\" NORMALIZE)
    cmake_path(RELATIVE_PATH program_dir BASE_DIRECTORY \"\${bin_dir}\" OUTPUT_VARIABLE link_target)
    set(link \"\$ENV{DESTDIR}\${bin_dir}/$<TARGET_FILE_NAME:${target}>\")
    message(STATUS \"Installing: \${link}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${bin_dir}\")
    file(CREATE_LINK \"\${link_target}/$<TARGET_FILE_NAME:${target}>\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
  ")
endfunction()
