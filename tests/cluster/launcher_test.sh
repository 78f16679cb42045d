#!/usr/bin/env bash
# simulation-submit without a cluster: the batch scripts it prints with
# --dry-run (directives from the options, the program's command line), those
# scripts run by hand as Slurm would run them (the merged table must equal a
# local run's), its usage errors, and its submissions and reruns through
# test doubles of sbatch (which records what it was asked), squeue and
# scontrol (which tells a MaxArraySize), on the PATH throughout.
#
#   tests/cluster/launcher_test.sh LAUNCHER PROGRAM
#
# PROGRAM is an experiment with the replications command line. Every failed
# check is listed; the status is 1 if there was one.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
launcher="$(realpath "${1:?usage: launcher_test.sh LAUNCHER PROGRAM}")"
program="$(realpath "${2:?usage: launcher_test.sh LAUNCHER PROGRAM}")"
if ! command -v python3 > /dev/null; then
  echo "python3 is not installed: simulation-submit cannot run; test skipped" >&2
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/simulation-launcher-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export PATH="$here/sbatch_test_double:$PATH" SBATCH_DOUBLE_LOG="$work/sbatch.log"

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
expect_line() {   # expect_line FILE LINE: FILE holds LINE exactly
  grep -qxF -- "$2" "$1" || fail "$3: no line '$2' in: $(cat "$1")"
}
expect_no_match() {   # expect_no_match FILE PATTERN WHAT
  ! grep -q -- "$2" "$1" || fail "$3: '$2' found in: $(cat "$1")"
}
# The part of a --dry-run output after the line '# ----- NAME'.
section() { awk -v name="$2" '/^# ----- / { on = ($0 ~ name "$") ; next } on' "$1"; }

echo "--- dry run with every resource option"
"$launcher" --dry-run --replications 8 --tasks 4 --seed 11 --jobs 2 --time 5:00 \
  --merge-time 2:00 --mem 1G --partition short --account lab --max-running 3 \
  --sbatch-option=--qos=low --directory "$work/dry" "$program" > dry.out 2> dry.err ||
  fail "dry run ended with status $?: $(cat dry.err)"
[[ ! -e $work/dry ]] || fail "the dry run made the experiment folder"
section dry.out slices.sbatch > slices.txt
section dry.out merge.sbatch > merge.txt
section dry.out commands > commands.txt
expect_line slices.txt "#SBATCH --array=0-3%3" "array with a throttle"
expect_line slices.txt "#SBATCH --time=5:00" "task time limit"
expect_line slices.txt "#SBATCH --cpus-per-task=2" "CPUs from --jobs"
expect_line slices.txt "#SBATCH --mem=1G" "memory"
expect_line slices.txt "#SBATCH --partition=short" "partition"
expect_line slices.txt "#SBATCH --account=lab" "account"
expect_line slices.txt "#SBATCH --qos=low" "extra sbatch option"
# A log per task of each array job: a rerun's tasks do not overwrite the
# logs of the tasks that failed before.
expect_line slices.txt "#SBATCH --output=$work/dry/logs/slice-%A_%a.log" "task log"
expect_line merge.txt "#SBATCH --output=$work/dry/logs/merge-%j.log" "merge log"
expect_line slices.txt "$program --replications 8 --seed 11 --jobs 2 --slice \"\$slice/4\" --rows \"\$rows.partial\"" "slice command"
expect_line merge.txt "#SBATCH --time=2:00" "merge time limit"
expect_line merge.txt "#SBATCH --partition=short" "merge partition"
expect_no_match merge.txt "cpus-per-task" "merge job asks for the tasks' CPUs"
expect_line commands.txt "sbatch --parsable --array=0-3%3 $work/dry/slices.sbatch" "array submission"
expect_line commands.txt "sbatch --parsable --dependency=afterok:ARRAY_JOB_ID --kill-on-invalid-dep=yes $work/dry/merge.sbatch" "merge submission"

echo "--- dry run with no resource options"
"$launcher" --dry-run --replications 5 --tasks 5 --seed 3 --directory "$work/plain" "$program" > plain.out 2>&1 ||
  fail "plain dry run ended with status $?: $(cat plain.out)"
section plain.out slices.sbatch > plain-slices.txt
expect_line plain-slices.txt "#SBATCH --array=0-4" "array of one replication per task"
expect_line plain-slices.txt "#SBATCH --cpus-per-task=1" "one CPU per task by default"
for option in --time --mem --partition --account; do
  expect_no_match plain-slices.txt "#SBATCH $option" "option not asked for"
done
expect_line plain-slices.txt "$program --replications 5 --seed 3 --jobs 1 --slice \"\$slice/5\" --rows \"\$rows.partial\"" "slice command with one job by default"

