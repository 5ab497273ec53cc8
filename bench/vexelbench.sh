#!/bin/sh
# The indexed-file benchmark with its file kept by the database engine,
# against the same program on our remote indexed-file server: filebench.cas
# (its records written, read once each by key, then read in key order) run
# once in each of four directories:
#   local   the file on our own indexed-file library;
#   kfsrv   the file on kfsrv, started as remotebench.sh starts it (an
#           access file made with zakrcl -access, a free loopback port,
#           FILEBENCH_MRC 100);
#   engine  the file on vexel-standin over loopback, run on the server,
#           with prefetch and batch addition of 100 records and the
#           open-file pool;
#   norpc   the engine leg with the operations run in the client.
# Prints the four times, the ratio engine / kfsrv (target 1.0), the ratio
# engine / local (for reference) and whether every leg printed the same
# line. VEXELBENCH_RECORDS=N runs a copy of the program with N records.
# usage: vexelbench.sh COBEXEC OBJASM STANDIN KFSRV ZAKRCL
set -u
cobexec=$(realpath "$1")
objasm=$(realpath "$2")
standin=$(realpath "$3")
kfsrv=$(realpath "$4")
zakrcl=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
records=${VEXELBENCH_RECORDS:-200000}
work=$(mktemp -d)
chmod 711 "$work"
server=""
engine=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$engine" ] && kill "$engine" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export LC_ALL=C TERM=dumb
: "${A_TERMCAP:=$here/../ui/term/a_termcap}"
export A_TERMCAP
unset FILE_PREFIX A_CONFIG CODE_PREFIX DEFAULT_FILESYSTEM DEFAULT_IDX_FILESYSTEM || true
unset VEXEL_LIB VEXEL_DETACH VEXEL_LOG VEXEL_CONF VEXEL_CONF_DUMP FILEBENCH_MRC || true
mkdir "$work/local" "$work/kfsrv" "$work/engine" "$work/norpc" "$work/data" "$work/srv"

seconds() { # COMMAND...: runs it, its output into $work/out, its wall time on stdout
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
listening() { python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$1" 2>/dev/null; }

# The program, with its record count (a 9-digit packed value) replaced.
case $records in
'' | *[!0-9]*) echo "vexel      VEXELBENCH_RECORDS is not a number: $records" >&2; exit 2 ;;
esac
count=$(printf '%09d' "$records")
sed "s/^N:      .value x\"000200000F\"/N:      .value x\"${count}F\"/" "$here/filebench.cas" >"$work/filebench.cas"
"$objasm" "$work/filebench.cas" -o "$work/local/FILEBENCH.zak" || exit 1
for leg in kfsrv engine norpc; do cp "$work/local/FILEBENCH.zak" "$work/$leg/"; done

local_time=$(cd "$work/local" && seconds "$cobexec" FILEBENCH) || exit 1
local_line=$(cat "$work/out")
printf 'vexel      local file   %s s  %s\n' "$local_time" "$local_line"

# kfsrv, as remotebench.sh starts it.
me=$(id -un)
{
  echo "$work/ZakAccess"
  echo y
  printf '1\n\n%s\n%s\n\n\n\n\n' "$me" "$me"
  echo 5
} | A_RCLCFG="$work/none.cfg" "$zakrcl" -access >"$work/access.out" 2>&1
[ -f "$work/ZakAccess" ] || { echo "vexel      no access file for kfsrv"; cat "$work/access.out"; exit 1; }
printf 'ACCESS_FILE %s\n' "$work/ZakAccess" >"$work/kfsrv.cfg"
port=$(free_port)
A_KFSRVCFG="$work/kfsrv.cfg" "$kfsrv" -start -f -e "$work/kfsrv.err" -n "$port" >"$work/kfsrv.out" 2>&1 &
server=$!
i=0
while [ $i -lt 50 ] && ! listening "$port"; do sleep 0.1; i=$((i + 1)); done
listening "$port" || { echo "vexel      kfsrv did not start"; cat "$work/kfsrv.out" "$work/kfsrv.err"; exit 1; }
kfsrv_time=$(cd "$work/kfsrv" && seconds env ZAKSERVER_PORT="$port" USE_LOCAL_SERVER=1 FILEBENCH_MRC=100 \
  FILE_PREFIX="@127.0.0.1:$work/data" "$cobexec" FILEBENCH) || exit 1
kfsrv_line=$(cat "$work/out")
printf 'vexel      on kfsrv     %s s  %s\n' "$kfsrv_time" "$kfsrv_line"
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
server=""

# The engine, on our server over loopback.
"$standin" --data "$work/srv" --port 0 --port-file "$work/port" 2>"$work/standin.err" &
engine=$!
i=0
while [ ! -s "$work/port" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done
[ -s "$work/port" ] || { echo "vexel      vexel-standin did not start"; cat "$work/standin.err"; exit 1; }
sport=$(cat "$work/port")
engine_leg() { # LEG OPTIONS: the engine leg in $work/LEG with the file rule's options
  cat >"$work/$1.conf" <<EOF
<config>
<filepool size="10">yes</filepool>
<log file="$work/$1.log"><error/></log>
<instance server="#$sport@127.0.0.1" user="admin" password="ADMIN" connect="yes">$2<file/></instance>
</config>
EOF
  (cd "$work/$1" && seconds env DEFAULT_FILESYSTEM=vexel VEXEL_CONF="$work/$1.conf" "$cobexec" FILEBENCH)
}
fast='<prefetch records="100">yes</prefetch><batchadd records="100">yes</batchadd><inpool>yes</inpool>'
engine_time=$(engine_leg engine "$fast") || exit 1
engine_line=$(cat "$work/out")
printf 'vexel      on the engine %s s  %s\n' "$engine_time" "$engine_line"
rm -f "$work"/srv/filebench.dat*
norpc_time=$(engine_leg norpc '<rpc>no</rpc><prefetch records="100">yes</prefetch><batchadd records="100">yes</batchadd>') || exit 1
norpc_line=$(cat "$work/out")
printf 'vexel      engine, rpc off %s s  %s\n' "$norpc_time" "$norpc_line"

echo "$engine_time $kfsrv_time" |
  awk '{ printf "vexel      ratio        %.2f (engine / kfsrv; target 1.0)\n", $1 / $2 }'
echo "$engine_time $local_time" | awk '{ printf "vexel      ratio        %.2f (engine / local)\n", $1 / $2 }'
if [ "$local_line" = "$kfsrv_line" ] && [ "$local_line" = "$engine_line" ] && [ "$local_line" = "$norpc_line" ]; then
  echo "vexel      checksums    agree"
else
  echo "vexel      checksums    DIFFER"
  exit 1
fi
