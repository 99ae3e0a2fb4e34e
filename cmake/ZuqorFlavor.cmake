# The flavors of the libraries and the programs on them. The installed one reads the machine's
# fixed places; the sandbox one reads them below the working directory of the process. The faults
# flavor is the sandbox flavor in a directory of its own, so that no other program loads it by
# chance; nothing installs it.
set(ZUQOR_FLAVORS installed sandbox)

# zuqor_flavor_settings(<flavor> <prefix>) sets, for one flavor:
#   <prefix>_SUFFIX       what the flavor adds to a target's name ("", "_sandbox", "_faults")
#   <prefix>_DEFINITIONS  the compile definitions of the places it reads and of the libraries it
#                         loads: the sandbox flavor's standard directories lie below the working
#                         directory even without the relocation library, and it loads its bridge
#                         and relocation libraries from its own directory, never through the
#                         loader's search
#   <prefix>_LIBRARY_DIR  where its libraries go
#   <prefix>_RUNTIME_DIR  where its programs go
function(zuqor_flavor_settings flavor prefix)
  if(flavor STREQUAL "installed")
    set(suffix "")
    set(definitions ZUQOR_DEVICE_TREE_ROOT="/proc/driver/zu/" ZUQOR_SYSFS_ROOT="/sys/"
      ZUQOR_DIRECTORIES_BELOW_WORKING_DIRECTORY=0 ZUQOR_COMPANIONS_FROM_OWN_DIRECTORY=0)
    set(root ${CMAKE_BINARY_DIR})
  elseif(flavor STREQUAL "sandbox" OR flavor STREQUAL "faults")
    set(suffix "_${flavor}")
    set(definitions ZUQOR_DEVICE_TREE_ROOT="proc/driver/zu/" ZUQOR_SYSFS_ROOT="sys/"
      ZUQOR_DIRECTORIES_BELOW_WORKING_DIRECTORY=1 ZUQOR_COMPANIONS_FROM_OWN_DIRECTORY=1)
    set(root ${CMAKE_BINARY_DIR}/${flavor})
  else()
    message(FATAL_ERROR "No flavor '${flavor}': installed, sandbox or faults")
  endif()
  set(${prefix}_SUFFIX "${suffix}" PARENT_SCOPE)
  set(${prefix}_DEFINITIONS ${definitions} PARENT_SCOPE)
  set(${prefix}_LIBRARY_DIR ${root}/lib PARENT_SCOPE)
  set(${prefix}_RUNTIME_DIR ${root}/bin PARENT_SCOPE)
endfunction()

# Where the sandbox libraries go, beside which the relocation library goes too.
zuqor_flavor_settings(sandbox _zuqorSandbox)
set(ZUQOR_SANDBOX_LIBRARY_DIR ${_zuqorSandbox_LIBRARY_DIR})

# A program of the sandbox flavor takes the sandbox libraries beside it and no others, so that a
# copy of bin/ and lib/ runs on its own. Its run path is written as the older DT_RPATH, which the
# loader searches before LD_LIBRARY_PATH: the installed flavor's libraries carry the same sonames,
# and a loader path that names them must not turn a sandbox program into one that reads the machine.
function(zuqor_sandbox_program target)
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "$ORIGIN/../lib" BUILD_WITH_INSTALL_RPATH ON)
  target_link_options(${target} PRIVATE "LINKER:--disable-new-dtags")
endfunction()
