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
  ${PROJECT_SOURCE_DIR}/common/platform/recordLock.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/tString.cpp
  ${PROJECT_SOURCE_DIR}/common/platform/tTrace.cpp
  ${PROJECT_SOURCE_DIR}/common/slotpath/cSlotPath.cpp
  ${PROJECT_SOURCE_DIR}/common/pciBrdWrapper/cPciBrdDynLib.cpp
  ${PROJECT_SOURCE_DIR}/common/pciBrdWrapper/cPciBrdWrapper_ex.cpp
)

# The two flavors differ only in these definitions: the installed one reads the machine's fixed
# places, the sandbox one reads them below the working directory of the process.
set(ZUQOR_INSTALLED_DEFINITIONS ZUQOR_DEVICE_TREE_ROOT="/proc/driver/zu/" ZUQOR_SYSFS_ROOT="/sys/")
set(ZUQOR_SANDBOX_DEFINITIONS ZUQOR_DEVICE_TREE_ROOT="proc/driver/zu/" ZUQOR_SYSFS_ROOT="sys/")
set(ZUQOR_SANDBOX_LIBRARY_DIR ${CMAKE_BINARY_DIR}/sandbox/lib)

# zuqor_add_deliverable(<name> NAMESPACE <ns> COMPONENT <text> VERSION_SCRIPT <file> SOURCES ...)
# makes, for each flavor, an object library (linked by the unit tests) and the shared library
# lib<name>.so from it, exporting only what the version script lists:
#   installed: <name>_objects, <name> in build/lib/
#   sandbox:   <name>_sandbox_objects, <name>_sandbox in build/sandbox/lib/ (run path $ORIGIN)
function(zuqor_add_deliverable name)
  cmake_parse_arguments(ARG "" "NAMESPACE;COMPONENT;VERSION_SCRIPT" "SOURCES" ${ARGN})
  foreach(flavor installed sandbox)
    if(flavor STREQUAL "installed")
      set(target ${name})
      set(definitions ${ZUQOR_INSTALLED_DEFINITIONS})
    else()
      set(target ${name}_sandbox)
      set(definitions ${ZUQOR_SANDBOX_DEFINITIONS})
    endif()

    add_library(${target}_objects OBJECT ${ZUQOR_COMMON_SOURCES} ${ARG_SOURCES})
    target_include_directories(${target}_objects PUBLIC
      ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/common ${CMAKE_CURRENT_SOURCE_DIR}/source)
    target_compile_definitions(${target}_objects PUBLIC
      ZUQOR_NAMESPACE=${ARG_NAMESPACE} ZUQOR_COMPONENT="${ARG_COMPONENT}" ${definitions})
    target_link_libraries(${target}_objects PUBLIC Threads::Threads ${CMAKE_DL_LIBS})

    add_library(${target} SHARED)
    target_link_libraries(${target} PRIVATE ${target}_objects)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${ARG_VERSION_SCRIPT} -Wl,-Bsymbolic -Wl,--no-undefined)
    # Each library loads the bridge library (and, in the sandbox, the relocation library) that
    # the build puts beside it.
    set_target_properties(${target} PROPERTIES
      OUTPUT_NAME ${name} LINK_DEPENDS ${ARG_VERSION_SCRIPT} BUILD_RPATH "$ORIGIN"
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    if(flavor STREQUAL "sandbox")
      set_target_properties(${target} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${ZUQOR_SANDBOX_LIBRARY_DIR} INSTALL_RPATH "$ORIGIN")
      add_dependencies(${target} zupcibrd_sandbox zurelocations)
    else()
      add_dependencies(${target} zupcibrd)
    endif()
  endforeach()
endfunction()
