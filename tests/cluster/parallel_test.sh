#!/usr/bin/env bash
# The GNU parallel path, with two local slots standing for two hosts: the
# slices of an experiment run through `parallel --sshlogin 2/: ...` (the
# command the README gives, with `:` for the local machine), and their merge
# equals a local run. Then the same with slice 3 failing: the merge refuses
# the set, and the same parallel command with --resume-failed runs that slice
# alone again, after which the table equals the local run's.
#
#   tests/cluster/parallel_test.sh PROGRAM
#
# Exits 77 (skipped) when GNU parallel is not installed.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:?usage: parallel_test.sh PROGRAM}")"
if ! command -v parallel > /dev/null; then
  echo "GNU parallel is not installed (Debian: parallel): test skipped" >&2
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/simulation-parallel-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

replications=8 tasks=4 seed=31
"$program" --replications $replications --seed $seed > local.txt || { echo "the local run failed" >&2; exit 1; }

# run_slices FOLDER PROGRAM [PARALLEL OPTION...]: the README's command.
run_slices() {
  local folder="$1" experiment="$2"
  shift 2
  (cd "$folder" && seq 0 $((tasks - 1)) | parallel --sshlogin 2/: --workdir . --joblog slices.log \
    --return slice-{}.csv --cleanup "$@" \
    "$experiment" --replications $replications --seed $seed --slice {}/$tasks --rows slice-{}.csv \
    > slices.out 2> slices.err)
}

mkdir whole
run_slices whole "$program" || fail "parallel ended with status $?: $(cat whole/slices.err)"
hosts="$(awk 'NR > 1 { print $2 }' whole/slices.log | sort -u)"
[[ $hosts == ":" ]] || fail "the slices ran elsewhere than the local slots: $hosts"
(cd whole && "$program" --merge slice-*.csv > table.txt 2> merge.err) || fail "the merge failed: $(cat whole/merge.err)"
cmp -s local.txt whole/table.txt || fail "the merged table differs from the local run's: $(diff local.txt whole/table.txt)"

mkdir failing
touch failure-marker
export SIMULATION_TEST_PROGRAM="$program" SIMULATION_TEST_FAILING_SLICE="3/$tasks" \
  SIMULATION_TEST_FAILURE_MARKER="$work/failure-marker"
if run_slices failing "$here/failing_slice_program"; then fail "parallel succeeded although slice 3 failed"; fi
[[ ! -e failing/slice-3.csv ]] || fail "the failed slice left a rows file"
if (cd failing && "$program" --merge slice-*.csv > table.txt 2> merge.err); then
  fail "the merge accepted the slices without slice 3"
fi
rm failure-marker
run_slices failing "$here/failing_slice_program" --resume-failed ||
  fail "the rerun with --resume-failed ended with status $?: $(cat failing/slices.err)"
runs="$(awk 'NR > 1' failing/slices.log | wc -l)"
[[ $runs == $((tasks + 1)) ]] || fail "--resume-failed ran $((runs - tasks)) slices again, not 1"
(cd failing && "$program" --merge slice-*.csv > table.txt 2> merge.err) ||
  fail "the merge after the rerun failed: $(cat failing/merge.err)"
cmp -s local.txt failing/table.txt || fail "the table after the rerun differs from the local run's"

if ((failures)); then
  echo "parallel test: $failures check(s) failed" >&2
  exit 1
fi
echo "parallel test: every check passed"
