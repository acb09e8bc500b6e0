# The steps of the install tests, run as `cmake -DSTEP=<step> ... -P`:
#
#   stage     cmake --install into <WORK_DIR>/installed, then move the tree to
#             <WORK_DIR>/moved: everything after reads only the moved copy, so
#             a path of the build or of the first prefix left in the package
#             fails there
#   consumer  configure, build and run tests/install/consumer against it
#   toolbox   the toolbox folder: its files, each of them in the table of
#             TOOLBOX_DOC, no run path into the build tree, and the MATLAB
#             module answering through the installed mexrun
#
# Inputs: STEP, BUILD_DIR, WORK_DIR, CONFIG; for consumer: CONSUMER_SOURCE_DIR,
# GENERATOR, CXX_COMPILER, VERSION, LIBRARIES, CONSUMER_FLAGS and EMULATOR
# (what runs the consumer in a cross-build, else empty); for toolbox:
# TOOLBOX_DIR and MEXRUN (relative to the prefix), TOOLBOX_FILES, SAMPLE,
# TOOLBOX_DOC.
cmake_minimum_required(VERSION 3.16...3.25)

set(_moved ${WORK_DIR}/moved)

function(run)  # run(<command...>): runs it, fails the test on a non-zero exit
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    string(REPLACE ";" " " _command "${ARGN}")
    message(FATAL_ERROR "failed (${_rc}): ${_command}\n${_out}")
  endif()
  set(run_output "${_out}" PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "stage")
  file(REMOVE_RECURSE ${WORK_DIR})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG} --prefix ${WORK_DIR}/installed)
  file(RENAME ${WORK_DIR}/installed ${_moved})

elseif(STEP STREQUAL "consumer")
  set(_build ${WORK_DIR}/consumer)
  file(REMOVE_RECURSE ${_build})
  # Lists travel to the consumer as space-separated words: a ';' would split
  # the -D argument on its way through run().
  list(JOIN LIBRARIES " " _libraries)
  list(JOIN CONSUMER_FLAGS " " _flags)
  run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${_build} -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE=${CONFIG}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DCMAKE_PREFIX_PATH=${_moved}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
      -DMODESPLIT_EXPECTED_VERSION=${VERSION}
      "-DMODESPLIT_EXPECTED_LIBRARIES=${_libraries}"
      "-DMODESPLIT_CONSUMER_FLAGS=${_flags}")
  run(${CMAKE_COMMAND} --build ${_build} --config ${CONFIG} --parallel 2)
  run(${EMULATOR} ${_build}/consumer)
  message(STATUS "${run_output}")

elseif(STEP STREQUAL "toolbox")
  set(_toolbox ${_moved}/${TOOLBOX_DIR})
  foreach(_file IN LISTS TOOLBOX_FILES)
    if(NOT EXISTS ${_toolbox}/${_file})
      message(FATAL_ERROR "the installed toolbox folder lacks ${_file}")
    endif()
  endforeach()
  # The users' table of the folder names every file of it.
  file(READ ${TOOLBOX_DOC} _doc)
  foreach(_file IN LISTS TOOLBOX_FILES)
    string(FIND "${_doc}" "`${_file}`" _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "${TOOLBOX_DOC} does not list the toolbox folder's `${_file}`")
    endif()
  endforeach()

  # The real host provides libmx and libmex itself; a run path into the build
  # tree would make the installed module load whatever lies there.
  find_program(_readelf readelf)
  if(NOT _readelf)
    message(FATAL_ERROR "readelf (binutils) is needed to check the installed modules")
  endif()
  foreach(_file IN LISTS TOOLBOX_FILES)
    if(_file MATCHES "\\.mex(a64)?$")
      run(${_readelf} --dynamic ${_toolbox}/${_file})
      string(FIND "${run_output}" "${BUILD_DIR}" _at)
      if(NOT _at EQUAL -1)
        message(FATAL_ERROR "${_file} refers to the build tree:\n${run_output}")
      endif()
    endif()
  endforeach()

  # The installed module and the built one give the same answer, through the
  # installed copy of the example and the installed mexrun, which finds its
  # host libraries in the moved tree.
  run(${BUILD_DIR}/bin/mexrun ${BUILD_DIR}/toolbox/modesplit.mexa64 ${SAMPLE} 1.0)
  set(_built "${run_output}")
  run(${_moved}/${MEXRUN} ${_toolbox}/modesplit.mexa64 ${_toolbox}/examples/two_groups.txt 1.0)
  if(NOT run_output STREQUAL _built)
    message(FATAL_ERROR "installed module: ${run_output}\nbuilt module: ${_built}")
  endif()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
