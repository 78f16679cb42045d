#!/usr/bin/env bash
# The merge through the command line: the four slices of an experiment give
# the local run's table; a set with a slice missing (in the middle or at the
# end) or a slice given twice is refused with a status other than 0, a
# message that names the first and the last replication concerned, no table
# on standard output and no table file.
#
#   tests/cluster/merge_refusal_test.sh PROGRAM
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:?usage: merge_refusal_test.sh PROGRAM}")"
source "$here/rows_file.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/simulation-merge-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

replications=8 seed=99
"$program" --replications $replications --seed $seed > local.txt || { echo "the local run failed" >&2; exit 1; }
for slice in 0 1 2 3; do
  "$program" --replications $replications --seed $seed --slice "$slice/4" --rows "slice-$slice.csv" > /dev/null ||
    { echo "slice $slice failed" >&2; exit 1; }
done

"$program" --merge slice-0.csv slice-1.csv slice-2.csv slice-3.csv --csv whole.csv > merged.txt 2> merged.err ||
  fail "the merge of all four slices failed: $(cat merged.err)"
cmp -s local.txt merged.txt || fail "the merged table differs from the local run's: $(diff local.txt merged.txt)"
[[ -s whole.csv ]] || fail "the merge of all four slices wrote no CSV table"
"$program" --merge slice-2.csv slice-0.csv slice-3.csv slice-1.csv > shuffled.txt 2>&1 ||
  fail "the merge of the slices in another order failed: $(cat shuffled.txt)"
cmp -s local.txt shuffled.txt || fail "the order of the files changed the table"

# what | slice whose replications the message must name | files given
while IFS='|' read -r what named files; do
  rm -f refused.csv
  # shellcheck disable=SC2086
  "$program" --merge $files --csv refused.csv > refused.out 2> refused.err
  status=$?
  first="$(rows_first_replication "slice-$named.csv")"
  last="$(rows_last_replication "slice-$named.csv")"
  [[ $status != 0 ]] || fail "$what: accepted"
  [[ ! -s refused.out ]] || fail "$what: printed a table: $(cat refused.out)"
  [[ ! -e refused.csv ]] || fail "$what: wrote a table file"
  { grep -qw -- "$first" refused.err && grep -qw -- "$last" refused.err; } ||
    fail "$what: the message does not name replications $first to $last: $(cat refused.err)"
  echo "$what: refused with status $status: $(head -n 1 refused.err)"
done <<CASES
a middle slice missing|1|slice-0.csv slice-2.csv slice-3.csv
the last slice missing|3|slice-0.csv slice-1.csv slice-2.csv
a slice given twice|2|slice-0.csv slice-1.csv slice-2.csv slice-2.csv slice-3.csv
a slice twice and another missing|0|slice-0.csv slice-0.csv slice-2.csv slice-3.csv
CASES

if ((failures)); then
  echo "merge test: $failures check(s) failed" >&2
  exit 1
fi
echo "merge test: every check passed"
