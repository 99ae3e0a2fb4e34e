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
  ${PROJECT_SOURCE_DIR}/common/inifile/iniDocument.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/iniLookup.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/iniSectionIndex.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/iniNumbers.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/iniEdit.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/iniParser.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/iniReader.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/iniSerializer.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/iniWriter.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/iniDurableSave.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/unescapeString.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/cIniFile.cpp
  ${PROJECT_SOURCE_DIR}/common/inifile/globFiles.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/tAllocation.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/tDeviceIterator.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/tStandardDirectoryTable.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/zudynlib.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/ownDirectory.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/recordLock.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/tString.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/tTrace.cpp
  ${PROJECT_SOURCE_DIR}/common/slotpath/cSlotPath.cpp
  ${PROJECT_SOURCE_DIR}/common/pciBrdWrapper/cPciBrdDynLib.cpp
  ${PROJECT_SOURCE_DIR}/common/pciBrdWrapper/cPciBrdWrapper_ex.cpp
)

# zuqor_add_deliverable(<name> NAMESPACE <ns> COMPONENT <text> VERSION_SCRIPT <file> SOURCES ...)
# makes, for each flavor, three libraries and the shared library lib<name>.so, which exports only
# what the version script lists:
#   <target>_common   the support code, an object library that sees only include/ and common/,
#                     so that it cannot include a header of a deliverable
#   <target>_sources  the deliverable's own sources, which see its source/ as well
#   <target>_objects  both, support code first as always, for the shared library and the unit tests
# where <target> is <name> (installed, in build/lib/) or <name>_sandbox (in build/sandbox/lib/,
# run path $ORIGIN).
function(zuqor_add_deliverable name)
  cmake_parse_arguments(ARG "" "NAMESPACE;COMPONENT;VERSION_SCRIPT" "SOURCES" ${ARGN})
  foreach(flavor ${ZUQOR_FLAVORS})
    zuqor_flavor_settings(${flavor} flavor)
    set(target ${name}${flavor_SUFFIX})

    add_library(${target}_common OBJECT ${ZUQOR_COMMON_SOURCES})
    target_include_directories(${target}_common PUBLIC
      ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/common)
    target_compile_definitions(${target}_common PUBLIC
      ZUQOR_NAMESPACE=${ARG_NAMESPACE} ZUQOR_COMPONENT="${ARG_COMPONENT}" ${flavor_DEFINITIONS})
    target_link_libraries(${target}_common PUBLIC Threads::Threads ${CMAKE_DL_LIBS}
      PRIVATE zuqor_warnings)

    # include/ and common/ are named again to keep them ahead of source/, as they always were.
    add_library(${target}_sources OBJECT ${ARG_SOURCES})
    target_include_directories(${target}_sources PUBLIC ${PROJECT_SOURCE_DIR}/include
      ${PROJECT_SOURCE_DIR}/common ${CMAKE_CURRENT_SOURCE_DIR}/source)
    target_link_libraries(${target}_sources PUBLIC ${target}_common PRIVATE zuqor_warnings)

    # The objects of an object library reach only the targets that link it directly, so they are
    # passed on by name, as sources of every target that links this one.
    add_library(${target}_objects INTERFACE)
    target_sources(${target}_objects INTERFACE
      $<TARGET_OBJECTS:${target}_common> $<TARGET_OBJECTS:${target}_sources>)
    target_link_libraries(${target}_objects INTERFACE ${target}_sources)

    add_library(${target} SHARED)
    target_link_libraries(${target} PRIVATE ${target}_objects zuqor_warnings)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${ARG_VERSION_SCRIPT} -Wl,-Bsymbolic -Wl,--no-undefined)
    # Each library loads the bridge library (and, in the sandbox, the relocation library) that
    # the build puts beside it.
    set_target_properties(${target} PROPERTIES
      OUTPUT_NAME ${name} LINK_DEPENDS ${ARG_VERSION_SCRIPT} BUILD_RPATH "$ORIGIN"
      LIBRARY_OUTPUT_DIRECTORY ${flavor_LIBRARY_DIR}
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    add_dependencies(${target} zupcibrd${flavor_SUFFIX})
    if(flavor STREQUAL "sandbox")
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
      add_dependencies(${target} zurelocations)
    endif()
  endforeach()
endfunction()
