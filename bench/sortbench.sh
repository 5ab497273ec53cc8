#!/bin/sh
# The SORT benchmark: 1,000,000 line-sequential records of 80 bytes sorted
# on two keys (five digits descending, ten characters ascending) USING one
# file GIVING another, with SORT_MEMORY small enough to spill, by cobexec
# (sortbench.cas); by sort(1) with the matching -k options; and by the same
# program in COBOL (sortbench.cob) compiled by the timing peer (cobc -x
# -O2). cobexec and sort(1) (LC_ALL=C, its default parallelism) run in turn
# ROUNDS times and the best wall time of each counts, since the machine may
# be shared. Prints the times, the ratios to sort(1) and whether the outputs
# are identical.
# usage: sortbench.sh COBEXEC OBJASM [RECORDS [ROUNDS]]
set -u
cobexec=$(realpath "$1")
objasm=$(realpath "$2")
records=${3:-1000000}
rounds=${4:-3}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/summary.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb

seconds() { # COMMAND...: runs it, its output into $work/out, its wall time on stdout
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

# Unique keys, so that every sorter gives one order whatever its stability;
# the records end in dots, so that no writer strips trailing spaces; each
# fills the 80 bytes of the program's record.
awk -v n="$records" 'BEGIN { pad = sprintf("%65s", ""); gsub(/ /, ".", pad);
  for (i = 0; i < n; i++) printf "%05d%010d%s\n", (i * 7919) % 100000, (i * 104729) % 1000003, pad }' \
  >"$work/sortin.txt"

"$objasm" "$here/sortbench.cas" -o "$work/SORTBENCH.zak" || exit 1
best() { # A B: the smaller of two times
  echo "$1 $2" | awk '{ print ($1 < $2) ? $1 : $2 }'
}
ours=
sorted=
round=0
while [ "$round" -lt "$rounds" ]; do
  t=$(cd "$work" && SORT_MEMORY=16 SORT_DIR=. seconds "$cobexec" SORTBENCH) || exit 1
  ours=$(best "${ours:-$t}" "$t")
  mv "$work/sortout.txt" "$work/ours.txt"
  t=$(cd "$work" && seconds sort -k1.1,1.5r -k1.6,1.15 -o coreutils.txt sortin.txt) || exit 1
  sorted=$(best "${sorted:-$t}" "$t")
  round=$((round + 1))
done
echo "sortbench  cobexec      ${ours} s  (SORT_MEMORY=16; best of $rounds)"
echo "sortbench  sort(1)      ${sorted} s  (best of $rounds)"
echo "$ours $sorted" | awk '{ printf "sortbench  ratio        %.2f (cobexec / sort(1))\n", $1 / $2 }'
same="cobexec and sort(1) agree"
cmp -s "$work/ours.txt" "$work/coreutils.txt" || same="cobexec and sort(1) DIFFER"

if command -v cobc >/dev/null 2>&1; then
  cobc -x -O2 -o "$work/sortbench_peer" "$here/sortbench.cob" || exit 1
  peer=$(cd "$work" && seconds "$work/sortbench_peer") || exit 1
  echo "sortbench  peer (cobc)  ${peer} s"
  echo "$ours $peer" | awk '{ printf "sortbench  ratio        %.2f (cobexec / peer)\n", $1 / $2 }'
  if cmp -s "$work/sortout.txt" "$work/coreutils.txt"; then same="$same; the peer agrees"
  else same="$same; the peer DIFFERS"; fi
else
  echo "sortbench  peer (cobc)  skipped (no cobc)"
fi
echo "sortbench  outputs      $same"
case $same in *DIFFER*) exit 1 ;; esac
summary "SORT statement" "$ours" "$sorted" "sort(1)"
