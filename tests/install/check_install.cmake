# Installs the build into a fresh prefix, and runs the installed tool's demo from another
# folder: the tool finds its library, the module and the examples from its own place.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/elsewhere)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(installed bin/quorbel-host lib/quorbel/Quorbel.p lib/quorbel/libquorbel_windows.so
    share/quorbel/examples/corner.obj share/bash-completion/completions/quorbel-host share/man/man1/quorbel-host.1)
  if(NOT EXISTS ${WORK}/prefix/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
# The build tree's run path is gone: the installed one finds the library from the tool's
# own place. A sanitizer build keeps the system folder of its runtime beside it.
file(READ_ELF ${WORK}/prefix/bin/quorbel-host RUNPATH runpath RPATH rpath)
string(FIND "${runpath}${rpath}" "${BUILD_DIR}" in_build_tree)
string(FIND "${runpath}${rpath}" "$ORIGIN/../lib/quorbel" relative)
if(NOT in_build_tree EQUAL -1 OR relative EQUAL -1)
  message(FATAL_ERROR "the installed tool's run path is not relative: ${runpath}${rpath}")
endif()
execute_process(COMMAND ${WORK}/prefix/bin/quorbel-host --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "module ${WORK}/prefix/lib/quorbel/Quorbel.p: interface version")
  message(FATAL_ERROR "the installed tool does not find the installed module: ${version}")
endif()
execute_process(COMMAND ${WORK}/prefix/bin/quorbel-host demo --out pictures WORKING_DIRECTORY ${WORK}/elsewhere
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/elsewhere/pictures/GetLength.svg)
  message(FATAL_ERROR "the installed demo failed (${status}):\n${out}\n${err}")
endif()
