#!/bin/sh
# The indexed-file benchmark on a local file and on a file of kfsrv: the same
# program (filebench.cas, its record count fixed), once in a scratch
# directory and once with FILE_PREFIX naming a directory on a kfsrv this
# script starts on a free loopback port, with FILEBENCH_MRC 100 so that the
# reads in key order come in batches. Prints both times, the ratio
# remote/local and whether both printed the same line. The server's access
# file is made with zakrcl -access (one entry: any machine, the user running
# the benchmark, mapped to itself).
# usage: remotebench.sh COBEXEC OBJASM KFSRV ZAKRCL
set -u
cobexec=$(realpath "$1")
objasm=$(realpath "$2")
kfsrv=$(realpath "$3")
zakrcl=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 711 "$work"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export LC_ALL=C TERM=dumb
: "${A_TERMCAP:=$here/../ui/term/a_termcap}"
export A_TERMCAP
unset FILE_PREFIX A_CONFIG CODE_PREFIX || true
mkdir "$work/local" "$work/remote" "$work/data"

seconds() { # COMMAND...: runs it, its output into $work/out, its wall time on stdout
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

"$objasm" "$here/filebench.cas" -o "$work/local/FILEBENCH.zak" || exit 1
cp "$work/local/FILEBENCH.zak" "$work/remote/"
local_time=$(cd "$work/local" && seconds "$cobexec" FILEBENCH) || exit 1
local_line=$(cat "$work/out")
printf 'remote     local file   %s s  %s\n' "$local_time" "$local_line"

me=$(id -un)
{
  echo "$work/ZakAccess"
  echo y
  printf '1\n\n%s\n%s\n\n\n\n\n' "$me" "$me"
  echo 5
} | A_RCLCFG="$work/none.cfg" "$zakrcl" -access >"$work/access.out" 2>&1
[ -f "$work/ZakAccess" ] || { echo "remote     skipped (no access file)"; cat "$work/access.out"; exit 0; }
printf 'ACCESS_FILE %s\n' "$work/ZakAccess" >"$work/kfsrv.cfg"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
A_KFSRVCFG="$work/kfsrv.cfg" "$kfsrv" -start -f -e "$work/kfsrv.err" -n "$port" >"$work/kfsrv.out" 2>&1 &
server=$!
listening() { python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" 2>/dev/null; }
i=0
while [ $i -lt 50 ] && ! listening; do sleep 0.1; i=$((i + 1)); done
listening || { echo "remote     kfsrv did not start"; cat "$work/kfsrv.out" "$work/kfsrv.err"; exit 1; }

remote_time=$(cd "$work/remote" && seconds env ZAKSERVER_PORT="$port" USE_LOCAL_SERVER=1 FILEBENCH_MRC=100 \
  FILE_PREFIX="@127.0.0.1:$work/data" "$cobexec" FILEBENCH) || exit 1
remote_line=$(cat "$work/out")
printf 'remote     on kfsrv     %s s  %s\n' "$remote_time" "$remote_line"
[ -f "$work/data/filebench.dat" ] || { echo "remote     the file was not made on the server"; exit 1; }
echo "$remote_time $local_time" | awk '{ printf "remote     ratio        %.2f (remote / local; target 3)\n", $1 / $2 }'
if [ "$local_line" = "$remote_line" ]; then
  echo "remote     checksums    agree"
else
  echo "remote     checksums    DIFFER"
  exit 1
fi
