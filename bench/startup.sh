#!/bin/sh
# Start-up of a one-line program: bench/startup.cas run by cobexec against
# bench/startup.cob compiled by the timing peer (cobc -x -O2). Each side runs
# RUNS times per round, the two sides taking turns for ROUNDS rounds so that
# the machine's load falls on both alike. Rounds are short, so that on a
# shared machine some of them fall in quiet moments for both sides; the best
# round of each is printed in milliseconds per run, with the ratio, and the
# ratio of the medians beside it.
# usage: startup.sh COBEXEC OBJASM [RUNS [ROUNDS]]
set -u
cobexec=$(realpath "$1")
objasm=$(realpath "$2")
runs=${3:-20}
rounds=${4:-40}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb
: "${A_TERMCAP:=$here/../ui/term/a_termcap}"
export A_TERMCAP
unset A_CONFIG ZAKSW || true

now() { date +%s%N; }
# ms per run of COMMAND... over $runs runs, from the current directory.
round() {
  start=$(now)
  i=0
  while [ $i -lt "$runs" ]; do
    "$@" >/dev/null 2>&1 </dev/null || { echo "failed: $*" >&2; exit 1; }
    i=$((i + 1))
  done
  end=$(now)
  echo "$start $end $runs" | awk '{ printf "%.3f", ($2 - $1) / 1e6 / $3 }'
}
best() { echo "$@" | tr ' ' '\n' | sed '/^$/d' | sort -n | head -n 1; }
median() { echo "$@" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

mkdir "$work/ours" "$work/peer"
"$objasm" "$here/startup.cas" -o "$work/ours/STARTUP.zak" || exit 1
line=$(cd "$work/ours" && "$cobexec" STARTUP 2>&1)
[ "$line" = "HELLO" ] || { echo "startup    cobexec printed: $line" >&2; exit 1; }
peer=
if command -v cobc >/dev/null 2>&1; then
  cobc -x -O2 -o "$work/peer/startup_peer" "$here/startup.cob" || exit 1
  peer_line=$("$work/peer/startup_peer" 2>&1)
  [ "$peer_line" = "HELLO" ] || { echo "startup    peer printed: $peer_line" >&2; exit 1; }
  peer=1
fi
ours_times= peer_times=
r=0
while [ $r -lt "$rounds" ]; do
  ours_times="$ours_times $(cd "$work/ours" && round "$cobexec" STARTUP)"
  [ -n "$peer" ] && peer_times="$peer_times $(cd "$work/peer" && round ./startup_peer)"
  r=$((r + 1))
done
ours=$(best $ours_times)
printf '%-10s cobexec      %s ms per run (best of %s rounds of %s)\n' startup "$ours" "$rounds" "$runs"
if [ -z "$peer" ]; then
  printf '%-10s peer         skipped (no cobc)\n' startup
  exit 0
fi
peer=$(best $peer_times)
printf '%-10s peer (cobc)  %s ms per run\n' startup "$peer"
echo "$ours $peer $(median $ours_times) $(median $peer_times)" |
  awk '{ printf "%-10s ratio        %.2f (cobexec / peer; medians %.3f / %.3f ms, %.2f)\n", "startup", $1 / $2, $3, $4, $3 / $4 }'
