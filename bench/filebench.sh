#!/bin/sh
# The indexed-file benchmark: filebench.cas (200,000 records written in a
# scattered key order, read by key, read in key order) run by cobexec, and
# the same program in COBOL (../shared/bench/filebench.cob, or
# $FILEBENCH_COB) compiled by the timing peer (cobc -x -O2), in one run, each
# in a scratch directory without an old filebench.dat. Prints both times,
# their ratio and whether both printed the same line.
# usage: bizloop.sh COBEXEC OBJASM
set -u
cobexec=$(realpath "$1")
objasm=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
cob=${FILEBENCH_COB:-$here/../../shared/bench/filebench.cob}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb

seconds() { # COMMAND...: runs it, its output into $work/out, its wall time on stdout
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

"$objasm" "$here/filebench.cas" -o "$work/FILEBENCH.zak" || exit 1
ours=$(cd "$work" && seconds "$cobexec" FILEBENCH) || exit 1
ours_line=$(cat "$work/out")
echo "filebench  cobexec      ${ours} s  $ours_line"

if ! command -v cobc >/dev/null 2>&1 || [ ! -f "$cob" ]; then
  echo "filebench  peer         skipped (no cobc or no $cob)"
  exit 0
fi
cobc -x -O2 -o "$work/filebench_peer" "$cob" || exit 1
rm -f "$work"/filebench.dat*
peer=$(cd "$work" && seconds "$work/filebench_peer") || exit 1
peer_line=$(cat "$work/out")
echo "filebench  peer (cobc)  ${peer} s  $peer_line"
echo "$ours $peer" | awk '{ printf "filebench  ratio        %.2f (cobexec / peer)\n", $1 / $2 }'
if [ "$ours_line" = "$peer_line" ]; then
  echo "filebench  checksums    agree"
else
  echo "filebench  checksums    DIFFER"
  exit 1
fi
