#!/bin/sh
# The benchmark's business loop, cut to 1,000 line items, must print what
# the same COBOL program prints for 1,000 items.
# usage: bizloop_e2e.sh COBEXEC OBJASM BIZLOOP_CAS
set -u
# The terminal descriptions of the tree unless the caller names others.
: "${A_TERMCAP:=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap}"
export A_TERMCAP
cobexec=$1 objasm=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb
sed 's/^N:      .value x"010000000F"/N:      .value x"000001000F"/' "$source" >"$work/small.cas"
grep -q 'x"000001000F"' "$work/small.cas" || { echo "FAIL the loop count was not found"; exit 1; }
"$objasm" "$work/small.cas" -o "$work/BIZLOOP.zak" || exit 1
got=$(cd "$work" && "$cobexec" BIZLOOP 2>&1)
want='TOTAL       655,843.10 BIG 000000180'
if [ "$got" != "$want" ]; then
  echo "FAIL bizloop of 1,000 items: $got"
  exit 1
fi
echo "ok   bizloop of 1,000 items"
