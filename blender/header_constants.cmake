# Writes the add-on's header.py: every QG_ constant of the geometry library's header (its
# enumerations' members and its numeric #defines), by the header's own names without the
# prefix, so that the add-on never holds a copy of its own to fall behind.
#   cmake -DHEADER=bindings/c/quorbel_geometry.h -DOUTPUT=header.py -P header_constants.cmake
file(READ ${HEADER} text)
set(out "# Written by the build from quorbel_geometry.h: the library's constants, by its names.\n")
string(APPEND out "# SPDX-License-Identifier: GPL-3.0-or-later\n")
string(REGEX MATCHALL "#define QG_[A-Z0-9_]+ [0-9]+" defines "${text}")
string(REGEX MATCHALL "QG_[A-Z0-9_]+ = [0-9]+" members "${text}")
set(count 0)
foreach(constant IN LISTS defines members)
  string(REGEX REPLACE "^(#define )?QG_([A-Z0-9_]+)( = | )([0-9]+)$" "\\2 = \\4" line "${constant}")
  string(APPEND out "${line}\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 20)
  message(FATAL_ERROR "${HEADER}: only ${count} constants found; has its form changed?")
endif()
file(WRITE ${OUTPUT}.new "${out}")
# Rewritten only when it changes, so the package is not packed again for nothing.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
