#!/bin/sh
# One benchmark against the timing peer: NAME.cas run by cobexec, and the
# same program in COBOL ($NAME_COB with NAME in capitals, else NAME.cob beside
# this script) compiled by the timing peer
# (cobc -x -O2), in one run, each in a scratch directory of its own so that
# no file of one run reaches the other.
# Prints both times, their ratio and whether both printed the same line.
# usage: peerbench.sh NAME COBEXEC OBJASM
set -u
name=$1
cobexec=$(realpath "$2")
objasm=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/summary.sh"
upper=$(echo "$name" | tr a-z A-Z)
peer_source "$name"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb
mkdir "$work/ours" "$work/peer"

seconds() { # COMMAND...: runs it, its output into $work/out, its wall time on stdout
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

"$objasm" "$here/$name.cas" -o "$work/ours/$upper.zak" || exit 1
ours=$(cd "$work/ours" && seconds "$cobexec" "$upper") || exit 1
ours_line=$(cat "$work/out")
printf '%-10s cobexec      %s s  %s\n' "$name" "$ours" "$ours_line"

if ! command -v cobc >/dev/null 2>&1; then
  peer_skipped "$name" "no cobc on PATH"
  exit 0
fi
if [ -z "$cob" ]; then
  peer_skipped "$name" "no $name.cob: set ${upper}_COB or put it in $here"
  exit 0
fi
cobc -x -O2 -o "$work/peer/${name}_peer" "$cob" || exit 1
peer=$(cd "$work/peer" && seconds "./${name}_peer") || exit 1
peer_line=$(cat "$work/out")
printf '%-10s peer (cobc)  %s s  %s\n' "$name" "$peer" "$peer_line"
echo "$ours $peer" | awk -v n="$name" '{ printf "%-10s ratio        %.2f (cobexec / peer)\n", n, $1 / $2 }'
if [ "$ours_line" = "$peer_line" ]; then
  printf '%-10s checksums    agree\n' "$name"
  summary "$name" "$ours" "$peer" "cobc -x -O2"
else
  printf '%-10s checksums    DIFFER\n' "$name"
  exit 1
fi
