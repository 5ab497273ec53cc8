#!/bin/sh
# The indexed-file benchmark on a local file and on a file of kfsrv: the same
# program (filebench.cas, its record count fixed), once in a scratch
# directory and once with FILE_PREFIX naming a directory on a kfsrv this
# script starts on a free loopback port, with FILEBENCH_MRC 100 so that the
# reads in key order come in batches. Then the floor: the size of every
# request and reply of the remote run is noted once by a relay (pingpong
# record, untimed), and the same round trips are replayed as a bare
# loopback ping-pong between two processes (pingpong replay).
#
# Every timed process runs pinned to one CPU (REMOTEBENCH_CPU, by default
# the last one this script may use): the local run, the program and kfsrv
# of the remote run, and both ends of the replay, so that the floor pays
# the same hand-overs between processes as the remote run and no wake-up of
# an idle CPU that the remote run does not. The three are measured in
# rounds, REMOTEBENCH_RUNS of them (5), each round a local run, a replay
# and a remote run one after the other, so that all three see the same
# load of a shared machine; each figure is the best of its rounds, so that
# a run slowed by the other work counts in none of them. The floor can
# never exceed the remote run, which makes the same round trips and does
# the work besides: a replay slower than it was disturbed, and it is said so
# and the floor taken as the remote time.
#
# Prints the local and remote times, the floor and the ratio remote /
# (local + floor) (target 1.25), of wall times and of CPU times (user and
# system: the program's; the program's and kfsrv's; both ends of the
# replay). The CPU ratio is the fair one on a shared machine: every other
# task that takes a turn on the pinned CPU lengthens the wall time of
# whatever runs there, by as much as the load happens to be, and not the
# CPU time; the CPU time still counts every system call, copy and hand-over
# between the two processes that the remote path makes. Then whether both
# runs printed the same line. The server's access file is made with
# zakrcl -access (one entry: any machine, the user running the benchmark,
# mapped to itself).
# usage: remotebench.sh COBEXEC OBJASM KFSRV ZAKRCL PINGPONG
set -u
cobexec=$(realpath "$1")
objasm=$(realpath "$2")
kfsrv=$(realpath "$3")
zakrcl=$(realpath "$4")
pingpong=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 711 "$work"
server=""
relay=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$relay" ] && kill "$relay" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export LC_ALL=C TERM=dumb
: "${A_TERMCAP:=$here/../ui/term/a_termcap}"
export A_TERMCAP
unset FILE_PREFIX A_CONFIG CODE_PREFIX || true
mkdir "$work/local" "$work/remote" "$work/data"

cpu=${REMOTEBENCH_CPU:-$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}
# (kfsrv is started with taskset itself, which becomes it: $! is its pid.)
pinned() { taskset -c "$cpu" "$@"; }

