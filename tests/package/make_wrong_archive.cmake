# Makes DIR/NAME.zip holding, in the folder NAME, MODULE as Quorbel.p, TOOL, the user
# guide GUIDE, the example meshes of EXAMPLES, a stray file and a licence of another
# project, with Unix line ends, but no install text.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/${NAME})
file(COPY_FILE ${MODULE} ${DIR}/${NAME}/Quorbel.p)
file(COPY_FILE ${TOOL} ${DIR}/${NAME}/quorbel-host.exe)
file(COPY_FILE ${GUIDE} ${DIR}/${NAME}/guide.html)
file(GLOB meshes ${EXAMPLES}/*.obj ${EXAMPLES}/*.lwo)
file(COPY ${meshes} DESTINATION ${DIR}/${NAME}/examples)
file(WRITE ${DIR}/${NAME}/stray.txt "not to be shipped\n")
file(WRITE ${DIR}/${NAME}/LICENSE.txt "Copyright someone else\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${NAME}.zip --format=zip ${NAME}
  WORKING_DIRECTORY ${DIR} COMMAND_ERROR_IS_FATAL ANY)
