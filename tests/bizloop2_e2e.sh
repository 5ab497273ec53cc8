#!/bin/sh
# The benchmark's second loop, cut to 10,007 items (enough for every
# quantity to pass 9,000 and start again, so that every branch runs), must
# print what bench/bizloop2.cob prints for 10,007 items when compiled by the
# timing peer.
# usage: bizloop2_e2e.sh COBEXEC OBJASM BIZLOOP2_CAS
set -u
# The terminal descriptions of the tree unless the caller names others.
: "${A_TERMCAP:=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap}"
export A_TERMCAP
cobexec=$1 objasm=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb
sed 's/^N:      .value x"002000000F"/N:      .value x"000010007F"/' "$source" >"$work/small.cas"
grep -q 'x"000010007F"' "$work/small.cas" || { echo "FAIL the loop count was not found"; exit 1; }
"$objasm" "$work/small.cas" -o "$work/BIZLOOP2.zak" || exit 1
got=$(cd "$work" && "$cobexec" BIZLOOP2 2>&1)
want='SUM 0000117860889 HITS 000017603 A 000020015 X 000032021'
if [ "$got" != "$want" ]; then
  echo "FAIL bizloop2 of 10,007 items: $got"
  exit 1
fi
echo "ok   bizloop2 of 10,007 items"
