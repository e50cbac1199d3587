# The sanitizer builds, both clang only: every target under the sanitizers of
# QUORBEL_SANITIZE (the sanitize preset), or the code under test instrumented for libFuzzer
# with the harnesses linked against it (QUORBEL_FUZZ, the fuzz preset).
set(QUORBEL_SANITIZE "" CACHE STRING "Sanitizers for every target, as -fsanitize= takes them (clang), e.g. address,undefined")
option(QUORBEL_FUZZ "Build the libFuzzer harnesses of fuzz/ (clang) and run each for a short time as a test" OFF)

if((QUORBEL_SANITIZE OR QUORBEL_FUZZ) AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QUORBEL_SANITIZE and QUORBEL_FUZZ need clang (CMAKE_CXX_COMPILER=clang++)")
endif()
if(QUORBEL_SANITIZE AND QUORBEL_FUZZ)
  message(FATAL_ERROR "QUORBEL_SANITIZE and QUORBEL_FUZZ are separate builds")
endif()

# A finding stops the program at once, with a stack that frame pointers make whole.
set(quorbel_sanitizer_common -fno-sanitize-recover=all -fno-omit-frame-pointer)

if(QUORBEL_SANITIZE)
  add_compile_options(-fsanitize=${QUORBEL_SANITIZE} ${quorbel_sanitizer_common})
  add_link_options(-fsanitize=${QUORBEL_SANITIZE})
  string(REPLACE "," ";" quorbel_sanitizers "${QUORBEL_SANITIZE}")
  if("address" IN_LIST quorbel_sanitizers)
    # The runtime as a shared library that the programs and Quorbel.p all link: the
    # module keeps its -z defs link, so a reference that nothing resolves still fails
    # there, and the runtime it imports is named in its dynamic section.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir OUTPUT_VARIABLE runtime_dir
      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    add_link_options(-shared-libasan -Wl,-rpath,${runtime_dir})
    # Tests that cannot run under ASan (its shadow memory does not fit a capped
    # address space) skip themselves on this.
    add_compile_definitions(QUORBEL_ADDRESS_SANITIZER)
  endif()
endif()

if(QUORBEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined ${quorbel_sanitizer_common})
  add_link_options(-fsanitize=address,undefined)
endif()
