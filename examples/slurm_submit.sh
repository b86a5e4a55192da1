#!/bin/sh
# Submits a split run to Slurm: a job array of examples/slurm_split_run.sbatch
# that runs every part, and the merge job of examples/slurm_merge.sbatch, which
# starts once the whole array has ended, however its tasks ended.
#
# Usage: examples/slurm_submit.sh DIR PARTS N K D Q [run options]
#   e.g. examples/slurm_submit.sh /shared/out 64 26 13 2 2 --dw 2 --self-orthogonal
#
# The array has one task per part, or MaxArraySize tasks (scontrol show config;
# Slurm's default is 1001) when there are more parts than that: task t then
# runs parts t, t + tasks, t + 2 tasks, ... one after the other.
#
# Both jobs are named after DIR, and so found again: run the same command again
# after a failure, a cancelled task or a time limit, and it cancels the merge
# job and the tasks of this run still pending, queues the new tasks behind any
# still running, and queues a new merge. The parts already complete end at
# once; the others go on from what they had saved.
#
# The program: $TESSERA, else tessera on the PATH of the nodes (sbatch passes
# the environment on). Other sbatch settings (partition, account, time limit)
# come from sbatch's own environment variables, e.g. SBATCH_PARTITION,
# SBATCH_ACCOUNT, SBATCH_TIMELIMIT; they override the #SBATCH lines.
set -eu
if [ $# -lt 6 ]; then
  echo "usage: $0 DIR PARTS N K D Q [run options]" >&2
  exit 2
fi
command -v sbatch >/dev/null || { echo "$0: sbatch not found; submit from a machine of the Slurm cluster" >&2; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"
dir="$1" parts="$2"
shift 2
case "$parts" in
  '' | *[!0-9]*) echo "$0: PARTS must be a positive number, not '$parts'" >&2; exit 2 ;;
esac
[ "$parts" -gt 0 ] || { echo "$0: PARTS must be a positive number, not '$parts'" >&2; exit 2; }
mkdir -p "$dir"
dir="$(cd "$dir" && pwd -P)"
user="$(id -un)"

# The jobs of one run carry the name of its directory and a checksum of the
# whole path, so that runs in directories of the same name stay apart.
tag="$(basename "$dir" | tr -c 'A-Za-z0-9._\n-' '_')-$(printf '%s' "$dir" | cksum | cut -d ' ' -f 1)"
parts_job="tessera-parts-$tag"
merge_job="tessera-merge-$tag"

# Slurm refuses array indices of MaxArraySize and above.
max_array_size="$(scontrol show config 2>/dev/null | sed -n 's/^MaxArraySize *= *\([0-9][0-9]*\).*/\1/p')"
tasks="$parts"
[ "$tasks" -le "${max_array_size:-1001}" ] || tasks="${max_array_size:-1001}"

# An earlier submission of this run: what has not started yet is replaced,
# what is running is waited for (a part runs in one task at a time).
scancel --user="$user" --name="$merge_job" --state=PENDING 2>/dev/null || true
scancel --user="$user" --name="$parts_job" --state=PENDING 2>/dev/null || true
running="$(squeue --noheader --user="$user" --name="$parts_job,$merge_job" --format=%F 2>/dev/null | sort -u | paste -s -d : -)"
after=""
if [ -n "$running" ]; then
  after="--dependency=afterany:$running"
  echo "$0: waiting for jobs $running of an earlier submission of this run to end" >&2
fi

array=$(sbatch --parsable $after --job-name="$parts_job" --array=0-$((tasks - 1)) \
  --output="$dir/slurm-part-%A_%a.out" --open-mode=append \
  "$here/slurm_split_run.sbatch" "$dir" "$parts" "$tasks" "$@")
array="${array%%;*}"
merge=$(sbatch --parsable --dependency=afterany:"$array" --job-name="$merge_job" \
  --output="$dir/slurm-merge-%j.out" "$here/slurm_merge.sbatch" "$dir")
merge="${merge%%;*}"
echo "$0: parts: job array $array ($tasks tasks for $parts parts); merge: job $merge" >&2
echo "$merge"
