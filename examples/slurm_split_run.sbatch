#!/bin/sh
# The parts of a split run on a Slurm cluster, as a job array. Submit it with
# examples/slurm_submit.sh, which sizes the array and queues the merge job
# (examples/slurm_merge.sbatch) behind it.
#
# Usage (normally through slurm_submit.sh):
#   sbatch --array=0-TASKS-1 examples/slurm_split_run.sbatch DIR PARTS TASKS N K D Q [run options]
#   e.g. sbatch --array=0-63 examples/slurm_split_run.sbatch /shared/out 64 64 26 13 2 2 --dw 2 --self-orthogonal
#
# Task t runs parts t, t + TASKS, t + 2 TASKS, ... below PARTS, one after the
# other: one part per task when TASKS = PARTS, several when the array would
# exceed the cluster's MaxArraySize. DIR must be on a file system every node
# sees. A task stopped by Slurm (cancelled, time limit, preemption; Slurm sends
# SIGTERM first) ends with status 143 at once; it loses only the unit it was
# in (the units it completed are recorded), which the other tasks, the next
# submission or a requeue take up. A part that fails does not stop
# the task's other parts, but the task ends with status 1. After preemption Slurm queues the task again (--requeue) and it
# takes the units still left, or ends at once, "already complete".
#
#SBATCH --job-name=tessera-parts
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=2-00:00:00
#SBATCH --requeue
#SBATCH --open-mode=append
#SBATCH --output=tessera-part-%A_%a.out
set -eu
if [ $# -lt 7 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=0-TASKS-1 slurm_split_run.sbatch DIR PARTS TASKS N K D Q [run options]" >&2
  exit 2
fi
tessera="${TESSERA:-tessera}"
dir="$1" parts="$2" tasks="$3"
shift 3
case "$parts$tasks" in
  *[!0-9]*) echo "slurm_split_run: PARTS and TASKS must be positive numbers" >&2; exit 2 ;;
esac
[ "$tasks" -gt 0 ] || { echo "slurm_split_run: TASKS must be a positive number" >&2; exit 2; }

# Slurm signals every process of the task; the part running is told as well
# in case only this shell was signalled, and no further part starts.
child="" stopped=""
stop() {
  stopped="$1"
  [ -z "$child" ] || kill -TERM "$child" 2>/dev/null || true
}
trap 'stop 143' TERM
trap 'stop 130' INT

failed=0
part="$SLURM_ARRAY_TASK_ID"
while [ "$part" -lt "$parts" ] && [ -z "$stopped" ]; do
  "$tessera" run "$@" --quiet --parts "$parts" --part "$part" --dir "$dir" &
  child=$!
  status=0
  wait "$child" || status=$?
  # A signal ends the wait before the part has stopped: wait for the part.
  while kill -0 "$child" 2>/dev/null; do
    status=0
    wait "$child" || status=$?
  done
  child=""
  if [ "$status" != 0 ] && [ -z "$stopped" ]; then
    echo "slurm_split_run: part $part of $parts failed with status $status" >&2
    failed=1
  fi
  part=$((part + tasks))
done
[ -z "$stopped" ] || exit "$stopped"
exit "$failed"
