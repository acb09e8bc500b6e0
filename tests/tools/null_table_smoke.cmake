# A table made in two steps (simulate, then extend to more replicates) is the
# table one run makes, file for file, on other thread counts; and assemble
# turns such a folder into a table source.
file(REMOVE_RECURSE ${WORK_DIR})
function(run)
  execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE _rc
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "modesplit_null_table ${ARGN} failed (${_rc}):\n${_err}")
  endif()
  set(_output "${_out}" PARENT_SCOPE)
endfunction()

foreach(_shape 0 5)
  run(simulate --n 40,700 --replicates 900 --seed 11 --shape ${_shape} --threads 3
      --out ${WORK_DIR}/once${_shape})
  run(simulate --n 40,700 --replicates 250 --seed 11 --shape ${_shape} --threads 1
      --out ${WORK_DIR}/twice${_shape})
  run(extend --n 40,700 --replicates 900 --seed 11 --shape ${_shape} --threads 2
      --out ${WORK_DIR}/twice${_shape})
  foreach(_n 40 700)
    file(READ ${WORK_DIR}/once${_shape}/${_n}.txt _once)
    file(READ ${WORK_DIR}/twice${_shape}/${_n}.txt _twice)
    if(NOT _once STREQUAL _twice)
      message(FATAL_ERROR "shape ${_shape}, N = ${_n}: extending 250 replicates to 900 "
                          "differs from 900 at once")
    endif()
  endforeach()
endforeach()

# Extending a file of another seed is refused, not mixed in.
execute_process(COMMAND ${PROGRAM} extend --n 40 --replicates 1000 --seed 12
                        --out ${WORK_DIR}/once0 RESULT_VARIABLE _rc ERROR_QUIET)
if(_rc EQUAL 0)
  message(FATAL_ERROR "extend took a file made with another seed")
endif()

run(assemble ${WORK_DIR}/once0)
string(FIND "${_output}" "{40, 900, 0," _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "assemble wrote no row for N = 40:\n${_output}")
endif()
