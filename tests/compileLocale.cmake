# Compiles the locale NAME (for example de_DE.UTF-8) into DIR. A machine without the locale
# sources simply goes without; the test that needs it then says it was skipped.
file(MAKE_DIRECTORY ${DIR})
string(REGEX REPLACE "\\..*$" "" source "${NAME}")
execute_process(COMMAND localedef -c -i ${source} -f UTF-8 ${DIR}/${NAME}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT EXISTS ${DIR}/${NAME}/LC_NUMERIC)
  message(STATUS "The locale ${NAME} could not be compiled (localedef: ${result})")
endif()
