# Fails unless LIBRARY defines the support code inside its own NAMESPACE (one symbol of each
# module in SYMBOLS, ";"-separated, qualified below the namespace) and nothing of FOREIGN.
execute_process(COMMAND nm -C --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
foreach(symbol IN LISTS SYMBOLS)
  string(FIND "${listing}" "${NAMESPACE}::${symbol}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} lacks ${NAMESPACE}::${symbol}")
  endif()
endforeach()
string(FIND "${listing}" "${FOREIGN}::" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "${LIBRARY} holds symbols of ${FOREIGN}")
endif()
