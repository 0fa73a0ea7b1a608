#!/usr/bin/env bash
# Times the program's start: from the start of the program to the end of its start-up
# reminders, with every built form created; 10 runs on an empty database and 10 on one
# with 20 000 invoices (10 000 incoming and 10 000 outgoing, two items each), 20 000
# receivables, 20 000 payables (a third of the claims overdue) and 5 000 diary entries.
# Prints the median and the maximum of each. The budgets: 1 s on the empty database, 2 s
# on the filled one.
#   bench/startup.sh [BUILD_DIR]        (default build/, which must hold tools/startbench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
driver=$build/tools/startbench
cmake --build "$build" -t startbench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

"$driver" fill "$work/full" 20000 20000 5000 20000 2>/dev/null
mkdir -p "$work/empty"
"$driver" run "$work/empty" >/dev/null 2>&1 # makes the empty database

# Each run prints "<wall> ms, <cpu> ms cpu, <n> reminders"; the budget is on the wall time,
# the processor time shows how much of it was the program's own on a loaded machine.
summary() { # label, budget or "", then the ten figures on standard input
  sort -n | awk -v label="$1" -v budget="$2" '{ t[NR] = $1 } END {
    printf "%-52s median %7.1f ms   max %7.1f ms   ", label, (t[5] + t[6]) / 2, t[NR]
    if (budget == "") print "processor time"
    else printf "%s %d s budget\n", (t[NR] <= budget * 1000 ? "within the" : "OVER the"), budget }'
}

measure() {
  local dir=$1 label=$2 budget=$3 runs=()
  for _ in $(seq 10); do
    runs+=("$("$driver" run "$dir" 2>/dev/null | tr -d ',')")
  done
  printf '%s\n' "${runs[@]}" | cut -d' ' -f1 | summary "$label" "$budget"
  printf '%s\n' "${runs[@]}" | cut -d' ' -f3 | summary "" ""
}

measure "$work/empty" "empty database" 1
measure "$work/full" "20000 invoices, 20000 + 20000 claims, 5000 diary" 2
