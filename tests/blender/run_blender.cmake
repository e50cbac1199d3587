# Runs a Blender test script, or skips it (exit 77) with the reason when Blender is absent.
# Run as: cmake -DBLENDER=<blender or empty> -DPROFILE=<dir> -DSCRIPT=<file> -DARGS=<a;b;c> -P run_blender.cmake
if(NOT BLENDER OR NOT EXISTS "${BLENDER}")
  message("SKIP: Blender is not installed (tools/install-deps installs Debian's blender)")
  cmake_language(EXIT 77)
endif()
# Each test in a profile of its own, emptied first, so no user's add-ons or settings count.
file(REMOVE_RECURSE ${PROFILE})
file(MAKE_DIRECTORY ${PROFILE}/config ${PROFILE}/scripts)
set(ENV{BLENDER_USER_CONFIG} ${PROFILE}/config)
set(ENV{BLENDER_USER_SCRIPTS} ${PROFILE}/scripts)
execute_process(COMMAND ${BLENDER} -b --factory-startup --python-exit-code 1 --python ${SCRIPT} -- ${ARGS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed in Blender (${status})")
endif()
