#!/bin/sh
# The merge job of a split run on Slurm, queued by examples/slurm_submit.sh to
# start when the job array of the parts has ended (afterany), whether its
# tasks completed, failed or were cancelled. It asks for the run's state
# first: when the top and every unit are complete it merges them into
# DIR/n_k_d.q, its h file and its length table, and writes the RES line into
# its output file; otherwise it names what is not complete, merges nothing and
# ends with status 1 (the job shows as FAILED), and the same slurm_submit.sh
# command runs the units left.
#
# Usage (normally through slurm_submit.sh): sbatch examples/slurm_merge.sbatch DIR
#
#SBATCH --job-name=tessera-merge
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=01:00:00
#SBATCH --output=tessera-merge-%j.out
set -eu
if [ $# -ne 1 ]; then
  echo "usage: sbatch slurm_merge.sbatch DIR" >&2
  exit 2
fi
tessera="${TESSERA:-tessera}"
dir="$1"
status=0
report="$("$tessera" status "$dir" 2>&1)" || status=$?
printf '%s\n' "$report"
if [ "$status" != 0 ]; then
  echo "slurm_merge: the split run in $dir is not complete; nothing merged. Not complete:" >&2
  printf '%s\n' "$report" | grep -e '^unit ' -e '^the top' | grep -v ': done' >&2 || true
  echo "slurm_merge: submit the same examples/slurm_submit.sh command again to run them" >&2
  exit 1
fi
exec "$tessera" merge "$dir"
