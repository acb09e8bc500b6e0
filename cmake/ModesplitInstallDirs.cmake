# Where `cmake --install` puts things, under the prefix; shared by the install
# rules (ModesplitInstall.cmake) and the tests that check the installed tree.
# Included by each folder that installs (no include guard): GNUInstallDirs
# sets some of its variables, such as CMAKE_INSTALL_DOCDIR, in the including
# folder's scope only.
include(GNUInstallDirs)

set(MODESPLIT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/modesplit
    CACHE STRING "Where the CMake package of modesplit is installed, under the prefix")
set(MODESPLIT_INSTALL_HOSTLIBDIR ${CMAKE_INSTALL_LIBDIR}/modesplit
    CACHE STRING "Where the libraries of mexrun's MEX host are installed, under the prefix")
set(MODESPLIT_INSTALL_TOOLBOXDIR ${CMAKE_INSTALL_DATADIR}/modesplit/toolbox
    CACHE STRING "Where the MATLAB/Octave toolbox folder is installed, under the prefix")
