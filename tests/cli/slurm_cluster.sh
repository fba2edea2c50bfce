# A one-node Slurm cluster of its own for a test, sourced by the test
# script: munged, slurmctld and slurmd on free ports of 127.0.0.1 with
# every file in one temporary folder, so that runs side by side never meet.
#   slurm_start CPUS   starts it (SLURM_CONF points at its slurm.conf)
#   slurm_stop         cancels its jobs and stops every daemon it started
# slurm_stop runs from the caller's EXIT trap; should the caller be killed
# outright (a test's time limit), the daemons die with it all the same.

slurm_pids=()
slurm_dir=""

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

slurm_start() {
  local cpus=$1
  slurm_dir=$(mktemp -d /tmp/tavrel-slurm.XXXXXX)
  chmod 755 "$slurm_dir"
  mkdir -p "$slurm_dir/munge" "$slurm_dir/munge-socket" "$slurm_dir/state" "$slurm_dir/spool"
  # munged is strict: its own user owns its key, logs and socket folder, the
  # key's folder is its alone, the socket's open to all users.
  mungekey --create --keyfile="$slurm_dir/munge/munge.key" >/dev/null
  chown -R munge:munge "$slurm_dir/munge" "$slurm_dir/munge-socket"
  chmod 700 "$slurm_dir/munge"
  chmod 755 "$slurm_dir/munge-socket"
  chmod 600 "$slurm_dir/munge/munge.key"
  local socket="$slurm_dir/munge-socket/munge.socket"
  setpriv --reuid=munge --regid=munge --init-groups --pdeathsig KILL \
    munged --foreground --socket="$socket" --key-file="$slurm_dir/munge/munge.key" \
           --pid-file="$slurm_dir/munge/munged.pid" --log-file="$slurm_dir/munge/munged.log" \
           --seed-file="$slurm_dir/munge/munged.seed" >"$slurm_dir/munged.out" 2>&1 &
  slurm_pids+=($!)
  for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
  [ -S "$socket" ] || { echo "munged did not start:"; cat "$slurm_dir/munged.out"; return 1; }

  local controller_port node_port
  controller_port=$(free_port)
  node_port=$(free_port)
  touch "$slurm_dir/plugstack.conf"
  # Both daemons listen on 127.0.0.1 alone (NoCtldInAddrAny, NoInAddrAny).
  cat > "$slurm_dir/slurm.conf" <<CONF
ClusterName=tavreltest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$slurm_dir/state
SlurmdSpoolDir=$slurm_dir/spool
SlurmctldPidFile=$slurm_dir/slurmctld.pid
SlurmdPidFile=$slurm_dir/slurmd.pid
SlurmctldLogFile=$slurm_dir/slurmctld.log
SlurmdLogFile=$slurm_dir/slurmd.log
PlugStackConfig=$slurm_dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
MailProg=/bin/true
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=tavrel Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$slurm_dir/slurm.conf"
  setpriv --pdeathsig KILL slurmctld -D -i -f "$SLURM_CONF" >"$slurm_dir/slurmctld.out" 2>&1 &
  slurm_pids+=($!)
  setpriv --pdeathsig KILL slurmd -D -N localhost -f "$SLURM_CONF" >"$slurm_dir/slurmd.out" 2>&1 &
  slurm_pids+=($!)
  # A busy two-core machine may take a while to register the node.
  for _ in $(seq 1200); do
    if sinfo -h -N -o '%T' 2>/dev/null | grep -qx 'idle'; then return 0; fi
    sleep 0.1
  done
  echo "the cluster did not come up:"
  tail -n 20 "$slurm_dir"/slurmctld.log "$slurm_dir"/slurmd.log "$slurm_dir"/*.out 2>/dev/null
  return 1
}

slurm_stop() {
  if [ -n "$slurm_dir" ] && [ -f "$slurm_dir/slurm.conf" ]; then
    scancel --full --partition=tavrel 2>/dev/null || true
    # Tasks end before their daemons, so no job step outlives the test.
    for _ in $(seq 100); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  local pid
  for pid in "${slurm_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${slurm_pids[@]}"; do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_pids=()
  [ -n "$slurm_dir" ] && rm -rf "$slurm_dir"
  slurm_dir=""
}
