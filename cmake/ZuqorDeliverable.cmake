# The shared support code in common/ is compiled into each deliverable, inside that deliverable's
# namespace and with its component name, so that the two libraries never share a symbol.
set(ZUQOR_COMMON_SOURCES
  ${PROJECT_SOURCE_DIR}/common/error/zuerrStatus.cpp
  ${PROJECT_SOURCE_DIR}/common/error/zuerrDescriptionWriter.cpp
  ${PROJECT_SOURCE_DIR}/common/error/zuerrDescriptionReader.cpp
  ${PROJECT_SOURCE_DIR}/common/error/zuerrException.cpp
  ${PROJECT_SOURCE_DIR}/common/error/zuerrRaise.cpp
  ${PROJECT_SOURCE_DIR}/common/error/tStatus.cpp
  ${PROJECT_SOURCE_DIR}/common/error/tStatusConversion.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/tTrace.cpp
)

# zuqor_add_deliverable(<name> NAMESPACE <ns> COMPONENT <text> VERSION_SCRIPT <file> SOURCES ...)
# makes the object library <name>_objects (linked by the unit tests) and the shared library
# lib<name>.so from it, exporting only what the version script lists.
function(zuqor_add_deliverable name)
  cmake_parse_arguments(ARG "" "NAMESPACE;COMPONENT;VERSION_SCRIPT" "SOURCES" ${ARGN})
  add_library(${name}_objects OBJECT ${ZUQOR_COMMON_SOURCES} ${ARG_SOURCES})
  target_include_directories(${name}_objects PUBLIC
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/common ${CMAKE_CURRENT_SOURCE_DIR}/source)
  target_compile_definitions(${name}_objects PUBLIC
    ZUQOR_NAMESPACE=${ARG_NAMESPACE} ZUQOR_COMPONENT="${ARG_COMPONENT}")
  target_link_libraries(${name}_objects PUBLIC Threads::Threads ${CMAKE_DL_LIBS})

  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${name}_objects)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${ARG_VERSION_SCRIPT} -Wl,-Bsymbolic -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${ARG_VERSION_SCRIPT})
endfunction()
