# Fails unless the module's dynamic symbol table defines _mod_descrip and nothing else.
# A unique-bound symbol (nm type u) would also show here: it keeps a module loaded after
# it is closed, and so carries its state over a reload.
# Run as: cmake -DMODULE=<file> -DNM=<nm> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; absolute (A) entries are the linker's version nodes.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) ([^ ]+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
    list(APPEND names "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT names STREQUAL "_mod_descrip")
  message(FATAL_ERROR "${MODULE} defines the dynamic symbols [${names}]; expected only _mod_descrip")
endif()
message(STATUS "${MODULE} exports only _mod_descrip")
