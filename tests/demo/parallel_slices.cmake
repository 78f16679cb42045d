# The slices of a pubs experiment run by GNU parallel on two local slots
# (--sshlogin 2/: is this machine with two jobs at once, as a list of remote
# hosts would be), then merged: the table must equal a local run's.
# PUBS, PARALLEL and WORK_DIR come from the caller.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(
  COMMAND ${PUBS} --replications 40 --seed 3 --jobs 1
  OUTPUT_VARIABLE local
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the local run ended with status ${status}")
endif()

execute_process(
  COMMAND ${PARALLEL} --will-cite --halt now,fail=1 --sshlogin 2/:
    ${PUBS} --replications 40 --seed 3 --jobs 1 --slice {}/4 --rows ${WORK_DIR}/rows_{}.csv
    ::: 0 1 2 3
  OUTPUT_QUIET
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "GNU parallel ended with status ${status}")
endif()

execute_process(
  COMMAND ${PUBS} --merge ${WORK_DIR}/rows_0.csv ${WORK_DIR}/rows_1.csv ${WORK_DIR}/rows_2.csv ${WORK_DIR}/rows_3.csv
  OUTPUT_VARIABLE merged
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT merged STREQUAL local)
  message(FATAL_ERROR "the merge (status ${status}) differs from the local run:\n${merged}\nagainst\n${local}")
endif()