echo "--- a program whose name an #SBATCH line cannot carry as it is"
cp "$program" "$work/odd name#1"
"$launcher" --dry-run --replications 4 --tasks 2 --seed 3 --directory "$work/odd" "$work/odd name#1" > odd.out 2>&1 ||
  fail "dry run of a program with an odd name ended with status $?: $(cat odd.out)"
expect_line odd.out "#SBATCH --job-name=odd_name_1-slices" "job name of the slices"
expect_line odd.out "#SBATCH --job-name=odd_name_1-merge" "job name of the merge"
expect_line odd.out "'$work/odd name#1' --replications 4 --seed 3 --jobs 1 --slice \"\$slice/2\" --rows \"\$rows.partial\"" "odd program quoted for the shell"

echo "--- the printed scripts run by hand as array tasks, then the merge"
mkdir -p dry/rows dry/logs
for task in 0 1 2 3; do
  SLURM_ARRAY_TASK_ID=$task sh slices.txt > "dry/logs/slice-$task.log" 2>&1 ||
    fail "task $task ended with status $?: $(cat "dry/logs/slice-$task.log")"
done
sh merge.txt > merge.log 2>&1 || fail "the merge script ended with status $?: $(cat merge.log)"
"$program" --replications 8 --seed 11 --jobs 2 > local.txt || fail "the local run failed"
cmp -s local.txt dry/table.txt || fail "merged table differs from the local run's: $(diff local.txt dry/table.txt)"
[[ -s dry/table.csv && -s dry/table.json ]] || fail "the merge wrote no table.csv or table.json"
leftovers="$(find dry -name '*.partial')"
[[ -z $leftovers ]] || fail "temporary files left: $leftovers"
if sh slices.txt > outside.log 2>&1; then fail "the task script ran outside an array task"; fi
grep -q "Slurm job array" outside.log || fail "no message outside an array task: $(cat outside.log)"

echo "--- a failing task leaves no rows file"
sed "s|^$program |$here/failing_slice_program |" slices.txt > failing-slices.txt
touch marker
rm -f dry/rows/slice-2.csv
if SLURM_ARRAY_TASK_ID=2 SIMULATION_TEST_PROGRAM="$program" SIMULATION_TEST_FAILING_SLICE=2/4 \
   SIMULATION_TEST_FAILURE_MARKER="$work/marker" sh failing-slices.txt > failing.log 2>&1; then
  fail "the failing task succeeded"
fi
[[ ! -e dry/rows/slice-2.csv ]] || fail "the failed task left a rows file"

echo "--- usage errors"
mkdir not-empty bad-record && touch not-empty/rows-of-something-else.csv a-file
echo '{"program": "x"}' > bad-record/experiment.json
# status | arguments
while IFS='|' read -r status arguments; do
  eval "set -- $arguments"
  "$launcher" "$@" > usage.out 2> usage.err
  actual=$?
  [[ $actual == "$status" ]] || fail "simulation-submit $arguments: status $actual, not $status"
  [[ -s usage.err ]] || fail "simulation-submit $arguments: no message on stderr"
  [[ ! -s usage.out ]] || fail "simulation-submit $arguments: printed on stdout: $(cat usage.out)"
done <<CASES
2|--replications 8 --tasks 9 "$program"
2|--replications 8 "$program"
2|--replications 8 --tasks 2
2|--replications 0 --tasks 1 "$program"
2|--replications 8 --tasks x "$program"
70|--replications 8 --tasks 2 "$work/no-such-program"
70|--replications 8 --tasks 2 --directory "$work/with space" "$program"
70|--rerun "$work/no-experiment"
2|--replications 2000 --tasks 1002 "$program"
2|--replications 8 --tasks 2 --seed -5 "$program"
2|--replications 8 --tasks 2 --seed 18446744073709551616 "$program"
2|--replications 8 --tasks 2 --seed 1_000 "$program"
2|--replications 8 --tasks 2 --partition "a b" "$program"
2|--replications 8 --tasks 2 --sbatch-option $'--qos=x\nrm -rf /' "$program"
2|--replications 8 --tasks 2 "$program" --rows x.csv
2|--replications 8 --tasks 2 "$program" --slice=0/2
70|--replications 8 --tasks 2 --directory "$work/with%A" "$program"
70|--replications 8 --tasks 2 --directory "$work/not-empty" "$program"
70|--replications 8 --tasks 2 --directory "$work/a-file" "$program"
70|--rerun "$work/bad-record"
2|--replications 8 --tasks 2 "$program" --csv table.csv
2|--replications 8 --tasks 2 "$program" --json=table.json
2|--replications 8 --tasks 2 "$program" --help
2|--replications 8 --tasks 2 --partition "a#b" "$program"
2|--replications 8 --tasks 2 --sbatch-option='--comment="x"' "$program"
2|--replications 8 --tasks 2 --account 'a\b' "$program"
2|--replications 8 --tasks 2 --sbatch-option=--array=0-99 "$program"
2|--replications 8 --tasks 2 --sbatch-option=-o/tmp/log "$program"
2|--replications 8 --tasks 2 --sbatch-option=--dependency=afterok:5 "$program"
2|--replications 8 --tasks 2 --sbatch-option=--time=1:00 "$program"
2|--replications 8 --tasks 2 --sbatch-option=qos=low "$program"
70|--replications 8 --tasks 2 --directory "$work/with#hash" "$program"
70|--replications 8 --tasks 2 --directory "$work/with'quote" "$program"
70|--replications 8 --tasks 2 --directory "$work/with\\backslash" "$program"
CASES
[[ "$(ls not-empty)" == rows-of-something-else.csv ]] || fail "the refused experiment wrote into not-empty/: $(ls not-empty)"

