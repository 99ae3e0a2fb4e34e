# The warnings of every target of the project, which links zuqor_warnings privately; with
# ZUQOR_WERROR they fail the build.
set(ZUQOR_WARNING_OPTIONS -Wall -Wextra)
if(ZUQOR_WERROR)
  list(APPEND ZUQOR_WARNING_OPTIONS -Werror)
endif()
add_library(zuqor_warnings INTERFACE)
target_compile_options(zuqor_warnings INTERFACE ${ZUQOR_WARNING_OPTIONS})

# zuqor_check_warnings(<directory>): fails the configuration when a target that compiles code in
# <directory> or below does not link zuqor_warnings, so that no target escapes -Werror.
function(zuqor_check_warnings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT "zuqor_warnings" IN_LIST links)
        message(FATAL_ERROR "${target} does not link zuqor_warnings")
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    zuqor_check_warnings(${subdirectory})
  endforeach()
endfunction()
