#!/bin/sh
# The line-sequential and relative benchmark cut short to 1,000 lines and
# 200 relative records must print what the same COBOL program prints for
# those counts, and leave both files.
# usage: seqbench_e2e.sh COBEXEC OBJASM SEQBENCH_CAS
set -u
cobexec=$1 objasm=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb
sed 's/^NL:     .value x"001000000F"/NL:     .value x"000001000F"/
     s/^NR:     .value x"000200000F"/NR:     .value x"000000200F"/' "$source" >"$work/small.cas"
[ "$(grep -c 'x"000001000F"\|x"000000200F"' "$work/small.cas")" -eq 2 ] || { echo "FAIL the counts were not found"; exit 1; }
"$objasm" "$work/small.cas" -o "$work/SEQBENCH.zak" || exit 1
got=$(cd "$work" && "$cobexec" SEQBENCH 2>&1)
want='SEQBENCH L 000001000 SUML     4,848,885.09 W 000000200 K 000000200 SUMK       845,893.41 BAD 000000000'
if [ "$got" != "$want" ]; then
  echo "FAIL seqbench of 1,000 lines and 200 records: $got"
  exit 1
fi
[ -f "$work/seqbench.txt" ] && [ -f "$work/seqbench.rel" ] || { echo "FAIL the files are missing"; exit 1; }
[ "$(wc -l <"$work/seqbench.txt")" -eq 1000 ] || { echo "FAIL seqbench.txt has $(wc -l <"$work/seqbench.txt") lines"; exit 1; }
echo "ok   seqbench of 1,000 lines and 200 records"
