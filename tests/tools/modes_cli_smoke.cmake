# Runs modesplit_modes_cli on a few text lines: a sample of two clear groups,
# 1..8 and 20..27, cuts once at 14; an empty line and a sample too small to
# cut give empty lines; a NaN is left out; and a line that is not numbers is
# refused, with its line number.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(_two "1 2 3 4 5 6 7 8 20 21 22 23 24 25 26 27")
file(WRITE ${WORK_DIR}/in.txt "${_two}\n\n1 2 3\nnan\t${_two}\n")
foreach(_threads 1 3)
  execute_process(COMMAND ${PROGRAM} --threads ${_threads} ${WORK_DIR}/in.txt
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "modesplit_modes_cli with ${_threads} threads failed (${_rc}):\n${_err}")
  endif()
  if(NOT _out STREQUAL "14\n\n\n14\n")
    message(FATAL_ERROR "modesplit_modes_cli with ${_threads} threads printed:\n[${_out}]")
  endif()
endforeach()

execute_process(COMMAND ${PROGRAM} --null conservative --alpha 0.05 ${WORK_DIR}/in.txt
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0 OR NOT _out STREQUAL "14\n\n\n14\n")
  message(FATAL_ERROR "modesplit_modes_cli --null conservative (${_rc}) printed:\n[${_out}]\n${_err}")
endif()

file(WRITE ${WORK_DIR}/bad.txt "1 2 3\n4 5 x 6\n")
execute_process(COMMAND ${PROGRAM} ${WORK_DIR}/bad.txt
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(_rc EQUAL 0 OR NOT _err MATCHES "line 2: not a number: 'x'")
  message(FATAL_ERROR "a line that is not numbers was not refused (${_rc}):\n${_err}")
endif()
