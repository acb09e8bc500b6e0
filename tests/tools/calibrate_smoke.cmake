# Runs modesplit_calibrate on a handful of samples with one thread and with
# three, with --check (the bisection over thresholds against direct calls),
# and compares the outputs, all but the line with the run time.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(_threads 1 3)
  execute_process(
    COMMAND ${PROGRAM} --out ${WORK_DIR}/t${_threads} --threads ${_threads} --check
            --samples 7 --samples-large 2 --n 30,100,300 --power-n 30,100
    RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "modesplit_calibrate with ${_threads} threads failed (${_rc}):\n${_err}")
  endif()
endforeach()

function(read_output var threads file)
  set(_path ${WORK_DIR}/t${threads}/${file})
  if(NOT EXISTS ${_path})
    message(FATAL_ERROR "no ${file} from the run with ${threads} threads")
  endif()
  file(READ ${_path} _text)
  string(REGEX REPLACE "Run time: [^\n]*\n" "" _text "${_text}")
  set(${var} "${_text}" PARENT_SCOPE)
endfunction()

foreach(_file tables.md false_cut.tsv safe.tsv power.tsv ties.tsv tie_examples.tsv)
  read_output(_one 1 ${_file})
  read_output(_three 3 ${_file})
  if(NOT _one STREQUAL _three)
    message(FATAL_ERROR "${_file} differs between 1 and 3 threads")
  endif()
endforeach()

# The sections a reader of the tables looks for.
read_output(_tables 1 tables.md)
foreach(_heading "## False-cut rate of unimodal samples" "## Thresholds that hold"
                 "## Power on two-group normal mixtures" "## Rounded normal data"
                 "## Fixed tied samples")
  string(FIND "${_tables}" "${_heading}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "tables.md lacks \"${_heading}\"")
  endif()
endforeach()
