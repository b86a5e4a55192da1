#!/bin/bash
# End-to-end check of split runs through GNU parallel: small classifications
# run as tasks that share the top and take units from the queue, one run
# stopped with SIGTERM midway and started again with the same commands, then
# merged; the merged files must be the single run's (but for their provenance
# lines and times), and a stopped run must redo only the units that had not
# completed.
#
# Usage: examples/split_run_check.sh [path-to-tessera]   (default: build/tessera)
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-$root/build/tessera}")"
command -v parallel >/dev/null || { echo "split_run_check: GNU parallel is needed (Debian: parallel)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

fail() {
  echo "split_run_check: FAILED: $*" >&2
  failed=$((failed + 1))
}

# The RES line without the elapsed time.
res_line() { sed 's/ *==  Elapsed time.*//'; }

# split_run LIMIT N K D Q [run options]: every task of the run in $dir/split,
# two at a time; parallel gets SIGTERM after LIMIT seconds unless LIMIT is 0
# (GNU parallel passes the signal on to the tasks running).
split_run() {
  limit="$1"
  shift
  wrapper=""
  [ "$limit" = 0 ] || wrapper="timeout --preserve-status -s TERM $limit"
  $wrapper parallel -q -j2 "$program" run "$@" --quiet --parts "$parts" --part {} --dir "$dir/split" \
    ::: $(seq 0 $((parts - 1)))
}

now() { date +%s.%N; }

# A result file without the lines that name its run's command and times.
comparable() { grep -v -e '^== ' -e 'Elapsed time' "$1"; }

# check NAME PARTS STOP N K D Q [run options]
# STOP = yes: the split run starts and parallel gets SIGTERM after a fifth of
# the single run's time (the two cores need at least half of it for the
# units), so that the run stops midway with some units complete; the
# records of those are kept aside, and the run is started again to the end.
check() {
  name="$1" parts="$2" stop="$3"
  shift 3
  dir="$work/$name"
  mkdir -p "$dir/single"
  start=$(now)
  single=$("$program" run "$@" --quiet --dir "$dir/single" | res_line)
  limit=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", (b - a) / 5 }')
  if [ "$stop" = yes ]; then
    status=0
    split_run "$limit" "$@" >/dev/null 2>&1 || status=$?
    for record in "$dir"/split/units/*/part-complete; do
      [ -f "$record" ] && cp "$record" "$record.kept"
    done
    done_units=$(ls "$dir"/split/units/*/part-complete 2>/dev/null | wc -l)
    if [ "$status" = 0 ]; then
      echo "split_run_check: note: $name completed within ${limit}s, before the stop; the stop is not checked"
    else
      echo "split_run_check: $name stopped after ${limit}s with $done_units units complete"
      "$program" status "$dir/split" >/dev/null && fail "$name: status calls a stopped run ready"
    fi
  fi
  again=$(split_run 0 "$@") || { fail "$name: the split run did not complete: $again"; return; }
  for kept in "$dir"/split/units/*/part-complete.kept; do
    [ -f "$kept" ] || continue
    cmp -s "$kept" "${kept%.kept}" || fail "$name: $(dirname "$kept") ran again"
  done
  "$program" status "$dir/split" >/dev/null || fail "$name: status does not call the run ready"
  merged=$("$program" merge "$dir/split" | res_line) || { fail "$name: merge failed"; return; }
  if [ "$merged" != "$single" ]; then
    fail "$name: merged '$merged', single run '$single'"
    return
  fi
  for file in "$dir"/single/*; do
    [ -f "$file" ] || continue
    comparable "$file" | cmp -s - <(comparable "$dir/split/$(basename "$file")") ||
      { fail "$name: the merged $(basename "$file") differs from the single run's"; return; }
  done
  echo "split_run_check: $name ($parts tasks, $(ls "$dir/split/units" | wc -l) units): $merged"
  passed=$((passed + 1))
}

check self-dual-16 3 no 16 8 2 2 --dw 2 --self-orthogonal
check ternary-8-4-3 7 no 8 4 3 3
check quinary-6-3-3-dual-distance-3 2 no 6 3 3 5 --dual-distance 3
check brute-10-4-3 4 no 10 4 3 2 --brute-from 3
check quinary-10-5-5 6 no 10 5 5 5
check quaternary-11-5-5-stopped 6 yes 11 5 5 4

echo "split_run_check: $passed passed, $failed failed"
[ "$failed" = 0 ]
