#!/bin/sh
# One benchmark three ways in one run: NAME.cas translated by objkit
# -native --ia-32 and run by the i386 cobexec, the same object interpreted
# by the x86-64 cobexec, and the COBOL peer (found as peerbench.sh finds it)
# compiled by cobc -x -O2. Prints the
# times, the ratios translated/interpreted and translated/peer, and whether
# the lines agree.
# usage: natbench.sh NAME COBEXEC32 COBEXEC OBJASM OBJKIT
set -u
name=$1
cobexec32=$(realpath "$2")
cobexec=$(realpath "$3")
objasm=$(realpath "$4")
objkit=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
upper=$(echo "$name" | tr a-z A-Z)
. "$here/summary.sh"
peer_source "$name"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb
: "${A_TERMCAP:=$here/../ui/term/a_termcap}"
export A_TERMCAP
mkdir "$work/nat" "$work/int" "$work/peer"

seconds() { # COMMAND...: runs it, its output into $work/out, its wall time on stdout
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

"$objasm" "$here/$name.cas" -o "$work/int/$upper.zak" || exit 1
"$objkit" -native --ia-32 -o "$work/nat/$upper.zak" "$work/int/$upper.zak" >/dev/null || exit 1
nat=$(cd "$work/nat" && seconds "$cobexec32" "$upper") || exit 1
nat_line=$(cat "$work/out")
printf '%-10s translated   %s s  %s\n' "$name" "$nat" "$nat_line"
int=$(cd "$work/int" && seconds "$cobexec" "$upper") || exit 1
int_line=$(cat "$work/out")
printf '%-10s interpreted  %s s  %s\n' "$name" "$int" "$int_line"
echo "$nat $int" | awk -v n="$name" '{ printf "%-10s ratio        %.2f (translated / interpreted)\n", n, $1 / $2 }'
agree=1
[ "$nat_line" = "$int_line" ] || agree=0
if ! command -v cobc >/dev/null 2>&1; then
  peer_skipped "$name" "no cobc on PATH"
elif [ -z "$cob" ]; then
  peer_skipped "$name" "no $name.cob: set ${upper}_COB or put it in $here"
else
  cobc -x -O2 -o "$work/peer/${name}_peer" "$cob" || exit 1
  peer=$(cd "$work/peer" && seconds "./${name}_peer") || exit 1
  peer_line=$(cat "$work/out")
  printf '%-10s peer (cobc)  %s s  %s\n' "$name" "$peer" "$peer_line"
  echo "$nat $peer" | awk -v n="$name" '{ printf "%-10s ratio        %.2f (translated / peer)\n", n, $1 / $2 }'
  [ "$nat_line" = "$peer_line" ] || agree=0
fi
if [ "$agree" = 1 ]; then
  printf '%-10s lines        agree\n' "$name"
else
  printf '%-10s lines        DIFFER\n' "$name"
  exit 1
fi
