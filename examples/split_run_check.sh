#!/bin/sh
# End-to-end check of split runs through GNU parallel: small classifications
# split into parts, one of them stopped with SIGTERM midway and started again
# with the same command, then merged; the merged RES line and length table
# must be those of a single run, and a stopped run must redo only the parts
# that had not completed.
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

# split_run LIMIT N K D Q [run options]: every part of the run in $dir/split,
# two at a time; parallel gets SIGTERM after LIMIT seconds unless LIMIT is 0
# (GNU parallel passes the signal on to the parts running).
split_run() {
  limit="$1"
  shift
  wrapper=""
  [ "$limit" = 0 ] || wrapper="timeout --preserve-status -s TERM $limit"
  $wrapper parallel -q -j2 "$program" run "$@" --quiet --parts "$parts" --part {} --dir "$dir/split" \
    ::: $(seq 0 $((parts - 1)))
}

now() { date +%s.%N; }

# check NAME PARTS STOP N K D Q [run options]
# STOP = yes: parts 0 and 1 are run first; then the whole split run starts
# and parallel gets SIGTERM after a fifth of the single run's time (the two
# cores need at least half of it for the parts left), so that the run stops
# midway with some parts complete; then it is run again to the end.
check() {
  name="$1" parts="$2" stop="$3"
  shift 3
  dir="$work/$name"
  mkdir -p "$dir/single"
  start=$(now)
  single=$("$program" run "$@" --quiet --dir "$dir/single" | res_line)
  limit=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", (b - a) / 5 }')
  table=$(ls "$dir/single" | grep 'inf$')
  # The provenance lines ("== ...") name each run's own command and times.
  grep -v '^== ' "$dir/single/$table" >"$dir/single/$table.table"
  if [ "$stop" = yes ]; then
    mkdir -p "$dir/split"
    for part in 0 1; do
      "$program" run "$@" --quiet --parts "$parts" --part "$part" --dir "$dir/split" >/dev/null
      cp "$dir/split/part-$part-of-$parts/part-complete" "$dir/split/part-$part-of-$parts/part-complete.kept"
    done
    status=0
    split_run "$limit" "$@" >/dev/null 2>&1 || status=$?
    done_parts=$(ls "$dir"/split/part-*/part-complete | wc -l)
    if [ "$status" = 0 ]; then
      echo "split_run_check: note: $name completed within ${limit}s, before the stop; the stop is not checked"
    else
      echo "split_run_check: $name stopped after ${limit}s with $done_parts of $parts parts complete"
    fi
  fi
  again=$(split_run 0 "$@") || { fail "$name: the split run did not complete: $again"; return; }
  for kept in "$dir"/split/part-*/part-complete.kept; do
    [ -f "$kept" ] || continue
    cmp -s "$kept" "${kept%.kept}" || fail "$name: $(dirname "$kept") ran again"
    part=$(basename "$(dirname "$kept")" | sed 's/^part-\([0-9]*\)-of.*/\1/')
    echo "$again" | grep -q "^part $part of $parts: already complete" || fail "$name: part $part ran again"
  done
  merged=$("$program" merge "$dir/split" | res_line) || { fail "$name: merge failed"; return; }
  if [ "$merged" != "$single" ]; then
    fail "$name: merged '$merged', single run '$single'"
  elif ! grep -v '^== ' "$dir/split/$table" | cmp -s - "$dir/single/$table.table"; then
    fail "$name: the length tables differ"
  else
    echo "split_run_check: $name ($parts parts): $merged"
    passed=$((passed + 1))
  fi
}

check self-dual-16 3 no 16 8 2 2 --dw 2 --self-orthogonal
check ternary-8-4-3 7 no 8 4 3 3
check quinary-6-3-3-dual-distance-3 2 no 6 3 3 5 --dual-distance 3
check brute-10-4-3 4 no 10 4 3 2 --brute-from 3
check quinary-10-5-5-stopped 6 yes 10 5 5 5

echo "split_run_check: $passed passed, $failed failed"
[ "$failed" = 0 ]
