#!/bin/sh
# with_address_limit.sh KIB PROGRAM ARGUMENT...: runs an experiment with its
# address space limited to KIB kibibytes, where the system refuses some of the
# host threads and process threads it asks for. The run must either complete
# (status 0, the table on standard output) or end with status 70 and a
# message naming the replication and its seed that could not run; never
# abort or crash. Prints what went wrong and exits 1 otherwise.
limit="$1"
shift
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
( ulimit -v "$limit" && exec "$@" ) > "$out" 2> "$err"
status=$?
case "$status" in
  0) grep -q '^figure ' "$out" && exit 0 ;;
  70) grep -Eq '^(simulation|[a-z_]+): replication [0-9]+ \(seed [0-9]+\)' "$err" && exit 0 ;;
esac
echo "with $limit KiB of address space: status $status" >&2
cat "$err" >&2
exit 1
