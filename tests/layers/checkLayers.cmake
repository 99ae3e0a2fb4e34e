# Each folder is a layer that includes only from itself and the layers below it:
#   include/zuqor  <  common/error  <  the rest of common/  <  the libraries and tools
# and the two deliverables never include each other. The build's include paths keep most of this;
# this check also catches what they cannot see: a relative path that climbs into another layer,
# and common/error reaching up into the rest of common/.
#   cmake -DSOURCE_DIR=<project> -P checkLayers.cmake
cmake_minimum_required(VERSION 3.25)

# Where a quoted include may be found, in the order a compiler of any of our targets looks.
set(roots common include qorManager/source qorManagerPciPlugin/source hostlibs/zupcibrd
  hostlibs/zurelocations tools/qorls tools/qorsim)

# layer folder = the folders (or files) its includes may reach.
set(layers
  "include/zuqor=include/zuqor"
  "common/error=common/error,common/zuqorDeliverable.h,include/zuqor/qorStatus.h"
  "common=common,include/zuqor/qorStatus.h"
  "qorManager/source=qorManager/source,common,include/zuqor"
  "qorManagerPciPlugin/source=qorManagerPciPlugin/source,common,include/zuqor"
  "hostlibs/zupcibrd=hostlibs/zupcibrd,common,include/zuqor"
  "hostlibs/zurelocations=hostlibs/zurelocations,common,include/zuqor"
  # qorls is a client of the public interface; it shares only the built-in directory names, and
  # its sandbox flavor replays capture archives with qorsim's code.
  "tools/qorls=tools/qorls,include/zuqor,common/platform/standardDirectoryDefaults.h,tools/qorsim/replayCapture.h")

set(failures "")
foreach(layer IN LISTS layers)
  string(REPLACE "=" ";" layer "${layer}")
  list(GET layer 0 folder)
  list(GET layer 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.c"
    "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    # A folder's deeper layer is checked by its own entry (common/error within common).
    if(folder STREQUAL "common" AND file MATCHES "/common/error/")
      continue()
    endif()
    get_filename_component(directory "${file}" DIRECTORY)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "<(zuqor/[^>]+)>")
        set(name "${CMAKE_MATCH_1}")
        set(candidates "${SOURCE_DIR}/include/${name}")
      elseif(line MATCHES "\"([^\"]+)\"")
        set(name "${CMAKE_MATCH_1}")
        set(candidates "${directory}/${name}")
        foreach(root IN LISTS roots)
          list(APPEND candidates "${SOURCE_DIR}/${root}/${name}")
        endforeach()
      else()
        continue()  # a system header
      endif()
      set(found "")
      foreach(candidate IN LISTS candidates)
        if(EXISTS "${candidate}")
          file(REAL_PATH "${candidate}" found)
          break()
        endif()
      endforeach()
      if(found STREQUAL "")
        continue()  # not one of ours
      endif()
      set(permitted FALSE)
      foreach(target IN LISTS allowed)
        file(REAL_PATH "${SOURCE_DIR}/${target}" target)
        if(found STREQUAL target OR found MATCHES "^${target}/")
          set(permitted TRUE)
        endif()
      endforeach()
      if(NOT permitted)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        file(RELATIVE_PATH reached "${SOURCE_DIR}" "${found}")
        string(APPEND failures "  ${shown} includes ${reached}, beyond what ${folder} may include\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "Includes that cross the layers:\n${failures}")
endif()
message(STATUS "Every include stays within its layer or below")
