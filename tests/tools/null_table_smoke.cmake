# A table made in two steps (simulate, then extend to more replicates) is the
# table one run makes, file for file, on other thread counts; assemble turns
# such a folder into a table source; and the battery's table has a row for
# every size below a shape's cliffs that the program lists, so that the
# table and the way to make it again agree.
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

# The rows come first in the source, one "{shape - 1, N, R, ..." each.
file(READ ${BATTERY_SOURCE} _battery LIMIT 400000)
string(FIND "${_battery}" "#else" _rows_end)
string(SUBSTRING "${_battery}" 0 ${_rows_end} _rows)
foreach(_shape RANGE 1 9)
  run(cliffs --shape ${_shape} --n 128-1000000)
  string(STRIP "${_output}" _sizes)
  string(REPLACE "," ";" _sizes "${_sizes}")
  list(LENGTH _sizes _count)
  if(_count LESS 50)
    message(FATAL_ERROR "cliffs listed ${_count} sizes for shape ${_shape}")
  endif()
  math(EXPR _index "${_shape} - 1")
  foreach(_n IN LISTS _sizes)
    string(FIND "${_rows}" "{${_index}, ${_n}, " _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "the battery's table has no row for shape ${_shape} at N = ${_n}")
    endif()
  endforeach()
endforeach()
