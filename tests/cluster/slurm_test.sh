#!/usr/bin/env bash
# The launcher on a real Slurm: a private single-node cluster on this machine
# (tests/cluster/slurm_node.sh) runs an experiment of 200 replications as 8
# array tasks and a merge job, and the merged table must equal a local run of
# the same 200 replications byte for byte. Then a second experiment whose
# slice 3 fails: a rerun before it has run is refused, its merge job must not
# run, the merge by hand must refuse the set and name the missing
# replications, and one `--rerun` must bring the table to the local run's
# again, with the failed task's log kept beside the rerun's. The daemons
# are stopped on every exit.
#
#   tests/cluster/slurm_test.sh PROGRAM [LAUNCHER]
#
# PROGRAM is the experiment (the built pubs); LAUNCHER defaults to
# cluster/simulation-submit. Needs root, slurm-wlm and munge. Fails, with the
# daemons' logs, when the cluster does not come up.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "${1:?usage: slurm_test.sh PROGRAM [LAUNCHER]}")"
launcher="$(realpath "${2:-$here/../../cluster/simulation-submit}")"
seed=20261224
replications=200
tasks=8
# Bounds in seconds: the cluster's start, and each experiment's whole run.
start_limit=60
run_limit=120

for tool in munged slurmctld slurmd sbatch squeue sinfo scontrol; do
  if ! command -v "$tool" >/dev/null; then
    echo "slurm test: $tool is not installed (Debian packages slurm-wlm and munge)" >&2
    exit 1
  fi
done

source "$here/slurm_node.sh"
source "$here/rows_file.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/simulation-slurm-test.XXXXXX")"
finish() {
  slurm_node_stop
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' INT TERM

fail() {
  echo "slurm test: FAILED: $*" >&2
  slurm_node_dump_logs
  for log in "$work"/*/logs/*.log; do
    [[ -f $log ]] && { printf '\n----- %s\n' "$log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# Waits until job $1 has left the queue; prints its final state.
wait_for_job() {
  local job="$1" waited
  for ((waited = 0; waited < run_limit * 4; waited++)); do
    if [[ -z "$(squeue -h -j "$job" -o %T 2>/dev/null)" ]]; then
      scontrol show job "$job" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p'
      return 0
    fi
    sleep 0.25
  done
  fail "job $job still queued after $run_limit s: $(squeue -j "$job" 2>&1)"
}

# The merge job's id, from the launcher's output.
merge_job_of() { sed -n 's/.*merge job \([0-9]*\) after them.*/\1/p' "$1"; }

started=$SECONDS
if ! slurm_node_start "$start_limit"; then
  echo "slurm test: FAILED: the single-node cluster did not come up (its logs are above)" >&2
  exit 1
fi

"$program" --replications "$replications" --seed "$seed" > "$work/local.txt" ||
  fail "the local run failed"

echo "slurm test: $replications replications in $tasks array tasks"
"$launcher" --replications "$replications" --tasks "$tasks" --seed "$seed" \
  --time 5:00 --directory "$work/whole" "$program" > "$work/whole.out" ||
  fail "the launcher failed: $(cat "$work/whole.out")"
cat "$work/whole.out"
grep -q "^table: $work/whole/table.txt" "$work/whole.out" || fail "the launcher named no table"
merge="$(merge_job_of "$work/whole.out")"
[[ -n $merge ]] || fail "the launcher printed no merge job"
state="$(wait_for_job "$merge")"
[[ $state == COMPLETED ]] || fail "merge job $merge ended $state"
cmp "$work/local.txt" "$work/whole/table.txt" || fail "the merged table differs from the local run's"
echo "slurm test: merged table identical to the local run's"

echo "slurm test: the same experiment with slice 3 failing, then rerun"
touch "$work/failure-marker"
SIMULATION_TEST_PROGRAM="$program" SIMULATION_TEST_FAILING_SLICE="3/$tasks" \
SIMULATION_TEST_FAILURE_MARKER="$work/failure-marker" \
  "$launcher" --replications "$replications" --tasks "$tasks" --seed "$seed" \
  --time 5:00 --sbatch-option=--hold --directory "$work/failing" "$here/failing_slice_program" \
  > "$work/failing.out" || fail "the launcher failed: $(cat "$work/failing.out")"
merge="$(merge_job_of "$work/failing.out")"
array="$(sed -n 's/.*as job array \([0-9]*\),.*/\1/p' "$work/failing.out")"
# Both jobs are held: a rerun now, with every slice still to run, is refused.
if "$launcher" --rerun "$work/failing" > "$work/early.out" 2>&1; then
  fail "a rerun while the array was queued was not refused: $(cat "$work/early.out")"
fi
grep -q "job array $array" "$work/early.out" || fail "the early rerun's refusal: $(cat "$work/early.out")"
scontrol release "$array" "$merge" || fail "cannot release jobs $array and $merge"
state="$(wait_for_job "$merge")"
[[ $state != COMPLETED ]] || fail "merge job $merge ran although slice 3 failed"
[[ ! -e $work/failing/table.txt ]] || fail "a table was written although slice 3 failed"
[[ ! -e $work/failing/rows/slice-3.csv ]] || fail "the failed slice left a rows file"
if "$program" --merge "$work"/failing/rows/slice-*.csv > /dev/null 2> "$work/refusal.txt"; then
  fail "the merge accepted 7 of 8 slices"
fi
# The replications of slice 3 are those of slice 3 in the first experiment.
first="$(rows_first_replication "$work/whole/rows/slice-3.csv")"
last="$(rows_last_replication "$work/whole/rows/slice-3.csv")"
{ grep -qw -- "$first" "$work/refusal.txt" && grep -qw -- "$last" "$work/refusal.txt"; } ||
  fail "the refusal does not name replications $first to $last: $(cat "$work/refusal.txt")"
echo "slurm test: merge job $merge ended $state; the merge by hand refuses: $(head -n 1 "$work/refusal.txt")"

rm "$work/failure-marker"
SIMULATION_TEST_PROGRAM="$program" "$launcher" --rerun "$work/failing" > "$work/rerun.out" ||
  fail "the rerun failed: $(cat "$work/rerun.out")"
cat "$work/rerun.out"
grep -q "submitted 1 slice task" "$work/rerun.out" || fail "the rerun did not submit exactly the missing slice"
merge="$(merge_job_of "$work/rerun.out")"
array="$(sed -n 's/.*as job array \([0-9]*\),.*/\1/p' "$work/rerun.out")"
# The rerun keeps the experiment's sbatch options, --hold among them.
scontrol release "$array" "$merge" || fail "cannot release jobs $array and $merge"
state="$(wait_for_job "$merge")"
[[ $state == COMPLETED ]] || fail "the rerun's merge job $merge ended $state"
cmp "$work/local.txt" "$work/failing/table.txt" || fail "the table after the rerun differs from the local run's"
# The failed task's log is still there beside the rerun's.
logs=("$work"/failing/logs/slice-*_3.log)
((${#logs[@]} == 2)) || fail "slice 3 has ${#logs[@]} log(s) after its rerun, not 2: ${logs[*]}"
echo "slurm test: table after the rerun identical to the local run's"
echo "slurm test: passed in $((SECONDS - started)) s"
