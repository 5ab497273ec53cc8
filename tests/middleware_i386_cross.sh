#!/bin/sh
# The middleware's catalogs and data files cross the word width: a home
# whose catalog one build's xfdcat made, and whose table and rows that
# build's ZELTRAsql wrote through its ZLR4 and ODS4, lists the same through
# the other build's ZELTRAsql, both ways (the i386 build against the x86-64
# one, which make test builds first; without it the test is skipped).
# usage: middleware_i386_cross.sh HOST_BUILD I386_BUILD FIXTURES
set -u
host=$1
i386=$2
fixtures=$3
for b in "$host" "$i386"; do
  for f in middleware/xfdcat middleware/ZELTRAsql runtime/ZLR4.so runtime/ODS4.so middleware/lib/sql.msg; do
    [ -e "$b/$f" ] || { echo "skip: no $b/$f (the x86-64 build comes first)"; exit 77; }
  done
done
work=$(mktemp -d /tmp/qm_cross_XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
fail=0

# make_home BUILD HOME: the system catalog and the CUSTOMER table's entry.
make_home() {
  mkdir -p "$2/data" &&
    (cd "$2" && OSTRIVA_HOME="$1/middleware" "$1/middleware/xfdcat" -z -c -d cat >/dev/null &&
      OSTRIVA_HOME="$1/middleware" "$1/middleware/xfdcat" -z -d cat -x "$fixtures" -a customer >/dev/null) &&
    printf 'file_prefix :%s/data\ndictsource %s/cat\n' "$2" "$2" >"$2/custds"
}

# zsql BUILD HOME INPUT: ZELTRAsql of BUILD over HOME.
zsql() {
  (cd "$2" && OSTRIVA_HOME="$2" OSTRIVA_MSG_FILE="$1/middleware/lib/sql.msg" \
    LD_LIBRARY_PATH="$1/runtime" "$1/middleware/ZELTRAsql" /z <"$3" 2>&1)
}

connect="/c OSTRIVA:bob/x/KELDRA:custds"
# Written by the writer: a table of the integer widths, a decimal and text,
# with values whose bytes show their order.
cat >"$work/write.in" <<EOF
$connect
CREATE TABLE WIDTHS (K INT, S SMALLINT, D DECIMAL(11,2), T CHAR(12));
insert into WIDTHS values (1, 1, 0.01, 'one');
insert into WIDTHS values (-2, -258, -12345678.90, 'minus two');
insert into WIDTHS values (16909060, 32767, 999999999.99, 'bytes');
/q
EOF
# Read by both: the rows, a keyed read, and what the catalog says of both tables.
cat >"$work/read.in" <<EOF
$connect
select K, S, D, T from WIDTHS;
select T from WIDTHS where K = 16909060;
select T_NAME, COLUMNS, RLENGTH from OSTRIVA_TABLES where T_NAME = 'WIDTHS' or T_NAME = 'CUSTOMER';
select C_TABLE, C_NAME, C_POSITION, C_TYPE, C_LENGTH, C_PRECISION from OSTRIVA_COLUMNS where C_TABLE = 'WIDTHS' or C_TABLE = 'CUSTOMER';
/q
EOF

for writer in "$i386" "$host"; do
  home="$work/home$([ "$writer" = "$i386" ] && echo 32 || echo 64)"
  make_home "$writer" "$home" || { echo "FAIL: xfdcat of $writer"; fail=1; continue; }
  zsql "$writer" "$home" "$work/write.in" >"$home.write" 2>&1
  if grep -q "ERROR" "$home.write"; then
    echo "FAIL: the writes of $writer:"; cat "$home.write"; fail=1; continue
  fi
  zsql "$i386" "$home" "$work/read.in" >"$home.read32"
  zsql "$host" "$home" "$work/read.in" >"$home.read64"
  if ! cmp -s "$home.read32" "$home.read64"; then
    echo "FAIL: written by $writer, the two builds read differently:"
    diff "$home.read32" "$home.read64"; fail=1
  fi
  for want in "minus two" "-12345678.90 " "16909060" "32767" "bytes" "WIDTHS" "CUSTOMER"; do
    grep -q -- "$want" "$home.read64" || { echo "FAIL: written by $writer, no '$want':"; cat "$home.read64"; fail=1; }
  done
  if grep -q "ERROR" "$home.read64"; then
    echo "FAIL: written by $writer:"; cat "$home.read64"; fail=1
  fi
done
[ $fail -eq 0 ] && echo "middleware_i386_cross: passed"
exit $fail
