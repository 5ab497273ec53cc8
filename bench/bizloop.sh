#!/bin/sh
# The interpreter benchmark: the business loop of bizloop.cas run by cobexec,
# and the same program in COBOL (../shared/bench/bizloop.cob, or
# $BIZLOOP_COB) compiled by the timing peer (cobc -x -O2), in one run. Prints
# both times, their ratio and whether both printed the same line.
# usage: bizloop.sh COBEXEC OBJASM
set -u
cobexec=$(realpath "$1")
objasm=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
cob=${BIZLOOP_COB:-$here/../../shared/bench/bizloop.cob}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb

seconds() { # COMMAND...: runs it, its output into $work/out, its wall time on stdout
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

"$objasm" "$here/bizloop.cas" -o "$work/BIZLOOP.zak" || exit 1
ours=$(cd "$work" && seconds "$cobexec" BIZLOOP) || exit 1
ours_line=$(cat "$work/out")
echo "bizloop  cobexec      ${ours} s  $ours_line"

if ! command -v cobc >/dev/null 2>&1 || [ ! -f "$cob" ]; then
  echo "bizloop  peer         skipped (no cobc or no $cob)"
  exit 0
fi
cobc -x -O2 -o "$work/bizloop_peer" "$cob" || exit 1
peer=$(seconds "$work/bizloop_peer") || exit 1
peer_line=$(cat "$work/out")
echo "bizloop  peer (cobc)  ${peer} s  $peer_line"
echo "$ours $peer" | awk '{ printf "bizloop  ratio        %.2f (cobexec / peer)\n", $1 / $2 }'
if [ "$ours_line" = "$peer_line" ]; then
  echo "bizloop  checksums    agree"
else
  echo "bizloop  checksums    DIFFER"
  exit 1
fi
