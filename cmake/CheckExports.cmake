# Fails unless a shared library's dynamic symbol table defines exactly the names expected:
# EXPECTED, a list (the module: _mod_descrip alone), or else the qg_ functions that HEADER
# declares (the geometry's C library). A unique-bound symbol (nm type u) would also show
# here: it keeps a module loaded after it is closed, and so carries its state over a reload.
# Run as: cmake -DLIBRARY=<file> -DNM=<nm> (-DEXPECTED=<names> | -DHEADER=<header>) -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; absolute (A) entries are the linker's version nodes.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) ([^ ]+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
    list(APPEND exported "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(DEFINED HEADER)
  file(READ ${HEADER} header)
  string(REGEX MATCHALL "QG_API [^;(]*[ *](qg_[a-z_]+)\\(" declarations "${header}")
  set(EXPECTED)
  foreach(declaration IN LISTS declarations)
    string(REGEX MATCH "qg_[a-z_]+" name "${declaration}")
    list(APPEND EXPECTED ${name})
  endforeach()
endif()
list(SORT exported)
list(SORT EXPECTED)
if(NOT exported STREQUAL EXPECTED)
  message(FATAL_ERROR "${LIBRARY} defines the dynamic symbols [${exported}]; expected [${EXPECTED}]")
endif()
list(LENGTH EXPECTED count)
message(STATUS "${LIBRARY} exports the ${count} expected symbols and nothing else")
