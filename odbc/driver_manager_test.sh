#!/bin/sh
# driver_manager_test.sh DRIVER STANDIN
# The driver loaded by unixODBC's driver manager: isql against the
# stand-in SQL server on a loopback port chosen at run time, with the
# driver and the data source in temporary odbcinst.ini and odbc.ini files.
# Skipped (77) without isql.
set -u
driver=$1 standin=$2
command -v isql >/dev/null 2>&1 || exit 77
work=$(mktemp -d)
spid=
cleanup() {
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$standin" --hash alice secret >"$work/users"
"$standin" --data "$work" --port 0 --port-file "$work/port" --users "$work/users" --trace "$work/trace" &
spid=$!
i=0
while [ ! -s "$work/port" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done
port=$(cat "$work/port") || fail "the stand-in did not start"

printf '[vxodbc9]\nDriver=%s\n' "$driver" >"$work/odbcinst.ini"
printf '[demo]\nDriver=vxodbc9\nHost=127.0.0.1\nDatabase=demo\nService=%s\n\n' "$port" >"$work/odbc.ini"
printf '[nodb]\nDriver=vxodbc9\nHost=127.0.0.1\nService=%s\n' "$port" >>"$work/odbc.ini"

# The manager keeps its configuration until the process ends: no leak
# check for isql. A sanitizer build of the driver needs its runtime loaded
# first into the uninstrumented isql.
preload=$(ldd "$driver" | awk '/lib(asan|ubsan)\.so/ { printf "%s ", $3 }')
run_isql() {
  env ODBCSYSINI="$work" ODBCINI="$work/odbc.ini" ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$preload" \
    isql "$@" </dev/null >"$work/out" 2>&1
}

run_isql -v demo alice secret || { cat "$work/out"; fail "isql with the right password"; }
grep -q "Connected!" "$work/out" || { cat "$work/out"; fail "no Connected!"; }

run_isql -v demo alice wrong && fail "isql with a wrong password succeeded"
grep -q "28817" "$work/out" || { cat "$work/out"; fail "no 28817 for a wrong password"; }

# The user reaches the server in lower case.
run_isql -v demo ALICE secret || { cat "$work/out"; fail "isql as ALICE"; }
grep -q "attach alice demo tcp" "$work/trace" || { cat "$work/trace"; fail "ALICE did not attach as alice"; }

# A data source without a Database entry.
run_isql -v nodb alice secret && fail "isql on a DSN without Database succeeded"
grep -q "Host and Database must be specified" "$work/out" || { cat "$work/out"; fail "no -301 text"; }

# SQLDriverConnect through the manager (isql -k).
run_isql -v -k "DSN=demo;UID=alice;PWD=secret" || { cat "$work/out"; fail "isql -k"; }
grep -q "Connected!" "$work/out" || { cat "$work/out"; fail "no Connected! for isql -k"; }

# SQL through isql: a table made, a row inserted (one row reported) and
# read back in isql's table.
printf 'create table t (id integer, name varchar(20))\ninsert into t values (1, '"'"'abc'"'"')\nselect id, name from t\n' \
  >"$work/sql"
env ODBCSYSINI="$work" ODBCINI="$work/odbc.ini" ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$preload" \
  isql -v demo alice secret <"$work/sql" >"$work/out" 2>&1 || { cat "$work/out"; fail "isql with SQL"; }
grep -q "SQLRowCount returns 1" "$work/out" || { cat "$work/out"; fail "the insert did not report one row"; }
grep -Eq '^\| *1 *\| *abc *\|' "$work/out" || { cat "$work/out"; fail "the select did not show 1 and abc"; }
grep -q "1 rows fetched" "$work/out" || { cat "$work/out"; fail "the select did not fetch one row"; }
grep -q "IM001" "$work/out" && { cat "$work/out"; fail "isql still answered IM001"; }

# isql's help: the tables with their owner (SQLTables), then a table's
# columns (SQLColumns).
printf 'create table t1 (id integer primary key, name varchar(20))\ncreate table t2 (k integer, ref integer references t1(id))\nhelp\nhelp t1\n' \
  >"$work/sql"
env ODBCSYSINI="$work" ODBCINI="$work/odbc.ini" ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$preload" \
  isql -v demo alice secret <"$work/sql" >"$work/out" 2>&1 || { cat "$work/out"; fail "isql help"; }
grep -Eq '^\| *\| *alice *\| *t1 *\| *TABLE' "$work/out" || { cat "$work/out"; fail "help did not list t1 of alice"; }
grep -Eq '^\| *\| *alice *\| *t2 *\| *TABLE' "$work/out" || { cat "$work/out"; fail "help did not list t2 of alice"; }
grep -Eq '^\| *\| *alice *\| *t1 *\| *id *\| *4 *\| *integer' "$work/out" || { cat "$work/out"; fail "help t1 did not list id"; }
grep -Eq '^\| *\| *alice *\| *t1 *\| *name *\| *12 *\| *varchar' "$work/out" || { cat "$work/out"; fail "help t1 did not list name"; }

kill -0 "$spid" || fail "the stand-in died"
echo "driver manager test passed"
