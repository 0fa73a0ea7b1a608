#!/usr/bin/env bash
# The cost of one small statement per query class: each class's statements sent as text
# through tools/qvlsql beside the sqlite3 shell on an in-memory database, each class in a
# process of its own. A class's cost per statement is the process's CPU time (user +
# system) less that of a process that only makes and fills the tables, divided by the
# statements sent. Prints per class both sides' CPU microseconds per statement and the
# ratio, each the median of ROUNDS rounds (default 3).
#   bench/qvlsql_classes.sh BUILD_DIR [STATEMENTS]   (STATEMENTS per class, default 10000)
#   QVLSQL=path runs another qvlsql binary (an older build, for a before/after table).
set -euo pipefail
for tool in sqlite3:sqlite3 /usr/bin/time:time; do
  command -v "${tool%%:*}" >/dev/null || { echo "${tool%%:*} is missing (Debian package ${tool##*:})"; exit 1; }
done
qvlsql=${QVLSQL:-${1:?usage: qvlsql_classes.sh BUILD_DIR [STATEMENTS]}/tools/qvlsql}
count=${2:-10000} rounds=${ROUNDS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/ormidal-classes-XXXXXX")
trap 'rm -rf "$work"' EXIT

classes=(select join join3 group distinct aggregate subquery insert)
awk -v n="$count" -v dir="$work" 'BEGIN {
  f = dir "/setup.sql"
  print "CREATE TABLE HEADS (ID INTEGER NOT NULL, CUST INTEGER NOT NULL, KIND INTEGER NOT NULL, TOTAL INTEGER NOT NULL, NOTE VARCHAR(20) NOT NULL);" > f
  print "CREATE UNIQUE INDEX HEADSBYID ON HEADS (ID);" > f
  print "CREATE TABLE ITEMS (HEAD INTEGER NOT NULL, LINE INTEGER NOT NULL, PROD INTEGER NOT NULL, PRICE INTEGER NOT NULL);" > f
  print "CREATE INDEX ITEMSBYHEAD ON ITEMS (HEAD);" > f
  print "CREATE TABLE PRODS (ID INTEGER NOT NULL, NAME VARCHAR(16) NOT NULL);" > f
  print "CREATE UNIQUE INDEX PRODSBYID ON PRODS (ID);" > f
  print "CREATE TABLE LOG (ID INTEGER NOT NULL, V INTEGER NOT NULL, NOTE VARCHAR(20) NOT NULL);" > f
  for (p = 0; p < 50; p++) printf "INSERT INTO PRODS VALUES (%d, %s);\n", p, "\047prod " p "\047" > f
  for (h = 0; h < 200; h++) {
    printf "INSERT INTO HEADS VALUES (%d, %d, %d, %d, %s);\n", h, h % 40, h % 7, (h * 7919) % 1000, "\047note " h % 13 "\047" > f
    for (l = 1; l <= 3; l++)
      printf "INSERT INTO ITEMS VALUES (%d, %d, %d, %d);\n", h, l, (h * 3 + l) % 50, (h * 31 + l) % 100 > f
  }
  for (i = 0; i < n; i++) {
    k = (i * 7919) % 200
    printf "SELECT ID, CUST, TOTAL, NOTE FROM HEADS WHERE ID = %d;\n", k > (dir "/select.sql")
    printf "SELECT H.ID, I.LINE, I.PRICE FROM HEADS H INNER JOIN ITEMS I ON H.ID = I.HEAD WHERE H.ID = %d;\n", k > (dir "/join.sql")
    printf "SELECT H.ID, I.LINE, P.NAME FROM HEADS H, ITEMS I, PRODS P WHERE H.ID = I.HEAD AND I.PROD = P.ID AND H.ID = %d;\n", k > (dir "/join3.sql")
    printf "SELECT KIND, COUNT(*), SUM(TOTAL) FROM HEADS WHERE CUST = %d GROUP BY KIND;\n", k % 40 > (dir "/group.sql")
    printf "SELECT DISTINCT KIND FROM HEADS WHERE CUST = %d;\n", k % 40 > (dir "/distinct.sql")
    printf "SELECT COUNT(*), SUM(PRICE), MAX(PRICE) FROM ITEMS WHERE HEAD = %d;\n", k > (dir "/aggregate.sql")
    printf "SELECT ID, TOTAL FROM HEADS WHERE CUST = %d AND ID IN (SELECT HEAD FROM ITEMS WHERE PRICE = %d);\n", k % 40, k % 100 > (dir "/subquery.sql")
    printf "INSERT INTO LOG VALUES (%d, %d, %s);\n", i, k, "\047entry " i "\047" > (dir "/insert.sql")
  }
}'
: >"$work/none.sql"

declare -A q s
# CPU seconds (user + system) of PROGRAM DB < setup + CLASS.
cpu() {
  local program=$1 db=$2 class=$3
  cat "$work/setup.sql" "$work/$class.sql" >"$work/in.sql"
  /usr/bin/time -f "%U %S" -o "$work/cpu" "$program" "$db" <"$work/in.sql" >"$work/out" 2>&1
  if grep -q '^@@error' "$work/out"; then echo "qvlsql failed in $class:" >&2; grep -m3 '^@@error' "$work/out" >&2; fi
  awk '{ print $1 + $2 }' "$work/cpu"
}
for ((r = 0; r < rounds; r++)); do
  for c in none "${classes[@]}"; do
    rm -rf "$work/q"
    q[$c]+="$(cpu "$qvlsql" "$work/q" "$c") "
    s[$c]+="$(cpu sqlite3 :memory: "$c") "
  done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
qbase=$(echo "${q[none]}" | median)
sbase=$(echo "${s[none]}" | median)
printf "%-10s %14s %14s %8s   (%d statements a class, median of %d rounds)\n" class \
  "qvlsql us/st" "sqlite3 us/st" ratio "$count" "$rounds"
for c in "${classes[@]}"; do
  qt=$(echo "${q[$c]}" | median)
  st=$(echo "${s[$c]}" | median)
  awk -v c="$c" -v q="$qt" -v s="$st" -v qb="$qbase" -v sb="$sbase" -v n="$count" 'BEGIN {
    qs = (q - qb) * 1e6 / n; ss = (s - sb) * 1e6 / n
    printf "%-10s %14.1f %14.1f %7.2fx\n", c, qs, ss, (ss > 0 ? qs / ss : 0) }'
done
