#!/bin/sh
# End-to-end check of the Slurm scripts on a real Slurm: brings up a one-node
# cluster on this machine (munged, slurmctld, slurmd from Debian's packages,
# with their own configuration, key, ports and state in a temporary
# directory), submits a split run with more parts than cores through
# examples/slurm_submit.sh, cancels one task midway and preempts another
# (requeue), checks that the merge job still runs and that on an incomplete run
# it names what is missing and fails, submits the same command twice more (the
# second replaces the first's pending jobs), waits for the merge and compares
# it with a single run. The daemons it started are shut down on exit, also
# after a failure or a signal.
#
# The cluster's MaxArraySize is below the part count, so that the array
# covers several parts per task, as on a cluster with more parts than its
# MaxArraySize.
#
# Usage: examples/slurm_check.sh [path-to-tessera]   (default: build/tessera)
# As root (the daemons run as root); Debian: slurmctld slurmd slurm-client munge.
# Never touches the machine's own Slurm or munge set-up: SLURM_CONF points at
# the configuration written here.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-$root/build/tessera}")"
[ -x "$program" ] || { echo "slurm_check: no program at $program" >&2; exit 1; }
for command in munged mungekey slurmctld slurmd sbatch squeue scancel scontrol sinfo; do
  command -v "$command" >/dev/null || {
    echo "slurm_check: $command is needed (Debian: slurmctld slurmd slurm-client munge)" >&2
    exit 1
  }
done
[ "$(id -u)" = 0 ] || { echo "slurm_check: must run as root, which the daemons need" >&2; exit 1; }

parts=8
max_array_size=5
run="26 13 2 2 --dw 2 --self-orthogonal"
bound=180 # seconds any one wait may take

work="$(mktemp -d)"
# munged refuses a socket in a directory that not everyone may search.
chmod 755 "$work"
mkdir "$work/munge" "$work/state" "$work/spool" "$work/log"
export SLURM_CONF="$work/slurm.conf"
passed=0 failed=0
daemons=""

started_at="$(date +%s)"
say() { echo "slurm_check: [$(($(date +%s) - started_at)) s] $*"; }
fail() {
  echo "slurm_check: FAILED: $*" >&2
  failed=$((failed + 1))
}
pass() {
  say "$*"
  passed=$((passed + 1))
}
give_up() {
  echo "slurm_check: FAILED: $*" >&2
  exit 1
}
# cluster_failed REASON: gives up, showing what the daemons logged last.
cluster_failed() {
  echo "slurm_check: FAILED: $*" >&2
  for log in "$work"/log/*.log; do
    echo "--- last lines of $log" >&2
    tail -n 15 "$log" >&2 || true
  done
  exit 1
}

# A process counts as gone once it has exited, even before it is reaped.
alive() { [ -d "/proc/$1" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null; }

# stop PID...: SIGTERM, and SIGKILL to what is left after ten seconds.
stop() {
  kill -TERM "$@" 2>/dev/null || true
  tries=0
  for pid in "$@"; do
    while alive "$pid" && [ $tries -lt 50 ]; do
      sleep 0.2
      tries=$((tries + 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
  done
}

# Every process this check started carries its SLURM_CONF: the daemons, the
# step daemons Slurm forks off and the jobs.
own_processes() {
  for proc in /proc/[0-9]*; do
    pid="${proc#/proc/}"
    [ "$pid" != $$ ] || continue
    tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "SLURM_CONF=$work/slurm.conf" && echo "$pid"
  done
  return 0
}

cleanup() {
  status=$?
  trap - EXIT INT TERM HUP
  [ "$status" = 0 ] || echo "slurm_check: stopped with status $status; shutting the cluster down" >&2
  if [ -n "$daemons" ]; then
    timeout 10 scancel --user=root >/dev/null 2>&1 || true
    tries=0
    while queued="$(timeout 5 squeue --noheader 2>/dev/null)" && [ -n "$queued" ] && [ $tries -lt 50 ]; do
      sleep 0.2
      tries=$((tries + 1))
    done
    stop $daemons
  fi
  # What the daemons left (a step daemon, a job), found with SLURM_CONF unset
  # so that the search does not find itself.
  for pid in $(
    unset SLURM_CONF
    own_processes
  ); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# Two free TCP ports next to each other, for slurmctld and slurmd.
port_in_use() {
  hex="$(printf '%04X' "$1")"
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk -v port=":$hex" '$2 ~ port "$" { found = 1 } END { exit !found }'
}
free_ports() {
  port=$((20000 + ($$ % 4000) * 2))
  while port_in_use "$port" || port_in_use $((port + 1)); do
    port=$((port + 2))
    [ "$port" -lt 30000 ] || cluster_failed "no free TCP ports"
  done
  echo "$port"
}

start_munge() {
  mungekey --create --keyfile="$work/munge/munge.key" >/dev/null
  munged --foreground --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
    --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/seed" \
    --log-file="$work/log/munged.log" >>"$work/log/munged.log" 2>&1 &
  daemons="$daemons $!"
  tries=0
  until [ -S "$work/munge/socket" ]; do
    if ! alive "$!" || [ $tries -ge 100 ]; then cluster_failed "munged did not start"; fi
    sleep 0.1
    tries=$((tries + 1))
  done
}

# This machine as the only node, with the processors and memory slurmd finds
# (so that the batch files' --mem can be met), processes tracked without
# cgroups, and no accounting.
write_config() {
  node_line="$(slurmd -C | head -n 1)"
  node="$(echo "$node_line" | sed -n 's/^NodeName=\([^ ]*\).*/\1/p')"
  [ -n "$node" ] || cluster_failed "slurmd -C did not describe this machine"
  port="$(free_ports)"
  : >"$work/plugstack.conf"
  cat >"$SLURM_CONF" <<EOF
ClusterName=tesseracheck
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
PlugStackConfig=$work/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MaxArraySize=$max_array_size
KillWait=10
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
$node_line NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=check Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
}

