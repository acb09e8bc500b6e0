# modesplit_add_package_test(<name> <work dir> [-D<variable>=<value>...]):
# the test <name> of the release archive of this build (package_test.cmake),
# made by CPack and unpacked in <work dir>; the definitions after it go to
# the script as they are.
function(modesplit_add_package_test name work_dir)
  get_property(_toolbox_files GLOBAL PROPERTY MODESPLIT_TOOLBOX_FILES)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
            -DCPACK=${CMAKE_CPACK_COMMAND}
            -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DCONFIG=$<CONFIG>
            -DWORK_DIR=${work_dir}
            -DTOP=${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}
            "-DTOOLBOX_FILES=${_toolbox_files}"
            -DMEXRUN=$<TARGET_FILE:mexrun>
            ${ARGN}
            -P ${PROJECT_SOURCE_DIR}/tests/package/package_test.cmake)
endfunction()