seconds() { # COMMAND...: runs it, its output into $work/out, its wall time on stdout, its CPU time into $work/cpu
  python3 -c '
import resource, subprocess, sys, time
with open(sys.argv[1], "w") as out:
    start = time.monotonic()
    rc = subprocess.call(sys.argv[3:], stdout=out, stderr=subprocess.STDOUT)
    wall = time.monotonic() - start
used = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(sys.argv[2], "w") as cpu:
    cpu.write("%.2f\n" % (used.ru_utime + used.ru_stime))
print("%.2f" % wall)
sys.exit(rc)' "$work/out" "$work/cpu" "$@" || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
}
hz=$(getconf CLK_TCK)
# The CPU time (user and system) of process $1 so far, in seconds; 0 without one.
cpu_of() { if [ -n "$1" ]; then awk -v hz="$hz" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"; else echo 0; fi; }

"$objasm" "$here/filebench.cas" -o "$work/local/FILEBENCH.zak" || exit 1
cp "$work/local/FILEBENCH.zak" "$work/remote/"
runs=${REMOTEBENCH_RUNS:-5}
smaller() { echo "$1 ${2:-$1}" | awk '{ print ($1 < $2) ? $1 : $2 }'; }
# DIR SERVER COMMAND...: one run in DIR; its wall time into $run_time, its
# CPU time (the command's, and SERVER's when it names a process) into
# $run_cpu, the line it printed into $run_line.
run() {
  dir=$1 of_server=$2
  shift 2
  before=$(cpu_of "$of_server")
  run_time=$(cd "$dir" && seconds "$@") || return 1
  after=$(cpu_of "$of_server")
  run_cpu=$(echo "$(cat "$work/cpu") $before $after" | awk '{ printf "%.2f", $1 + $3 - $2 }')
  run_line=$(cat "$work/out")
}
# WHICH LINE: every run of WHICH must print the line its first one printed.
same_line() {
  eval "first=\$${1}_line"
  if [ -z "$first" ]; then
    eval "${1}_line=\$2"
  elif [ "$2" != "$first" ]; then
    echo "remote     a $1 run printed another line: $2" >&2
    return 1
  fi
}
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
A_KFSRVCFG="$work/kfsrv.cfg" taskset -c "$cpu" "$kfsrv" -start -f -e "$work/kfsrv.err" -n "$port" >"$work/kfsrv.out" 2>&1 &
server=$!
listening() { python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" 2>/dev/null; }
i=0
while [ $i -lt 50 ] && ! listening; do sleep 0.1; i=$((i + 1)); done
listening || { echo "remote     kfsrv did not start"; cat "$work/kfsrv.out" "$work/kfsrv.err"; exit 1; }

# The floor: the same requests and replies, nothing but the exchange.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
relay_port=$(free_port)
"$pingpong" record "$relay_port" "$port" "$work/trips" &
relay=$!
i=0
while [ $i -lt 50 ] && ! python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$relay_port" 2>/dev/null; do
  sleep 0.1; i=$((i + 1))
done
(cd "$work/remote" && env ZAKSERVER_PORT="$relay_port" USE_LOCAL_SERVER=1 FILEBENCH_MRC=100 \
  FILE_PREFIX="@127.0.0.1:$work/data" "$cobexec" FILEBENCH >"$work/out.relay" 2>&1) ||
  { echo "remote     the run through the relay failed"; cat "$work/out.relay"; exit 1; }
kill -TERM "$relay"
wait "$relay" 2>/dev/null
relay=""
[ -f "$work/data/filebench.dat" ] || { echo "remote     the file was not made on the server"; exit 1; }

# The rounds: a local run, a replay and a remote run each.
local_time="" local_cpu="" remote_time="" remote_cpu="" floor_time="" floor_cpu=""
local_line="" remote_line=""
round=0
while [ "$round" -lt "$runs" ]; do
  round=$((round + 1))
  run "$work/local" "" taskset -c "$cpu" "$cobexec" FILEBENCH || exit 1
  local_time=$(smaller "$run_time" "$local_time")
  local_cpu=$(smaller "$run_cpu" "$local_cpu")
  same_line local "$run_line" || exit 1
  floor=$(pinned "$pingpong" replay "$work/trips") || { echo "remote     the floor could not be measured"; exit 1; }
  set -- $floor
  rounds=$3 bytes=$4
  floor_time=$(smaller "$2" "$floor_time")
  floor_cpu=$(smaller "$5" "$floor_cpu")
  run "$work/remote" "$server" taskset -c "$cpu" env ZAKSERVER_PORT="$port" USE_LOCAL_SERVER=1 FILEBENCH_MRC=100 \
    FILE_PREFIX="@127.0.0.1:$work/data" "$cobexec" FILEBENCH || exit 1
  remote_time=$(smaller "$run_time" "$remote_time")
  remote_cpu=$(smaller "$run_cpu" "$remote_cpu")
  same_line remote "$run_line" || exit 1
done
printf 'remote     local file   %s s  CPU %s s  %s  (best of %s, pinned to CPU %s)\n' "$local_time" "$local_cpu" \
  "$local_line" "$runs" "$cpu"
printf 'remote     on kfsrv     %s s  CPU %s s  %s  (best of %s; CPU: the program and kfsrv)\n' "$remote_time" \
  "$remote_cpu" "$remote_line" "$runs"
printf 'remote     floor        %s s  CPU %s s  (best of %s; %s round trips, %s bytes, bare loopback ping-pong)\n' \
  "$floor_time" "$floor_cpu" "$runs" "$rounds" "$bytes"
if [ "$(echo "$floor_time $remote_time" | awk '{ print ($1 > $2) }')" = 1 ]; then
  echo "remote     floor above the remote run: every replay was disturbed; the remote time stands for it"
  floor_time=$remote_time
fi
echo "$remote_time $local_time $floor_time" |
  awk '{ printf "remote     ratio        %.2f (wall: remote / (local + floor); target 1.25)\n", $1 / ($2 + $3) }'
# The same ratio of CPU times, the fair one: on a machine whose other work
# takes turns on the pinned CPU, wall times count those turns too, CPU
# times do not.
echo "$remote_cpu $local_cpu $floor_cpu" |
  awk '{ printf "remote     ratio        %.2f (CPU: remote / (local + floor); target 1.25)\n", $1 / ($2 + $3) }'
echo "$remote_time $local_time" | awk '{ printf "remote     ratio        %.2f (remote / local)\n", $1 / $2 }'
if [ "$local_line" = "$remote_line" ]; then
  echo "remote     checksums    agree"
else
  echo "remote     checksums    DIFFER"
  exit 1
fi
