# The archive a modelling user unpacks: the module, the Windows quorbel-host beside it (it
# loads the module next to it, and its demo the examples), the install text, the licence
# and the user guide, in one folder named after the release.
set(QUORBEL_PACKAGE_FILE_NAME Quorbel-${PROJECT_VERSION}-win64)

# Windows line ends, so that every editor there shows the texts as written.
configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL.txt ${PROJECT_BINARY_DIR}/packaging/INSTALL.txt
  @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS quorbel_module LIBRARY DESTINATION .)
install(TARGETS quorbel-host RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/packaging/INSTALL.txt ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt DESTINATION .)
# The user guide, and the example meshes that quorbel-host's demo finds beside it.
install(FILES ${QUORBEL_GUIDE_HTML} DESTINATION .)
install(FILES ${QUORBEL_EXAMPLE_MESHES} DESTINATION examples)

set(CPACK_GENERATOR ZIP)
# The binaries go out stripped of the debug information that the static C++ runtime
# brings: two thirds of the module's size, and of no use to a user.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_NAME Quorbel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${QUORBEL_PACKAGE_FILE_NAME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Modeler plug-in module with seven point-placing and measuring commands")
# Only what the install rules above name; no source package.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
