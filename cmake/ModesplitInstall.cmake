# What `cmake --install` lays out under the prefix:
#
#   share/modesplit/toolbox/          a folder ready for addpath in MATLAB or
#                                     Octave: modesplit.mexa64, modesplit.mex
#                                     (when Octave was found), the .m files and
#                                     examples/ (component "toolbox")
#   include/modesplit/<folder>/*.h    the public headers of each library
#   lib/lib<name>.a                   the static libraries
#   lib/cmake/modesplit/              the package: find_package(modesplit)
#                                     gives the modesplit:: targets
#                                     (component "development")
include(ModesplitInstallDirs)
include(CMakePackageConfigHelpers)

# The libraries' install interface names include/modesplit
# (cmake/ModesplitTargets.cmake), so the headers go exactly there.
set(_modesplit_includedir include/modesplit)

# The libraries are the targets that modesplit_add_library made in the
# project's own folders; the test and benchmark folders sit one level deeper
# or make none.
set(_modesplit_libraries)
get_property(_dirs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(_dir IN LISTS _dirs)
  get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_property(_is_library TARGET ${_target} PROPERTY MODESPLIT_PUBLIC_HEADERS SET)
    if(_is_library)
      list(APPEND _modesplit_libraries ${_target})
    endif()
  endforeach()
endforeach()

foreach(_library IN LISTS _modesplit_libraries)
  get_target_property(_source_dir ${_library} SOURCE_DIR)
  get_target_property(_headers ${_library} MODESPLIT_PUBLIC_HEADERS)
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${_source_dir})
  foreach(_header IN LISTS _headers)
    get_filename_component(_header_dir ${_folder}/${_header} DIRECTORY)
    install(FILES ${_source_dir}/${_header}
            DESTINATION ${_modesplit_includedir}/${_header_dir}
            COMPONENT development)
  endforeach()
endforeach()

if(_modesplit_libraries)
  install(TARGETS ${_modesplit_libraries} EXPORT modesplitTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(EXPORT modesplitTargets NAMESPACE modesplit::
          DESTINATION ${MODESPLIT_INSTALL_CMAKEDIR} COMPONENT development)
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/modesplitConfig.cmake.in
    ${PROJECT_BINARY_DIR}/modesplitConfig.cmake
    INSTALL_DESTINATION ${MODESPLIT_INSTALL_CMAKEDIR})
  # 0.x releases may change the interface at every minor version.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/modesplitConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/modesplitConfig.cmake
                ${PROJECT_BINARY_DIR}/modesplitConfigVersion.cmake
          DESTINATION ${MODESPLIT_INSTALL_CMAKEDIR} COMPONENT development)
endif()

# The toolbox folder: the same files as ${PROJECT_BINARY_DIR}/toolbox.
if(EXISTS ${PROJECT_SOURCE_DIR}/toolbox/CMakeLists.txt)
  get_property(_m_files DIRECTORY ${PROJECT_SOURCE_DIR}/toolbox PROPERTY MODESPLIT_TOOLBOX_M_FILES)
  get_property(_examples DIRECTORY ${PROJECT_SOURCE_DIR}/toolbox PROPERTY MODESPLIT_TOOLBOX_EXAMPLES)
  install(FILES ${_m_files} DESTINATION ${MODESPLIT_INSTALL_TOOLBOXDIR} COMPONENT toolbox)
  install(FILES ${_examples} DESTINATION ${MODESPLIT_INSTALL_TOOLBOXDIR}/examples COMPONENT toolbox)
endif()

# A module built as a library target is installed as a target, so that the
# build tree's run path (to the link-time libmx.so and libmex.so of our own
# host) is stripped: the real host provides those libraries itself. A module
# built by a custom command is copied from the toolbox folder.
function(_modesplit_install_module target file)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "MODULE_LIBRARY" OR _type STREQUAL "SHARED_LIBRARY")
    install(TARGETS ${target} LIBRARY DESTINATION ${MODESPLIT_INSTALL_TOOLBOXDIR} COMPONENT toolbox)
  else()
    install(FILES ${PROJECT_BINARY_DIR}/toolbox/${file}
            DESTINATION ${MODESPLIT_INSTALL_TOOLBOXDIR} COMPONENT toolbox)
  endif()
endfunction()
_modesplit_install_module(modesplit_mex modesplit.mexa64)
_modesplit_install_module(modesplit_octave modesplit.mex)
