#!/usr/bin/env bash
# Times the program's start: from the start of the program to the end of its start-up
# reminders, with every built form created; 10 runs on an empty database and 10 on one
# with 20 000 receivables, 20 000 payables and 5 000 diary entries. Prints the median and
# the maximum of each. The budget is 2 s.
#   bench/startup.sh [BUILD_DIR]        (default build/, which must hold tools/startbench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
driver=$build/tools/startbench
cmake --build "$build" -t startbench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

"$driver" fill "$work/full" 20000 20000 5000 2>/dev/null
mkdir -p "$work/empty"
"$driver" run "$work/empty" >/dev/null 2>&1 # makes the empty database

measure() {
  local dir=$1 label=$2 times=()
  for _ in $(seq 10); do
    times+=("$("$driver" run "$dir" 2>/dev/null | cut -d' ' -f1)")
  done
  printf '%s\n' "${times[@]}" | sort -n |
    awk -v label="$label" '{ t[NR] = $1 } END {
      median = (t[5] + t[6]) / 2
      printf "%-40s median %7.1f ms   max %7.1f ms   %s\n", label, median, t[NR],
             (t[NR] <= 2000 ? "within the 2 s budget" : "OVER the 2 s budget") }'
}

measure "$work/empty" "empty database"
measure "$work/full" "20000 + 20000 claims, 5000 diary entries"
