#!/usr/bin/env bash
# The end-to-end workload: each statement sent as text through tools/qvlsql beside the
# sqlite3 shell on the same statements (SQLite without waiting for the disk, as the engine
# runs). A 10-column table of heads with 3 indexes and its items; phases: CREATE
# TABLE/INDEX, single-row INSERTs, point lookups, UPDATE of 10% of the items (on a column
# without an index), DELETE of 10%. Prints each phase's wall seconds on both sides and the
# ratio, and the ratio of CPU seconds (user + system, which a loaded machine disturbs
# less than the wall time), each the median of ROUNDS rounds (default 3). The CREATE phase
# is a fresh process each time, as a user's script would be: it runs CREATES times
# (default 20), each on a new database, and is timed over all of them.
#   bench/qvlsql_workload.sh BUILD_DIR [HEADS]      (HEADS default 50000, items 4 per head)
#   QVLSQL=path runs another qvlsql binary (an older build, for a before/after table).
set -euo pipefail
build=${1:?usage: qvlsql_workload.sh BUILD_DIR [HEADS]}
heads=${2:-50000}
rounds=${ROUNDS:-3}
creates=${CREATES:-20}
qvlsql=${QVLSQL:-$build/tools/qvlsql}
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is missing (Debian package sqlite3)"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/ormidal-workload-XXXXXX")
trap 'rm -rf "$work"' EXIT

items=$((heads * 4))
awk -v heads="$heads" -v items="$items" -v dir="$work" 'BEGIN {
  f = dir "/create.sql"
  print "CREATE TABLE HEADS (ID INTEGER NOT NULL, NUM VARCHAR(12) NOT NULL, CUST INTEGER NOT NULL, DT INTEGER NOT NULL, TOTAL INTEGER NOT NULL, PAID INTEGER NOT NULL, NOTE VARCHAR(20) NOT NULL, KIND INTEGER NOT NULL, CITY VARCHAR(16) NOT NULL, STATE INTEGER NOT NULL);" > f
  print "CREATE UNIQUE INDEX HEADSBYID ON HEADS (ID);" > f
  print "CREATE INDEX HEADSBYNUM ON HEADS (NUM);" > f
  print "CREATE INDEX HEADSBYCUST ON HEADS (CUST);" > f
  print "CREATE TABLE ITEMS (HEAD INTEGER NOT NULL, LINE INTEGER NOT NULL, PROD VARCHAR(12) NOT NULL, QTY INTEGER NOT NULL, PRICE INTEGER NOT NULL);" > f
  print "CREATE INDEX ITEMSBYHEAD ON ITEMS (HEAD);" > f
  f = dir "/insert.sql"
  for (h = 0; h < heads; h++) {
    printf "INSERT INTO HEADS VALUES (%d, %s, %d, %d, %d, %d, %s, %d, %s, %d);\n", h, "\047N" h "\047", h % 5000, 20000 + h % 3000, (h * 7919) % 100000, h % 2, "\047note " h % 97 "\047", h % 5, "\047city " h % 40 "\047", h % 3 > f
    for (l = 1; l <= 4; l++)
      printf "INSERT INTO ITEMS VALUES (%d, %d, %s, %d, %d);\n", h, l, "\047P" (h * 4 + l) % 700 "\047", (h * 4 + l) % 100, (h * 31 + l) % 1000 > f
  }
  f = dir "/lookup.sql"
  for (i = 0; i < heads / 10; i++)
    printf "SELECT ID, NUM, TOTAL FROM HEADS WHERE ID = %d;\n", (i * 7919) % heads > f
  f = dir "/update.sql"
  for (i = 0; i < 10; i++)
    printf "UPDATE ITEMS SET PRICE = PRICE + 1 WHERE QTY = %d;\n", i * 10 > f
  f = dir "/delete.sql"
  for (i = 0; i < 10; i++)
    printf "DELETE FROM ITEMS WHERE QTY = %d;\n", i * 10 + 5 > f
}'

phases=(create insert lookup update delete)
declare -A times
# Runs PROGRAM SCRIPT on each DATABASE in turn, its output to OUT.
each='program=$1 script=$2 out=$3; shift 3; for db in "$@"; do "$program" "$db" <"$script" || exit 1; done >"$out"'
for ((r = 0; r < rounds; r++)); do
  rm -rf "$work"/q* "$work"/s*.db
  qdbs=() sdbs=()
  for ((c = 1; c <= creates; c++)); do
    mkdir "$work/q$c"
    echo "PRAGMA synchronous=OFF;" | sqlite3 "$work/s$c.db" >/dev/null
    qdbs+=("$work/q$c") sdbs+=("$work/s$c.db")
  done
  for p in "${phases[@]}"; do
    { echo "PRAGMA synchronous=OFF;"; cat "$work/$p.sql"; } >"$work/s.sql"
    # After the CREATE phase the first database takes the rest.
    [ "$p" = create ] || { qdbs=("$work/q1"); sdbs=("$work/s1.db"); }
    start=$(date +%s.%N)
    /usr/bin/time -f "%U %S" -o "$work/q.cpu" bash -c "$each" _ "$qvlsql" "$work/$p.sql" \
      "$work/q.out" "${qdbs[@]}"
    mid=$(date +%s.%N)
    /usr/bin/time -f "%U %S" -o "$work/s.cpu" bash -c "$each" _ sqlite3 "$work/s.sql" \
      "$work/s.out" "${sdbs[@]}"
    end=$(date +%s.%N)
    if grep -q '^@@error' "$work/q.out"; then echo "qvlsql failed in $p:"; grep -m3 '^@@error' "$work/q.out"; fi
    times[$p]+="$(echo "$start $mid $end $(tail -1 "$work/q.cpu") $(tail -1 "$work/s.cpu")" |
      awk '{ printf "%.4f,%.4f,%.4f,%.4f ", $2 - $1, $3 - $2, $4 + $5, $6 + $7 }')"
  done
done
printf "%-8s %12s %12s %8s %10s   (heads %d, items %d, median of %d rounds)\n" phase "qvlsql s" \
  "sqlite3 s" ratio "CPU ratio" "$heads" "$items" "$rounds"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for p in "${phases[@]}"; do
  pairs=$(echo "${times[$p]}" | tr ' ' '\n' | grep ,)
  e=$(echo "$pairs" | cut -d, -f1 | median)
  s=$(echo "$pairs" | cut -d, -f2 | median)
  ratio=$(echo "$pairs" | awk -F, '{ print $1 / $2 }' | median)
  cpu=$(echo "$pairs" | awk -F, '{ print $3 / ($4 > 0 ? $4 : 0.01) }' | median)
  printf "%-8s %12.3f %12.3f %7.2fx %9.2fx\n" "$p" "$e" "$s" "$ratio" "$cpu"
done