echo "--- --tasks against the cluster's MaxArraySize"
"$launcher" --dry-run --replications 2000 --tasks 1002 "$program" > /dev/null 2> big.err
grep -q "more than this cluster's MaxArraySize 1001" big.err || fail "no MaxArraySize refusal: $(cat big.err)"
"$launcher" --dry-run --replications 2000 --tasks 1001 --directory "$work/big" "$program" > big.out 2>&1 ||
  fail "--tasks 1001 refused with MaxArraySize 1001: $(cat big.out)"
SCONTROL_DOUBLE_MAX_ARRAY_SIZE=10 "$launcher" --dry-run --replications 20 --tasks 11 "$program" > /dev/null 2> small.err
[[ $? == 2 ]] || fail "--tasks 11 accepted with MaxArraySize 10"
SCONTROL_DOUBLE_FAIL=1 "$launcher" --dry-run --replications 2000 --tasks 1002 --directory "$work/big" "$program" \
  > unknown-size.out 2>&1 || fail "refused although scontrol could not tell: $(cat unknown-size.out)"

echo "--- submission through the sbatch test double"
"$launcher" --replications 12 --tasks 3 --seed 5 --directory "$work/real" "$program" > submit.out 2>&1 ||
  fail "submission ended with status $?: $(cat submit.out)"
expect_line sbatch.log "--parsable --array=0-2 $work/real/slices.sbatch" "array submitted"
expect_line sbatch.log "--parsable --dependency=afterok:101 --kill-on-invalid-dep=yes $work/real/merge.sbatch" "merge after the array's job id"
grep -q "^table: $work/real/table.txt" submit.out || fail "no table path printed: $(cat submit.out)"
grep -q "merge job 102" submit.out || fail "merge job id not printed: $(cat submit.out)"
[[ -d real/rows && -d real/logs && -x real/slices.sbatch && -x real/merge.sbatch && -s real/experiment.json ]] ||
  fail "experiment folder incomplete: $(ls -R real)"
"$launcher" --replications 12 --tasks 3 --seed 5 --directory "$work/real" "$program" > again.out 2>&1
[[ $? == 70 ]] || fail "a second experiment in the same folder was not refused"
[[ $(wc -l < sbatch.log) == 2 ]] || fail "the refused experiment submitted something"

echo "--- reruns through the sbatch test double"
touch real/rows/slice-1.csv
: > sbatch.log
"$launcher" --rerun "$work/real" > rerun.out 2>&1 || fail "rerun ended with status $?: $(cat rerun.out)"
expect_line sbatch.log "--parsable --array=0,2 $work/real/slices.sbatch" "rerun of the slices without rows"
expect_line sbatch.log "--parsable --dependency=afterok:101 --kill-on-invalid-dep=yes $work/real/merge.sbatch" "merge after the rerun"
: > sbatch.log
"$launcher" --rerun "$work/real" 2 > rerun.out 2>&1 || fail "rerun of slice 2 ended with status $?"
expect_line sbatch.log "--parsable --array=2 $work/real/slices.sbatch" "rerun of a chosen slice"
: > sbatch.log
for bad in 3 -1 x ² 1_0; do
  "$launcher" --rerun "$work/real" "$bad" > rerun.out 2>&1
  [[ $? == 70 ]] || fail "rerun of slice '$bad' of 3 was not refused"
done
SQUEUE_DOUBLE_JOBS="7 101" "$launcher" --rerun "$work/real" 0 > queued.out 2> queued.err
[[ $? == 70 ]] || fail "a rerun while the experiment's array is queued was not refused"
grep -q "job array 101" queued.err || fail "no message naming the queued array: $(cat queued.err)"
[[ ! -s sbatch.log ]] || fail "submitted while the array was queued: $(cat sbatch.log)"
SQUEUE_DOUBLE_JOBS="7 99" "$launcher" --rerun "$work/real" 0 > other.out 2>&1 ||
  fail "a rerun was refused for another experiment's queued job: $(cat other.out)"
