#!/bin/sh
# One classification split into 64 parts on a Slurm cluster: a job array with
# one task per part. Submit it with examples/slurm_submit.sh, which also
# queues the merge job (examples/slurm_merge.sbatch) to start once every task
# has completed.
#
# Usage (normally through slurm_submit.sh):
#   sbatch --array=0-63 examples/slurm_split_run.sbatch DIR 64 N K D Q [run options]
#
# DIR must be on a file system every node sees; task I writes only into
# DIR/part-I-of-64/ (its result files, its working directory RES_DIR and its
# completion record). A task stopped by Slurm (time limit, preemption: Slurm
# sends SIGTERM first) exits with status 143 and leaves no completion record;
# submitting the same array again reruns exactly the parts not complete, since
# a complete part exits at once with status 0.
#
#SBATCH --job-name=tessera-part
#SBATCH --array=0-63
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=2-00:00:00
#SBATCH --output=tessera-part-%A_%a.out
set -eu
dir="$1" parts="$2"
shift 2
exec "${TESSERA:-tessera}" run "$@" --quiet --parts "$parts" --part "$SLURM_ARRAY_TASK_ID" --dir "$dir"
