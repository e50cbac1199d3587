# The user guide as one HTML file that holds its pictures: pandoc reads docs/guide.md,
# and the pictures it shows are drawn by this build's demo from the shipped examples, so
# that they show what this build's commands do. The release archive ships it; a native
# build makes it when pandoc is there.
find_program(QUORBEL_PANDOC pandoc)
if(NOT QUORBEL_PANDOC)
  if(WIN32)
    message(FATAL_ERROR "pandoc is needed to make the user guide of the release archive (tools/install-deps)")
  endif()
  return()
endif()

# The guide names its pictures as ../examples/pictures/NAME.svg, beside the examples in
# the source tree; here the demo draws them into the same place relative to docs/.
set(guide_dir ${PROJECT_BINARY_DIR}/guide)
set(QUORBEL_GUIDE_HTML ${guide_dir}/guide.html)
add_custom_command(OUTPUT ${QUORBEL_GUIDE_HTML}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${guide_dir}/examples/pictures
  COMMAND ${CMAKE_COMMAND} -E make_directory ${guide_dir}/docs
  COMMAND quorbel-host demo --examples ${PROJECT_SOURCE_DIR}/examples --out ${guide_dir}/examples/pictures
  # Only this build's pictures are looked up: --resource-path holds the build's folder
  # alone, and a picture not found there is an error, not a broken image.
  COMMAND ${QUORBEL_PANDOC} --from gfm --to html5 --standalone --self-contained --fail-if-warnings
    --metadata pagetitle=Quorbel --resource-path ${guide_dir}/docs --css ${PROJECT_SOURCE_DIR}/docs/guide.css
    --output ${QUORBEL_GUIDE_HTML} ${PROJECT_SOURCE_DIR}/docs/guide.md
  WORKING_DIRECTORY ${guide_dir}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/docs/guide.css quorbel-host quorbel_module ${QUORBEL_EXAMPLE_MESHES}
  COMMENT "Making the user guide and its pictures"
  VERBATIM)
add_custom_target(quorbel_guide ALL DEPENDS ${QUORBEL_GUIDE_HTML})
