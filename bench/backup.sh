#!/usr/bin/env bash
# Times the backup into one ZIP archive and the restore from it of a program database with
# 100 000 issued invoices and 300 000 invoice items (the database held exclusively during
# each, as the maintenance forms do); 3 runs, each line the seconds of both and the
# archive's size.
#   bench/backup.sh [BUILD_DIR] [INVOICES] [ITEMS]   (default build/, 100000, 300000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
invoices=${2:-100000}
items=${3:-300000}
driver=$build/tools/backupbench
cmake --build "$build" -t backupbench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

start=$(date +%s)
"$driver" fill "$work/data" "$invoices" "$items"
echo "filled $invoices invoices, $items items in $(($(date +%s) - start)) s"
for run in 1 2 3; do
  rm -f "$work/backup.zip"
  printf 'run %d: ' "$run"
  "$driver" run "$work/data" "$work/backup.zip"
done
