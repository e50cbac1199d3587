# Runs a Blender test script, or one of Blender's own commands, in one of the Blenders the
# add-on is tested in; fails, saying why, where that Blender is missing or another version.
# Run as: cmake -DBLENDER=<the machine's blender> -DROOTS=<tools/blender-roots>
#   -DSUITE=<the Debian suite whose root holds Blender, or empty for the machine's own>
#   -DVERSION=<its version: 4.3, or 5 for any 5.x> -DBINDS=<folders the root sees> -DPROFILE=<dir>
#   [-DSCRIPT=<file> -DARGS=<a;b;c>] [-DEXTENSION=<zip to install first>] [-DBLENDER_COMMAND=<a;b;c>]
#   -P run_blender.cmake
if(SUITE)
  set(blender ${ROOTS} run ${SUITE})
  foreach(dir IN LISTS BINDS)
    list(APPEND blender --bind ${dir})
  endforeach()
  list(APPEND blender -- blender)
elseif(BLENDER AND EXISTS "${BLENDER}")
  set(blender ${BLENDER})
else()
  message(FATAL_ERROR "Blender is not installed (tools/install-deps installs Debian's blender)")
endif()

# A Blender's own command, with what it prints, failing on a non-zero status or a line of
# an error, as some of them exit 0 having done nothing.
function(run_command what)
  execute_process(COMMAND ${blender} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  message("${out}")
  if(NOT status EQUAL 0 OR out MATCHES "(^|[^A-Za-z_])(FATAL_)?ERROR($|[^A-Za-z_])")
    message(FATAL_ERROR "${what} failed (${status})")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run_command("blender --version" --version)
string(REPLACE "." "\\." version_pattern ${VERSION})
if(NOT out MATCHES "(^|\n)Blender ${version_pattern}\\.")
  string(REGEX MATCH "Blender [^\n]*" found "${out}")
  message(FATAL_ERROR "Blender ${VERSION} expected, found ${found}")
endif()

# Each test in a profile of its own, emptied first, so no user's add-ons or settings count.
# BLENDER_USER_RESOURCES holds all of it from 4.2 on, the extensions too.
file(REMOVE_RECURSE ${PROFILE})
file(MAKE_DIRECTORY ${PROFILE}/config ${PROFILE}/scripts)
set(ENV{BLENDER_USER_RESOURCES} ${PROFILE})
set(ENV{BLENDER_USER_CONFIG} ${PROFILE}/config)
set(ENV{BLENDER_USER_SCRIPTS} ${PROFILE}/scripts)

if(BLENDER_COMMAND)
  run_command("blender --command ${BLENDER_COMMAND}" -b --factory-startup --command ${BLENDER_COMMAND})
endif()
if(EXTENSION)
  run_command("installing ${EXTENSION} as an extension" -b --factory-startup --command extension install-file
    -r user_default -e ${EXTENSION})
endif()
if(SCRIPT)
  execute_process(COMMAND ${blender} -b --factory-startup --python-exit-code 1 --python ${SCRIPT} -- ${ARGS}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SCRIPT} failed in Blender (${status})")
  endif()
endif()
