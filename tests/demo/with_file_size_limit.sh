#!/bin/sh
# with_file_size_limit.sh OUTPUT PROGRAM ARGUMENT...: runs the program, which
# writes OUTPUT, under a file size limit of one block (512 or 1024 bytes), so that the system
# ends it with SIGXFSZ in the middle of writing a larger OUTPUT, as a run
# interrupted while it writes is ended. Passes when the program was ended so
# and no file is left under the name OUTPUT: a file cut short must never be
# there to be taken for a whole one.
set -u
output=$1
shift
rm -f "$output"
(ulimit -f 1 && exec "$@") > /dev/null 2>&1
status=$?
if [ "$status" -le 128 ]; then
  echo "FAILED: the program was not ended by the file size limit (status $status)"
  exit 1
fi
if [ -e "$output" ]; then
  echo "FAILED: a file cut short was left under the name $output ($(wc -c < "$output") bytes)"
  exit 1
fi
echo "ended while writing (status $status), and no file under the name $output"
