# Makes the release archive of the build with CPack into <WORK_DIR>, unpacks
# it into <WORK_DIR>/unpacked and checks what a user finds there: one top
# folder <TOP> holding README.md, CONTRIBUTING.md, LICENSE, docs/ with the
# pages and pictures of the source tree's docs/, and toolbox/ with exactly
# TOOLBOX_FILES; no file naming the source or the build folder; VERSION.txt
# naming the Octave version of the .mex module (OCTAVE_VERSION, empty when
# there is none); and the unpacked MATLAB module giving, through MEXRUN, the
# answer of the built one.
#
#   cmake -DCPACK=... -DBUILD_DIR=... -DSOURCE_DIR=... -DCONFIG=... -DWORK_DIR=...
#         -DTOP=... -DTOOLBOX_FILES=... -DMEXRUN=... -DOCTAVE_VERSION=...
#         [-DARCHIVE=zip -DMODULE=modesplit.mexw64 -DEMULATOR=wine] -P package_test.cmake
#
# The bracketed ones are those of the Windows archive: its kind, the MATLAB
# module's file name, and what runs mexrun.exe.
cmake_minimum_required(VERSION 3.16...3.25)
if(NOT ARCHIVE)
  set(ARCHIVE tar.gz)
endif()
if(NOT MODULE)
  set(MODULE modesplit.mexa64)
endif()

function(run)  # run(<command...>): runs it, fails the test on a non-zero exit
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out
                  WORKING_DIRECTORY ${WORK_DIR})
  if(NOT _rc EQUAL 0)
    string(REPLACE ";" " " _command "${ARGN}")
    message(FATAL_ERROR "failed (${_rc}): ${_command}\n${_out}")
  endif()
  set(run_output "${_out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -C ${CONFIG} -B ${WORK_DIR})
set(_archive ${WORK_DIR}/${TOP}.${ARCHIVE})
if(NOT EXISTS ${_archive})
  file(GLOB _made ${WORK_DIR}/*.${ARCHIVE})
  message(FATAL_ERROR "no ${TOP}.${ARCHIVE}; CPack made: ${_made}\n${run_output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${_archive}
                WORKING_DIRECTORY ${WORK_DIR}/unpacked RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${_archive}")
endif()

# Exactly the expected files, nothing of the development install.
# The README's links lead to the pages beside it.
file(GLOB _docs RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/*.md ${SOURCE_DIR}/docs/*.png)
set(_expected)
foreach(_file README.md CONTRIBUTING.md LICENSE ${_docs})
  list(APPEND _expected ${TOP}/${_file})
endforeach()
foreach(_file IN LISTS TOOLBOX_FILES)
  list(APPEND _expected ${TOP}/toolbox/${_file})
endforeach()
file(GLOB_RECURSE _found LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/unpacked
     ${WORK_DIR}/unpacked/*)
list(SORT _expected)
list(SORT _found)
if(NOT _found STREQUAL _expected)
  string(REPLACE ";" "\n  " _found "${_found}")
  string(REPLACE ";" "\n  " _expected "${_expected}")
  message(FATAL_ERROR "the archive holds\n  ${_found}\nnot\n  ${_expected}")
endif()

# No path of the machine that built it, in any file: the build folder lies
# in the source folder here, but need not.
foreach(_file IN LISTS _found)
  file(STRINGS ${WORK_DIR}/unpacked/${_file} _strings)
  foreach(_path ${SOURCE_DIR} ${BUILD_DIR})
    string(FIND "${_strings}" "${_path}" _at)
    if(NOT _at EQUAL -1)
      message(FATAL_ERROR "${_file} names ${_path}")
    endif()
  endforeach()
endforeach()

set(_toolbox ${WORK_DIR}/unpacked/${TOP}/toolbox)
file(READ ${_toolbox}/VERSION.txt _note)
if(OCTAVE_VERSION AND NOT _note MATCHES "modesplit\\.mex +GNU Octave ${OCTAVE_VERSION} only")
  message(FATAL_ERROR "VERSION.txt does not name Octave ${OCTAVE_VERSION}:\n${_note}")
endif()

run(${EMULATOR} ${MEXRUN} ${BUILD_DIR}/toolbox/${MODULE} ${SOURCE_DIR}/examples/two_groups.txt 1.0)
set(_built "${run_output}")
run(${EMULATOR} ${MEXRUN} ${_toolbox}/${MODULE} ${_toolbox}/examples/two_groups.txt 1.0)
if(NOT run_output STREQUAL _built)
  message(FATAL_ERROR "unpacked module: ${run_output}\nbuilt module: ${_built}")
endif()
