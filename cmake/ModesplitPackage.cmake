# The release archive: `cmake --build <dir> --target package` makes
# modesplit-<version>-Linux-x86_64.tar.gz in <dir> (from the cross-build for
# Windows, modesplit-<version>-Windows-x86_64.zip), one top folder of the
# same name holding
#
#   toolbox/     the toolbox folder, as installed (toolbox/CMakeLists.txt):
#                the modules, the .m files, examples/, and VERSION.txt, which
#                names the Octave version that the .mex module was built for
#   README.md
#   CONTRIBUTING.md
#   LICENSE
#   docs/        the pages and pictures that the README links
#
# and nothing else: these are the files of the install component "archive",
# which a plain `cmake --install` leaves out. The files are those of the
# build, with no path of the build machine in them (tests/package checks).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
file(GLOB _modesplit_docs CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${_modesplit_docs} DESTINATION docs COMPONENT archive EXCLUDE_FROM_ALL)

# On Windows a zip archive, which the system unpacks by itself:
# modesplit-<version>-Windows-x86_64.zip, made from the cross-build.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The modesplit authors")
set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# One archive of the one component, under the one top folder.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};archive;/")
set(CPACK_VERBATIM_VARIABLES ON)
# The source archive (target package_source): the tracked tree, without
# builds.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/")
include(CPack)
