# Sets `expected` to the sorted names that LISTER prints for SET, the function list of a
# library's header; shared by the checks of the exports and of the version scripts.
execute_process(COMMAND ${LISTER} ${SET} OUTPUT_VARIABLE listed RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${LISTER} ${SET} failed")
endif()
string(REGEX MATCHALL "[^\n]+" expected "${listed}")
list(SORT expected)