# wait_until WHAT COMMAND...: runs COMMAND every 0.2 s until it succeeds;
# after the bound the cluster has failed with "WHAT after ...".
wait_until() {
  what="$1"
  shift
  waited=0
  until "$@"; do
    [ $waited -lt $((bound * 5)) ] || cluster_failed "$what after ${bound}s"
    sleep 0.2
    waited=$((waited + 1))
  done
}

node_idle() { [ "$(sinfo --noheader --nodes="$node" --format=%t 2>/dev/null)" = idle ]; }
job_in_state() { [ "$(job_state "$1")" = "$2" ]; }

start_slurm() {
  slurmctld -D -c >>"$work/log/slurmctld.out" 2>&1 &
  daemons="$daemons $!"
  slurmd -D -N "$node" >>"$work/log/slurmd.out" 2>&1 &
  daemons="$daemons $!"
  wait_until "node $node not idle" node_idle
}

job_state() { scontrol show job --oneliner "$1" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p'; }
job_field() { scontrol show job --oneliner "$1" 2>/dev/null | sed -n "s/.* $2=\\([^ ]*\\).*/\\1/p"; }

# wait_ended JOB: until the job (or job array task) has left the queue.
wait_ended() {
  waited=0
  while :; do
    case "$(job_state "$1")" in
      PENDING | RUNNING | REQUEUED | CONFIGURING | COMPLETING | SUSPENDED | REQUEUE_HOLD | REQUEUE_FED | RESIZING | "")
        [ $waited -lt $((bound * 5)) ] || cluster_failed "job $1 still $(job_state "$1") after ${bound}s"
        sleep 0.2
        waited=$((waited + 1))
        ;;
      *) return 0 ;;
    esac
  done
}

# running_task ARRAY [OTHER_THAN]: a task of the array running now (not the
# one named), waiting for one; nothing once no other task is queued.
running_task() {
  waited=0
  while :; do
    queued="$(squeue --noheader --jobs="$1" --format='%i %T' 2>/dev/null | grep -v "^${2:-none} ")" || true
    [ -n "$queued" ] || return 0
    task="$(echo "$queued" | sed -n 's/ RUNNING$//p' | head -n 1)"
    [ -z "$task" ] || { echo "$task"; return 0; }
    [ $waited -lt $((bound * 10)) ] || cluster_failed "no task of job $1 ran within ${bound}s"
    sleep 0.1
    waited=$((waited + 1))
  done
}

array_of() { squeue --noheader --user=root --name="$1" --format=%F 2>/dev/null | sort -u | head -n 1; }

submit() {
  TESSERA="$program" "$root/examples/slurm_submit.sh" "$work/split" "$parts" $run 2>>"$work/submit.err"
}

res_line() { grep '^RES' | sed 's/ *==  Elapsed time.*//'; }
# A length table without its provenance lines (command, times).
counts_of() { grep -v '^== ' "$1"; }

start_munge
write_config
start_slurm
say "one-node cluster $node up (MaxArraySize $max_array_size)"

mkdir "$work/single"
"$program" run $run --quiet --dir "$work/single" >"$work/single.out" ||
  give_up "the single run failed: $(cat "$work/single.out")"
single="$(res_line <"$work/single.out")"
table="$(ls "$work/single" | grep 'inf$')"
say "single run: $single"
tag="split-$(printf '%s' "$work/split" | cksum | cut -d ' ' -f 1)"
parts_job="tessera-parts-$tag"

# First submission: one task cancelled while it runs, and one preempted
# (requeued, as Slurm does on preemption), running if one still is.
merge1="$(submit)"
array1="$(array_of "$parts_job")"
# A task may end on its own between squeue and scancel: then another one.
state="" tries=0
while [ "$state" != CANCELLED ] && [ $tries -lt 5 ]; do
  cancelled="$(running_task "$array1")"
  [ -n "$cancelled" ] || break
  scancel "$cancelled" 2>/dev/null || true
  wait_ended "$cancelled"
  state="$(job_state "$cancelled")"
  tries=$((tries + 1))
