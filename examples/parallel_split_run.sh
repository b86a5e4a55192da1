#!/bin/sh
# One classification split over tasks on one machine, run by GNU parallel, then
# merged into the result files a single run would have written.
#
# Usage: examples/parallel_split_run.sh DIR PARTS JOBS N K D Q [run options]
#   e.g. examples/parallel_split_run.sh out 64 8 26 13 2 2 --dw 2 --self-orthogonal
#
# The PARTS tasks share DIR: the first searches the top of the run once, in
# DIR/top/, then every task takes units (one code of the split dimension and
# its subtree each, in DIR/units/U/) until none is left, so a fast task takes
# more. JOBS tasks run at a time (one per core). If the run is stopped
# (Ctrl-C, SIGTERM to parallel, a reboot), run the same command again: the
# units already complete are kept, only the ones stopped midway start again.
# `tessera status DIR` counts the units done, running and left.
#
# The program: $TESSERA, else tessera on the PATH.
set -eu
if [ $# -lt 7 ]; then
  echo "usage: $0 DIR PARTS JOBS N K D Q [run options]" >&2
  exit 2
fi
tessera="${TESSERA:-tessera}"
dir="$1" parts="$2" jobs="$3"
shift 3
mkdir -p "$dir"
# -q passes the run's options through unchanged; {} is the task number.
if ! parallel -q -j "$jobs" "$tessera" run "$@" --quiet --parts "$parts" --part {} --dir "$dir" \
    ::: $(seq 0 $((parts - 1))); then
  echo "$0: some parts did not complete; run the same command again to finish them" >&2
  "$tessera" status "$dir" >&2 || true
  exit 1
fi
exec "$tessera" merge "$dir"
