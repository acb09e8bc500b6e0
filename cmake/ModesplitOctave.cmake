# Finds what a MEX module for GNU Octave is built with: Octave's own mex.h
# and the two libraries that define its MEX calls, through Octave's
# mkoctfile. Sets
#
#   MODESPLIT_OCTAVE_FOUND        TRUE when everything was found
#   MODESPLIT_OCTAVE_VERSION      the Octave version, e.g. 7.3.0
#   MODESPLIT_OCTAVE_INCLUDE_DIR  the folder of Octave's mex.h
#   MODESPLIT_OCTAVE_LIBRARIES    liboctinterp and liboctave
#   MODESPLIT_OCTAVE_STATUS       one line for the configure output: what is
#                                 built, or why nothing is and what to install
#
# Nothing is probed when MODESPLIT_BUILD_OCTAVE is OFF, nor in the sanitizer
# build, whose instrumented modules no Octave process could load.
include_guard(GLOBAL)

set(MODESPLIT_OCTAVE_FOUND FALSE)
set(MODESPLIT_OCTAVE_VERSION "")
set(MODESPLIT_OCTAVE_INCLUDE_DIR "")
set(MODESPLIT_OCTAVE_LIBRARIES "")

if(NOT MODESPLIT_BUILD_OCTAVE)
  set(MODESPLIT_OCTAVE_STATUS "not built (MODESPLIT_BUILD_OCTAVE is OFF)")
  return()
endif()
if(MODESPLIT_SANITIZE)
  set(MODESPLIT_OCTAVE_STATUS
      "not built in the sanitizer build (an instrumented module cannot load into Octave); its tests are skipped too")
  return()
endif()

find_program(MODESPLIT_MKOCTFILE NAMES mkoctfile DOC "Octave's mkoctfile")
if(NOT MODESPLIT_MKOCTFILE)
  set(MODESPLIT_OCTAVE_STATUS
      "not built: Octave not found (no mkoctfile; install octave and liboctave-dev, see scripts/install-deps)")
  return()
endif()

execute_process(COMMAND ${MODESPLIT_MKOCTFILE} -p OCTINCLUDEDIR
                OUTPUT_VARIABLE _modesplit_oct_include OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
execute_process(COMMAND ${MODESPLIT_MKOCTFILE} -p OCTLIBDIR
                OUTPUT_VARIABLE _modesplit_oct_libdir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
# mkoctfile prints its version on standard error.
execute_process(COMMAND ${MODESPLIT_MKOCTFILE} --version
                OUTPUT_VARIABLE _modesplit_oct_version ERROR_VARIABLE _modesplit_oct_version)
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" MODESPLIT_OCTAVE_VERSION "${_modesplit_oct_version}")
find_library(MODESPLIT_OCTINTERP_LIBRARY NAMES octinterp HINTS ${_modesplit_oct_libdir}
             NO_DEFAULT_PATH)
find_library(MODESPLIT_OCTAVE_LIBRARY NAMES octave HINTS ${_modesplit_oct_libdir} NO_DEFAULT_PATH)

if(NOT EXISTS "${_modesplit_oct_include}/mex.h" OR NOT MODESPLIT_OCTINTERP_LIBRARY
   OR NOT MODESPLIT_OCTAVE_LIBRARY)
  set(MODESPLIT_OCTAVE_STATUS
      "not built: Octave's mex.h or libraries not found through ${MODESPLIT_MKOCTFILE} (install liboctave-dev)")
  return()
endif()

set(MODESPLIT_OCTAVE_FOUND TRUE)
set(MODESPLIT_OCTAVE_INCLUDE_DIR ${_modesplit_oct_include})
set(MODESPLIT_OCTAVE_LIBRARIES ${MODESPLIT_OCTINTERP_LIBRARY} ${MODESPLIT_OCTAVE_LIBRARY})
set(MODESPLIT_OCTAVE_STATUS
    "building the .mex modules for Octave ${MODESPLIT_OCTAVE_VERSION} (${_modesplit_oct_include}/mex.h)")