done
if [ "$state" = CANCELLED ]; then
  pass "task $cancelled cancelled while running"
else
  fail "no task of job $array1 could be cancelled while running"
fi
preempted="$(running_task "$array1" "$cancelled")"
if [ -z "$preempted" ]; then
  # Every other task has ended: a finished one is requeued instead.
  if [ "${cancelled#*_}" = 0 ]; then preempted="${array1}_1"; else preempted="${array1}_0"; fi
fi
# Slurm refuses to requeue a task caught while it completes; once complete,
# it may be requeued.
tries=0
until scontrol requeue "$preempted" 2>/dev/null; do
  [ $tries -lt 50 ] || cluster_failed "task $preempted could not be requeued"
  sleep 0.2
  tries=$((tries + 1))
done
# A requeued job is queued again once it has stopped, to start two minutes
# later; no need to wait here.
wait_until "task $preempted not queued again" job_in_state "$preempted" PENDING
scontrol update JobId="$preempted" StartTime=now
wait_ended "$merge1"
wait_ended "$preempted"
restarts="$(job_field "$preempted" Restarts)"
state="$(job_state "$preempted")"
if [ "$restarts" = 1 ] && [ "$state" = COMPLETED ]; then
  pass "task $preempted requeued and completed"
else
  fail "task $preempted requeued: $state after $restarts restarts"
fi
state="$(job_state "$merge1")"
merge1_out="$work/split/slurm-merge-$merge1.out"
if [ "$state" = FAILED ] && grep -q 'not complete' "$merge1_out" &&
  grep -q -e '^unit [0-9]*: ' -e '^the top: ' "$merge1_out"; then
  pass "the first merge job found the run incomplete and named the units missing:"
  sed -n '/nothing merged/,$s/^\(unit \|the top\)/    &/p' "$merge1_out"
elif [ "$state" = COMPLETED ]; then
  say "note: the first merge job completed: the other tasks finished the cancelled task's work"
else
  fail "the first merge job ended $state: $(cat "$merge1_out" 2>/dev/null)"
fi

# Whatever the tasks above managed, a merge job on a run stopped early must
# name what is missing and fail.
mkdir "$work/stopped"
timeout -s TERM 1 "$program" run $run --quiet --parts 2 --part 0 --dir "$work/stopped" >/dev/null 2>&1 || true
status=0
TESSERA="$program" sbatch --wait --quiet --output="$work/stopped/merge.out" \
  "$root/examples/slurm_merge.sbatch" "$work/stopped" || status=$?
if [ "$status" = 1 ] && grep -q -e '^unit [0-9]*: ' -e '^the top: ' "$work/stopped/merge.out" &&
  [ ! -e "$work/stopped/$table" ]; then
  pass "a merge job on a run stopped early named what is missing and failed"
else
  fail "a merge job on a run stopped early ended with status $status: $(cat "$work/stopped/merge.out")"
fi

# The units complete now must not run again.
for record in "$work"/split/units/*/part-complete; do
  [ -f "$record" ] && cp "$record" "$record.kept"
done

# Submitted again, twice: the second submission replaces the first's merge
# job and pending tasks, and its tasks wait for the first's running ones.
merge2="$(submit)"
merge3="$(submit)"
wait_ended "$merge3"
state="$(job_state "$merge2")"
if [ "$state" = CANCELLED ]; then
  pass "a new submission replaced the pending merge job"
else
  fail "the replaced merge job $merge2 ended $state"
fi
state="$(job_state "$merge3")"
merged="$(res_line <"$work/split/slurm-merge-$merge3.out" || true)"
if [ "$state" != COMPLETED ]; then
  fail "the merge job ended $state: $(cat "$work/split/slurm-merge-$merge3.out" 2>/dev/null)"
elif [ "$merged" != "$single" ]; then
  fail "merged '$merged', single run '$single'"
elif [ "$(counts_of "$work/split/$table")" != "$(counts_of "$work/single/$table")" ]; then
  fail "the length tables differ"
else
  pass "merged: $merged"
fi
# Every task of the array has an output file.
tasks="$(ls "$work/split" | grep -c "^slurm-part-${array1}_")"
if [ "$tasks" = "$max_array_size" ]; then
  pass "$parts parts ran in $tasks array tasks"
else
  fail "$parts parts ran in $tasks array tasks, not $max_array_size"
fi
for kept in "$work"/split/units/*/part-complete.kept; do
  [ -f "$kept" ] || continue
  cmp -s "$kept" "${kept%.kept}" || fail "$(dirname "$kept") ran again"
done
left="$(squeue --noheader --format=%i | paste -s -d ' ' -)"
if [ -z "$left" ]; then
  pass "no job left in the queue"
else
  fail "jobs left in the queue: $left"
fi

say "$passed passed, $failed failed"
[ "$failed" = 0 ]
