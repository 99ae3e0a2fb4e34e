# Fails unless the global names of the version script MAP are exactly the names that LISTER
# prints for SET, and everything else is local.
include(${CMAKE_CURRENT_LIST_DIR}/listedFunctions.cmake)
file(READ ${MAP} script)
if(NOT script MATCHES "global:([^}]*)local:[ \t\n]*\\*;")
  message(FATAL_ERROR "${MAP}: no global section followed by \"local: *;\"")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${CMAKE_MATCH_1}")
list(SORT names)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "${MAP} lists: ${names}\nexpected: ${expected}")
endif()
