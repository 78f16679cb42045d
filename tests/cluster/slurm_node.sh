# shellcheck shell=bash
# A private single-node Slurm on this machine, for tests: its own munge key
# and socket, its own state folders and unusual ports, everything on the
# loopback address. Source this file, then
#
#   slurm_node_start     # munged, slurmctld and slurmd; waits until the node is idle
#   ...                  # sbatch, squeue, sinfo reach it through SLURM_CONF
#   slurm_node_stop      # cancels what is left, stops the three daemons, removes the folder
#
# slurm_node_start fails (status 1) with the daemons' logs on stderr when a
# daemon does not start or the node does not become idle in time. The ports
# can be moved with SLURM_TEST_CTLD_PORT and SLURM_TEST_SLURMD_PORT.

slurm_node_dir=""
slurm_node_pids=()
slurm_node_names=()

slurm_node_log() { printf 'slurm node: %s\n' "$*" >&2; }

slurm_node_dump_logs() {
  local log
  for log in "$slurm_node_dir"/log/*; do
    [[ -f $log ]] || continue
    printf '\n----- %s (last 40 lines)\n' "${log##*/}" >&2
    tail -n 40 "$log" >&2
  done
}

# Starts a daemon in the foreground of a background job, its output in
# log/NAME.out: slurm_node_launch NAME COMMAND...
slurm_node_launch() {
  local name="$1"
  shift
  "$@" </dev/null >>"$slurm_node_dir/log/$name.out" 2>&1 &
  slurm_node_pids+=($!)
  slurm_node_names+=("$name")
}

# Fails with the logs when a daemon started so far is gone.
slurm_node_check_alive() {
  local index
  for index in "${!slurm_node_pids[@]}"; do
    if ! kill -0 "${slurm_node_pids[index]}" 2>/dev/null; then
      slurm_node_log "${slurm_node_names[index]} exited at start; the logs follow"
      # What the other daemons write about it comes a moment later.
      sleep 1
      slurm_node_dump_logs
      return 1
    fi
  done
}

slurm_node_write_conf() {
  local node cpus memory
  node="$(hostname -s)"
  cpus="$(nproc)"
  # Half of the memory available now, so that slurmd never finds less than
  # it was told; no job here asks for memory.
  memory="$(awk '/^MemAvailable:/ { printf "%d", $2 / 1024 / 2 }' /proc/meminfo)"
  cat > "$slurm_node_dir/slurm.conf" <<CONF
ClusterName=simulationtest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=${SLURM_TEST_CTLD_PORT:-16817}
SlurmdPort=${SLURM_TEST_SLURMD_PORT:-16818}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$slurm_node_dir/munge/socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$slurm_node_dir/state
SlurmdSpoolDir=$slurm_node_dir/spool
SlurmctldPidFile=$slurm_node_dir/run/slurmctld.pid
SlurmdPidFile=$slurm_node_dir/run/slurmd.pid
SlurmctldLogFile=$slurm_node_dir/log/slurmctld.log
SlurmdLogFile=$slurm_node_dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MinJobAge=600
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
}

slurm_node_start() {
  local limit="${1:-60}" state waited
  slurm_node_dir="$(mktemp -d "${TMPDIR:-/tmp}/simulation-slurm.XXXXXX")"
  # munged wants every folder above its socket open to all for search.
  chmod 711 "$slurm_node_dir"
  mkdir -p "$slurm_node_dir"/{munge,state,spool,run,log}
  chmod 711 "$slurm_node_dir/munge"
  export SLURM_CONF="$slurm_node_dir/slurm.conf"
  slurm_node_write_conf

  if ! mungekey --create --keyfile="$slurm_node_dir/munge/key" >/dev/null 2>&1 &&
     ! dd if=/dev/urandom of="$slurm_node_dir/munge/key" bs=1024 count=1 2>/dev/null; then
    slurm_node_log "cannot create a munge key"
    return 1
  fi
  chmod 600 "$slurm_node_dir/munge/key"

  # munged runs as root here (--force): it is private to this test.
  slurm_node_launch munged munged --foreground --force --socket="$slurm_node_dir/munge/socket" \
    --key-file="$slurm_node_dir/munge/key" --pid-file="$slurm_node_dir/run/munged.pid" \
    --log-file="$slurm_node_dir/log/munged.log" --seed-file="$slurm_node_dir/munge/seed"
  for ((waited = 0; waited < 50; waited++)); do
    [[ -S $slurm_node_dir/munge/socket ]] && break
    slurm_node_check_alive || return 1
    sleep 0.1
  done
  if [[ ! -S $slurm_node_dir/munge/socket ]]; then
    slurm_node_log "munged made no socket in 5 s"
    slurm_node_dump_logs
    return 1
  fi

  slurm_node_launch slurmctld slurmctld -D -c -f "$SLURM_CONF"
  slurm_node_launch slurmd slurmd -D -f "$SLURM_CONF"

  for ((waited = 0; waited < limit * 2; waited++)); do
    slurm_node_check_alive || return 1
    state="$(sinfo -h -N -n "$(hostname -s)" -o %T 2>/dev/null || true)"
    if [[ $state == idle ]]; then
      slurm_node_log "node $(hostname -s) idle after $((waited / 2)) s"
      return 0
    fi
    sleep 0.5
  done
  slurm_node_log "node not idle after $limit s (last state: '${state:-none}')"
  slurm_node_dump_logs
  return 1
}

slurm_node_stop() {
  local pid waited
  if [[ -n $slurm_node_dir && -f $slurm_node_dir/slurm.conf ]]; then
    timeout 10 scancel --quiet --full --user=root >/dev/null 2>&1 || true
  fi
  # In reverse order of start: slurmd, slurmctld, munged.
  for ((pid = ${#slurm_node_pids[@]} - 1; pid >= 0; pid--)); do
    kill "${slurm_node_pids[pid]}" 2>/dev/null || true
  done
  for pid in "${slurm_node_pids[@]}"; do
    for ((waited = 0; waited < 100; waited++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  slurm_node_pids=()
  slurm_node_names=()
  if [[ -n $slurm_node_dir ]]; then
    rm -rf "$slurm_node_dir"
  fi
  slurm_node_dir=""
}
