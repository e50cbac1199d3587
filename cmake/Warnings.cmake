# The project's warning set, applied per target with quorbel_warnings(<target>).
function(quorbel_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  # MinGW's GCC 12 reports overlapping copies inside libstdc++'s own string
  # concatenation at -O3 (GCC bug 105329): a false positive in code that is not ours.
  # Not for the native build, whose compile database clang-tidy reads.
  if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(QUORBEL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Placement results are compared bit for bit across builds and platforms: no fused
# multiply-adds that one compiler forms and another does not.
function(quorbel_exact_arithmetic target)
  target_compile_options(${target} PRIVATE -ffp-contract=off)
endfunction()
