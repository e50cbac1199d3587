# Run by an install before it copies anything: every file it copies from the build is
# there, or it stops with the prefix left as it was.
set(missing)
foreach(file IN LISTS QUORBEL_BUILT_FILES)
  if(NOT EXISTS ${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " files)
  message(FATAL_ERROR "nothing installed: these are not built:\n  ${files}\n"
    "build them first: cmake --build ${QUORBEL_BUILD_DIR}")
endif()
