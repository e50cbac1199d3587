# The project's lint checks, run by CTest.
#   cmake -DCHECK=format -DSOURCE_DIR=<root> -DTOOL=<clang-format> -P Lint.cmake
#   cmake -DCHECK=tidy -DSOURCE_DIR=<root> -DBUILD_DIR=<build> -DTOOL=<run-clang-tidy> -P Lint.cmake
set(folders interface module host geometry commands standin meshio validator cli bench fuzz tests bindings)
if(CHECK STREQUAL "format")
  set(sources)
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  execute_process(COMMAND ${TOOL} --dry-run --Werror ${sources} RESULT_VARIABLE status)
elseif(CHECK STREQUAL "tidy")
  string(JOIN "|" alternatives ${folders})
  execute_process(COMMAND ${TOOL} -quiet -p ${BUILD_DIR} "${SOURCE_DIR}/(${alternatives})/.*\\.cpp$"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # Only the findings, without colour codes: run-clang-tidy also echoes every command.
  string(ASCII 27 escape)
  string(REGEX REPLACE "${escape}\\[[0-9;]*m" "" output "${output}")
  string(REGEX MATCHALL "[^\n]*(warning|error):[^\n]*" findings "${output}")
  list(JOIN findings "\n" findings)
  if(findings)
    message("${findings}")
  endif()
else()
  message(FATAL_ERROR "CHECK must be format or tidy")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CHECK} check failed")
endif()
