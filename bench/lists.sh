#!/usr/bin/env bash
# Times the full receivables list (TQuickReport107) over 10 000 receivables with two
# settlements each, rendered into a PDF as the preview's "save" does; 3 runs, each line the
# seconds of the layout and of the whole, the pages and the pages per second.
#   bench/lists.sh [BUILD_DIR] [CLAIMS] [SETTLEMENTS]   (default build/, 10000, 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
claims=${2:-10000}
settlements=${3:-2}
driver=$build/tools/listbench
cmake --build "$build" -t listbench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

start=$(date +%s)
"$driver" fill "$work/data" "$claims" "$settlements"
echo "filled $claims receivables with $settlements settlements each in $(($(date +%s) - start)) s"
for run in 1 2 3; do
  printf 'run %d: ' "$run"
  QT_QPA_PLATFORM=offscreen "$driver" run "$work/data" "$work/list.pdf"
done
ls -l "$work/list.pdf" | awk '{print "PDF bytes:", $5}'
