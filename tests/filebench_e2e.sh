#!/bin/sh
# The file benchmark cut short to 2,000 records must print what the same
# COBOL program prints for 2,000 records, and leave its indexed file.
# usage: filebench_e2e.sh COBEXEC OBJASM FILEBENCH_CAS
set -u
cobexec=$1 objasm=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=dumb
sed 's/^N:      .value x"000200000F"/N:      .value x"000002000F"/' "$source" >"$work/small.cas"
grep -q 'x"000002000F"' "$work/small.cas" || { echo "FAIL the record count was not found"; exit 1; }
"$objasm" "$work/small.cas" -o "$work/FILEBENCH.zak" || exit 1
got=$(cd "$work" && "$cobexec" FILEBENCH 2>&1)
want='FILEBENCH W 000002000 R 000002000 S 000002000 SUMR     9,855,636.28 SUMS     9,855,636.28 BAD 000000000'
if [ "$got" != "$want" ]; then
  echo "FAIL filebench of 2,000 records: $got"
  exit 1
fi
[ -f "$work/filebench.dat" ] || { echo "FAIL no filebench.dat"; exit 1; }
echo "ok   filebench of 2,000 records"
