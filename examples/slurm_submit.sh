#!/bin/sh
# Submits a split run to Slurm: the job array of examples/slurm_split_run.sbatch
# (one task per part) and the merge job of examples/slurm_merge.sbatch, which
# waits for every task to complete (afterok).
#
# Usage: examples/slurm_submit.sh DIR PARTS N K D Q [run options]
#   e.g. examples/slurm_submit.sh /shared/out 64 26 13 2 2 --dw 2 --self-orthogonal
#
# After a failure or a stop, run the same command again: complete parts end
# at once, the others run again, and the merge follows.
set -eu
if [ $# -lt 6 ]; then
  echo "usage: $0 DIR PARTS N K D Q [run options]" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
dir="$1" parts="$2"
shift 2
mkdir -p "$dir"
array=$(sbatch --parsable --array=0-$((parts - 1)) --output="$dir/slurm-part-%A_%a.out" \
  "$here/slurm_split_run.sbatch" "$dir" "$parts" "$@")
array="${array%%;*}"
sbatch --parsable --dependency=afterok:"$array" --output="$dir/slurm-merge-%j.out" \
  "$here/slurm_merge.sbatch" "$dir"
