# The development files that `cmake --install` lays out under the prefix
# (component "development"):
#
#   include/modesplit/<folder>/*.h    the public headers of each library
#   lib/lib<name>.a                   the static libraries
#   lib/cmake/modesplit/              the package: find_package(modesplit)
#                                     gives the modesplit:: targets
#
# The toolbox folder (toolbox/CMakeLists.txt), mdainfo (tools/) and mexrun
# (mexhost/) are installed by the folders that build them, which add their
# targets to the global property MODESPLIT_INSTALLED_TARGETS.
#
# MODESPLIT_LIBRARIES names the libraries; each was made by
# modesplit_add_library, which records its public headers.
#
# The target modesplit_install_set builds everything the install lays out
# (scripts/demo builds it), and the install first checks that all of it was
# built, naming that target when something is missing.
include(ModesplitInstallDirs)
include(CMakePackageConfigHelpers)

# The libraries' install interface names include/modesplit
# (cmake/ModesplitTargets.cmake), so the headers go exactly there.
set(_modesplit_includedir include/modesplit)

foreach(_library IN LISTS MODESPLIT_LIBRARIES)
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

install(TARGETS ${MODESPLIT_LIBRARIES} EXPORT modesplitTargets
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

set_property(GLOBAL APPEND PROPERTY MODESPLIT_INSTALLED_TARGETS ${MODESPLIT_LIBRARIES})
get_property(_modesplit_installed GLOBAL PROPERTY MODESPLIT_INSTALLED_TARGETS)
add_custom_target(modesplit_install_set)
add_dependencies(modesplit_install_set ${_modesplit_installed})
if(TARGET modesplit_toolbox)
  add_dependencies(modesplit_install_set modesplit_toolbox)
endif()

set(_modesplit_check "set(_missing)\n")
foreach(_target IN LISTS _modesplit_installed)
  string(APPEND _modesplit_check
    "if(NOT EXISTS \"$<TARGET_FILE:${_target}>\")\n"
    "  string(APPEND _missing \"\\n  $<TARGET_FILE:${_target}>\")\n"
    "endif()\n")
endforeach()
string(APPEND _modesplit_check
  "if(_missing)\n"
  "  message(FATAL_ERROR \"modesplit: the build in ${PROJECT_BINARY_DIR} lacks files that the \"\n"
  "    \"install lays out:\${_missing}\\nBuild them first: \"\n"
  "    \"cmake --build ${PROJECT_BINARY_DIR} --target modesplit_install_set (or the whole build)\")\n"
  "endif()\n")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/modesplit-install-check-$<CONFIG>.cmake
     CONTENT "${_modesplit_check}")
