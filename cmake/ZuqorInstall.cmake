# What `cmake --install` puts on a machine: the installed flavor of both libraries with the bridge
# library, the public headers with a pkg-config file, the plug-in's registration, the model files
# and the plug-in's state directory. qorls installs itself (tools/qorls/).
#
# The libraries find their data only below their built-in directories ("libdir" /usr/lib,
# "multiarchlibdir" /usr/lib/x86_64-linux-gnu, "sharedstatedir" /var/lib). Other values here only
# work together with a relocation library that names them. Relative values lie below the prefix.
set(ZUQOR_LIBDIR "lib" CACHE STRING "\"libdir\": the model files go below it")
set(ZUQOR_MULTIARCHLIBDIR "lib/x86_64-linux-gnu" CACHE STRING
  "\"multiarchlibdir\": the plug-in registrations go below it")
set(ZUQOR_SHAREDSTATEDIR "/var/lib" CACHE STRING
  "\"sharedstatedir\": the PCI plug-in's state directory goes below it")
# The plug-in is loaded only by the path that its registration names, never linked, so it stays
# out of the loader's directories.
set(ZUQOR_PLUGINDIR "${ZUQOR_MULTIARCHLIBDIR}/zuqormanager/plugins" CACHE STRING
  "The PCI plug-in's private directory, which its registration names")

foreach(name LIBDIR MULTIARCHLIBDIR SHAREDSTATEDIR PLUGINDIR)
  if(IS_ABSOLUTE "${ZUQOR_${name}}")
    set(ZUQOR_FULL_${name} "${ZUQOR_${name}}")
  else()
    set(ZUQOR_FULL_${name} "${CMAKE_INSTALL_PREFIX}/${ZUQOR_${name}}")
  endif()
endforeach()
set(ZUQOR_MODEL_DIR "${ZUQOR_FULL_LIBDIR}/zuqormanager/hardwareregistration")
set(ZUQOR_REGISTRATION_DIR "${ZUQOR_FULL_MULTIARCHLIBDIR}/zuqormanager/registration")
set(ZUQOR_STATE_DIR "${ZUQOR_FULL_SHAREDSTATEDIR}/zuqormanager")

# Outside the loader's own directories, the installed programs and libraries find libzuqormgr
# and libzupcibrd.so.1 through their run path. The targets exist already, so the property is set
# on them rather than through CMAKE_INSTALL_RPATH.
set(ZUQOR_LOADER_DIRS ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES})
if(CMAKE_LIBRARY_ARCHITECTURE)
  foreach(dir ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES})
    list(APPEND ZUQOR_LOADER_DIRS "${dir}/${CMAKE_LIBRARY_ARCHITECTURE}")
  endforeach()
endif()
set(ZUQOR_INSTALLED_TARGETS zuqormgr zuqorpci zupcibrd qorls qorcheck)
if(NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST ZUQOR_LOADER_DIRS)
  set_target_properties(${ZUQOR_INSTALLED_TARGETS} PROPERTIES
    INSTALL_RPATH "${CMAKE_INSTALL_FULL_LIBDIR}")
endif()

# Applications link the manager, so only it gets the development link libzuqormgr.so; the
# plug-in and the bridge library are loaded by their soname files.
install(TARGETS zuqormgr EXPORT zuqorTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS zupcibrd LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
install(TARGETS zuqorpci LIBRARY DESTINATION ${ZUQOR_PLUGINDIR} NAMELINK_SKIP)
install(FILES ${PROJECT_SOURCE_DIR}/include/zuqor/qorManager.h
              ${PROJECT_SOURCE_DIR}/include/zuqor/qorPlugin.h
              ${PROJECT_SOURCE_DIR}/include/zuqor/qorStatus.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zuqor)

configure_file(${PROJECT_SOURCE_DIR}/cmake/zuqormgr.pc.in ${CMAKE_BINARY_DIR}/zuqormgr.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zuqormgr.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The CMake package beside it: find_package(zuqor) gives the target zuqor::zuqormgr.
include(CMakePackageConfigHelpers)
set(ZUQOR_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zuqor)
install(EXPORT zuqorTargets NAMESPACE zuqor:: DESTINATION ${ZUQOR_PACKAGE_DIR})
file(WRITE ${CMAKE_BINARY_DIR}/zuqorConfig.cmake
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/zuqorTargets.cmake\")\n")
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zuqorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zuqorConfig.cmake ${CMAKE_BINARY_DIR}/zuqorConfigVersion.cmake
  DESTINATION ${ZUQOR_PACKAGE_DIR})

# The registration names the plug-in's soname file, which the install always makes.
get_target_property(ZUQOR_PCI_SOVERSION zuqorpci SOVERSION)
set(ZUQOR_PCI_PLUGIN_PATH "${ZUQOR_FULL_PLUGINDIR}/libzuqorpci.so.${ZUQOR_PCI_SOVERSION}")
configure_file(${PROJECT_SOURCE_DIR}/data/registration/zuqorpci.ini.in
  ${CMAKE_BINARY_DIR}/registration/zuqorpci.ini @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/registration/zuqorpci.ini DESTINATION ${ZUQOR_REGISTRATION_DIR})

file(GLOB ZUQOR_MODEL_FILES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/data/hardwareregistration/*.ini)
install(FILES ${ZUQOR_MODEL_FILES} DESTINATION ${ZUQOR_MODEL_DIR})

# The state files: only root (who may write the lock file) assigns new names, and every user reads
# them, so no ordinary user can hold the lock, slow the names file down or change it. The lock
# file is root's alone (0600), the names file readable by all (0644). An existing names file
# holds the users' stable device names: its content is never touched, and a reinstall only takes
# away what the older, open modes gave to other users (their write bit on the names file, every
# bit on the lock file). Links and other files that are no regular file are left alone.
install(CODE "
  set(zuqorStateDir \"\$ENV{DESTDIR}${ZUQOR_STATE_DIR}\")
  message(STATUS \"Installing: \${zuqorStateDir}\")
  file(MAKE_DIRECTORY \"\${zuqorStateDir}\")
  file(CHMOD \"\${zuqorStateDir}\" PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  foreach(zuqorStateFile zuqorpci.loc zuqorpci.ini)
    set(zuqorStatePath \"\${zuqorStateDir}/\${zuqorStateFile}\")
    if(zuqorStateFile STREQUAL \"zuqorpci.loc\")
      set(zuqorNewMode 600)
      set(zuqorTakenFromOthers rwx)
    else()
      set(zuqorNewMode 644)
      set(zuqorTakenFromOthers w)
    endif()
    if(IS_SYMLINK \"\${zuqorStatePath}\" OR IS_DIRECTORY \"\${zuqorStatePath}\")
      message(WARNING \"\${zuqorStatePath} is no regular file; the PCI plug-in refuses it\")
    elseif(EXISTS \"\${zuqorStatePath}\")
      message(STATUS \"Kept: \${zuqorStatePath}\")
      execute_process(COMMAND chmod o-\${zuqorTakenFromOthers}
        \"\${zuqorStatePath}\")
    else()
      message(STATUS \"Installing: \${zuqorStatePath}\")
      file(TOUCH \"\${zuqorStatePath}\")
      execute_process(COMMAND chmod \${zuqorNewMode} \"\${zuqorStatePath}\")
    endif()
  endforeach()
")
