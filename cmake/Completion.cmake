# The installed bash completion: the script, then the tables the tool wrote for it.
file(READ ${SCRIPT} script)
file(READ ${TABLES} tables)
file(WRITE ${OUTPUT} "${script}${tables}")
