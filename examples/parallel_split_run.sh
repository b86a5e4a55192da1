#!/bin/sh
# One classification split into parts on one machine, run by GNU parallel, then
# merged into the result files a single run would have written.
#
# Usage: examples/parallel_split_run.sh DIR PARTS JOBS N K D Q [run options]
#   e.g. examples/parallel_split_run.sh out 64 8 26 13 2 2 --dw 2 --self-orthogonal
#
# Part I of PARTS works in DIR/part-I-of-PARTS/ and shares no file with the
# others; JOBS parts run at a time (one per core). More parts than cores even
# out the load: the subtrees of the search differ in size, and a free core
# takes the next part. If the run is stopped (Ctrl-C, SIGTERM to parallel, a
# reboot), run the same command again: the parts already complete are skipped
# ("already complete, not run again"), the others start again from their
# beginning. `tessera status DIR` lists the parts done and missing.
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
# -q passes the run's options through unchanged; {} is the part number.
if ! parallel -q -j "$jobs" "$tessera" run "$@" --quiet --parts "$parts" --part {} --dir "$dir" \
    ::: $(seq 0 $((parts - 1))); then
  echo "$0: some parts did not complete; run the same command again to finish them" >&2
  "$tessera" status "$dir" >&2 || true
  exit 1
fi
exec "$tessera" merge "$dir"
