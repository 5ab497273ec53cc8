#!/bin/sh
# A benchmark loop cut to a small count of items must print what the same
# COBOL program prints for that count when compiled by the timing peer.
# usage: benchloop_e2e.sh COBEXEC OBJASM SOURCE_CAS PROGRAM FULL_COUNT SMALL_COUNT WANT
# The counts are the loop limit's packed bytes as the source writes them
# (x"..."), the full one as in the benchmark, the small one for the test.
set -u
# The terminal descriptions of the tree unless the caller names others.
: "${A_TERMCAP:=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap}"
export A_TERMCAP
cobexec=$1 objasm=$2 source=$3 program=$4 full=$5 small=$6 want=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb
sed "s/^N:      .value x\"$full\"/N:      .value x\"$small\"/" "$source" >"$work/small.cas"
grep -q "x\"$small\"" "$work/small.cas" || { echo "FAIL the loop count was not found"; exit 1; }
"$objasm" "$work/small.cas" -o "$work/$program.zak" || exit 1
got=$(cd "$work" && "$cobexec" "$program" 2>&1)
if [ "$got" != "$want" ]; then
  echo "FAIL $program of $small items: $got"
  exit 1
fi
echo "ok   $program of $small items"