SQUEUE_DOUBLE_FAIL=1 "$launcher" --rerun "$work/real" 0 > unknown.out 2>&1 ||
  fail "a rerun was refused when squeue could not tell: $(cat unknown.out)"
[[ $(wc -l < sbatch.log) == 4 ]] || fail "the two reruns submitted $(wc -l < sbatch.log) jobs, not 4"
: > sbatch.log
touch real/rows/slice-0.csv real/rows/slice-2.csv
"$launcher" --rerun "$work/real" > rerun.out 2>&1 || fail "rerun with every slice present failed"
grep -q "nothing to rerun" rerun.out || fail "no 'nothing to rerun': $(cat rerun.out)"
[[ ! -s sbatch.log ]] || fail "submitted although nothing was missing: $(cat sbatch.log)"
SBATCH_DOUBLE_FAIL=1 "$launcher" --rerun "$work/real" 1 > failed.out 2> failed.err
[[ $? == 70 ]] || fail "a failed sbatch did not end with status 70"
grep -q "sbatch failed" failed.err || fail "no message for a failed sbatch: $(cat failed.err)"
grep -q "^submitted" failed.out && fail "a failed submission was reported as submitted"
if [[ -e real/table.txt ]]; then fail "no merge ran, yet there is a table"; fi
grep -q "submit one with: sbatch $work/real/merge.sbatch" rerun.out ||
  fail "every slice there but no table, and no word of the merge: $(cat rerun.out)"

echo "--- reruns with options of their own"
rm -f real/rows/slice-1.csv
: > sbatch.log
"$launcher" --rerun "$work/real" --time 2:00:00 --partition long --max-running 1 \
  --sbatch-option=--qos=high > options.out 2>&1 || fail "rerun with options ended with status $?: $(cat options.out)"
expect_line sbatch.log "--parsable --array=1%1 --time=2:00:00 --partition=long --qos=high $work/real/slices.sbatch" \
  "rerun's own options on sbatch's command line"
expect_line sbatch.log "--parsable --dependency=afterok:101 --kill-on-invalid-dep=yes --partition=long --qos=high $work/real/merge.sbatch" \
  "rerun's own options for its merge job"
for made in "--tasks 4" "--replications 9" "--seed 2" "--jobs 2" "--directory $work/x"; do
  eval "set -- $made"
  "$launcher" --rerun "$work/real" "$@" > made.out 2> made.err
  [[ $? == 2 ]] || fail "a rerun with $made, which would change the experiment, was not refused"
  grep -q "a rerun runs the experiment of its record" made.err || fail "no reason for refusing $made: $(cat made.err)"
done
# The merge job of the last submission (102) still queued: a second one
# would write the same tables at the same time.
: > sbatch.log
SQUEUE_DOUBLE_JOBS="102" "$launcher" --rerun "$work/real" 1 > queued.out 2> queued.err
[[ $? == 70 ]] || fail "a rerun while the experiment's merge job is queued was not refused"
grep -q "merge job 102 of this experiment" queued.err || fail "no message naming the queued merge job: $(cat queued.err)"
[[ ! -s sbatch.log ]] || fail "submitted while the merge job was queued: $(cat sbatch.log)"

echo "--- a moved experiment"
cp -r real moved
"$launcher" --rerun "$work/moved" 1 > moved.out 2> moved.err
[[ $? == 70 ]] || fail "a rerun of a moved experiment was not refused"
grep -q "was made in $work/real" moved.err || fail "no message for a moved experiment: $(cat moved.err)"
[[ ! -s sbatch.log ]] || fail "submitted the scripts of a moved experiment: $(cat sbatch.log)"

echo "--- a merge job that cannot be submitted after its array"
: > sbatch.log
SBATCH_DOUBLE_FAIL_MERGE=1 "$launcher" --rerun "$work/real" 1 > half.out 2> half.err
[[ $? == 70 ]] || fail "a failed merge submission did not end with status 70"
grep -q "job array 101 was submitted, but its merge job was not" half.err ||
  fail "no message for the array without its merge job: $(cat half.err)"
grep -q '"array_job": "101"' real/experiment.json || fail "the record does not know the array submitted"
SQUEUE_DOUBLE_JOBS="101" "$launcher" --rerun "$work/real" 1 > again.out 2> again.err
[[ $? == 70 ]] || fail "a rerun while the array without its merge job is queued was not refused"

if ((failures)); then
  echo "launcher test: $failures check(s) failed" >&2
  exit 1
fi
echo "launcher test: every check passed"
