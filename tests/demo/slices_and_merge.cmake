# pubs's experiment path end to end: a local run of all replications, the same
# replications as three slices written as rows files, and their merge, which
# must print the same table and write the same CSV byte for byte. A merge with
# a slice missing or given twice must be refused (status 70) naming the
# replications. PUBS, WORK_DIR and EMULATOR come from the caller.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_pubs expected_status output)
  execute_process(
    COMMAND ${EMULATOR} ${PUBS} ${ARGN}
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE status
    TIMEOUT 120)
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "pubs ${ARGN}: status '${status}', expected ${expected_status}\n${err}")
  endif()
  set(${output} "${out}" PARENT_SCOPE)
  set(${output}_err "${err}" PARENT_SCOPE)
endfunction()

set(common --replications 24 --seed 7 --jobs 1)
run_pubs(0 whole ${common} --csv "${WORK_DIR}/whole.csv" --json "${WORK_DIR}/whole.json")
if(NOT whole MATCHES "average_beers +24 ")
  message(FATAL_ERROR "the local run printed no table of 24 replications:\n${whole}")
endif()
# Eight host threads at once print the same table as one.
run_pubs(0 threaded --replications 24 --seed 7 --jobs 8)
if(NOT threaded STREQUAL whole)
  message(FATAL_ERROR "--jobs 8 printed another table than --jobs 1:\n${threaded}\nagainst\n${whole}")
endif()
foreach(i 0 1 2)
  run_pubs(0 part ${common} --slice ${i}/3 --rows "${WORK_DIR}/rows_${i}.csv")
endforeach()

run_pubs(0 merged --merge "${WORK_DIR}/rows_2.csv" "${WORK_DIR}/rows_0.csv" "${WORK_DIR}/rows_1.csv"
  --csv "${WORK_DIR}/merged.csv")
if(NOT merged STREQUAL whole)
  message(FATAL_ERROR "the merged table differs from the local run's:\n${merged}\nagainst\n${whole}")
endif()
file(READ "${WORK_DIR}/whole.csv" whole_csv)
file(READ "${WORK_DIR}/merged.csv" merged_csv)
if(NOT merged_csv STREQUAL whole_csv)
  message(FATAL_ERROR "the merged CSV differs from the local run's")
endif()
file(READ "${WORK_DIR}/whole.json" whole_json)
if(NOT whole_json MATCHES "\"replications\": 24" OR NOT whole_json MATCHES "\"name\": \"last_departure\"")
  message(FATAL_ERROR "the JSON table lacks its figures:\n${whole_json}")
endif()

# Replication r of base seed 7 is the week of seed 7 + r: its row holds that
# week's histogram, as `pubs --seed 9` prints it.
file(STRINGS "${WORK_DIR}/rows_0.csv" rows REGEX "^2,9,")
run_pubs(0 week --seed 9)
string(REGEX MATCH "---\n([0-9 |]+)\n" histogram_line "${week}")
string(REGEX REPLACE "[ |]+" "," histogram "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^," "" histogram "${histogram}")
if(NOT rows MATCHES "^2,9,${histogram},")
  message(FATAL_ERROR "replication 2 (seed 9) is '${rows}', the week of seed 9 has histogram ${histogram}")
endif()

run_pubs(70 refused --merge "${WORK_DIR}/rows_0.csv" "${WORK_DIR}/rows_2.csv")
if(NOT refused_err MATCHES "missing replications: 8-15")
  message(FATAL_ERROR "a missing slice was not named:\n${refused_err}")
endif()
run_pubs(70 refused --merge "${WORK_DIR}/rows_0.csv" "${WORK_DIR}/rows_1.csv" "${WORK_DIR}/rows_1.csv"
  "${WORK_DIR}/rows_2.csv")
if(NOT refused_err MATCHES "duplicate replications: 8-15")
  message(FATAL_ERROR "a duplicated slice was not named:\n${refused_err}")
endif()
run_pubs(70 refused --merge "${WORK_DIR}/no_such_file.csv")
if(NOT refused_err MATCHES "cannot read .*no_such_file.csv")
  message(FATAL_ERROR "an unreadable rows file was not named:\n${refused_err}")
endif()
run_pubs(70 refused ${common} --csv "${WORK_DIR}/no_such_dir/table.csv")
if(NOT refused_err MATCHES "cannot write .*no_such_dir/table.csv")
  message(FATAL_ERROR "a failed write of the CSV was not reported:\n${refused_err}")
endif()
