#!/bin/bash
# End-to-end tests of kutil on real Keldra files made by kutil_fixture:
# the frame (commands, usage, options, quiet mode), -info, -size and -check
# on sound and damaged files, locks held by other processes, a message
# catalog, and every byte of a small file flipped and the file cut short.
# Usage: kutil_e2e.sh KUTIL KUTIL_FIXTURE MSGFILE
KUTIL=$1 FIX=$2 MSGFILE=$3
. "$(dirname "$0")/kutil_lib.sh"

# --- the frame -------------------------------------------------------------
run "no argument" 255 -- "$KUTIL"
[ "$(wc -l <err)" -eq 16 ] || fail "usage has $(wc -l <err) lines"
has "usage" err "kutil -info    [-kpxq] [files]"
has "usage" err "      -version"
for a in - info -w; do
  run "usage for '$a'" 255 -- "$KUTIL" "$a"
  [ "$(wc -l <err)" -eq 16 ] || fail "usage for '$a': $(wc -l <err) lines"
done
run "-version" 0 -- "$KUTIL" -version
[ "$(wc -l <out)" -eq 2 ] || fail "-version lines"
run "-info -q without files" 99 -- "$KUTIL" -info -q
run "-check -k without value" 255 -- "$KUTIL" -check -k
has "-check -k" err "Missing value for '-k' option"
run "-check -k 121" 255 -- "$KUTIL" -check -k 121 x
has "-check -k 121" err "'-k' value must be between 0 and 120"
run "-check unknown option" 255 -- "$KUTIL" -check -w x
run "-convert of an unknown file" 1 -- "$KUTIL" -convert -a x
has "-convert" err "x: Unknown file type or file not found"
run "-co is -convert" 1 -- "$KUTIL" -CO -a x
has "-co" err "x: Unknown file type or file not found"
# The confirmation is read from the terminal: yes goes on, no ends -convert.
for answer in y n; do
  (sleep 1; printf '%s\n' "$answer") | timeout 60 script -qec "$KUTIL -convert nothere" /dev/null >tty.out 2>&1
  has "-convert asks ($answer)" tty.out "Do you want to continue (y/n): "
  if [ "$answer" = y ]; then has "-convert yes" tty.out "nothere: Unknown file type or file not found"
  else hasnot "-convert no" tty.out "Unknown file type"; fi
done
run "-convert -q without files" 99 -- "$KUTIL" -convert -q
run "-convert unknown option" 255 -- "$KUTIL" -convert -k x

# --- fixtures --------------------------------------------------------------
make_file plain records=20
make_file var record=64,44,2 keys=1,0,8,0,3,1,4,8,6,20,2,40 storage=8,0,4,70,1 comment=notes records=30 delete=10 abandon=2
make_file comp1 storage=8,0,0,1,0 records=10
make_file nodel record=64,44,1 storage=8,0,0,70,0 records=25
make_file segs record=200,200,1 segment=8192 records=120 delete=5
make_file table record=32,32,2 keys=1,0,8,0,1,1,4,8 table=rot records=40
make_file enc storage=8,0,0,0,1 records=15 delete=3

# --- -info -----------------------------------------------------------------
for first in -INFO -ixyz; do
  run "$first" 0 -- "$KUTIL" "$first" plain
  has "$first" out "plain  [keldra version 5]"
  has "$first" out "# of records:                20"
done
run "-info var" 0 -- "$KUTIL" -info -xk var
has "deleted 10+2" out "# of deleted records:        12 (10+2)"
has "variable sizes" out "record size (min/max):       44/64 compressed (70%) encrypted"
has "comment" out "var  (notes)  [keldra version 5]"
has "key sizes" out "key size:                     8  12:03"
has "key table" out "  1    Y    4/8       6/20      2/40      "
has "-x" out "block size:"
has "-x" out "user count:                   0"
run "-info fixed" 0 -- "$KUTIL" -info plain comp1
has "fixed size" out "record size:                 64"$'\n'
has "factor 1" out "record size:                 64 compressed"$'\n'
hasnot "factor 1" out "compressed ("
run "-info enc" 0 -- "$KUTIL" -info enc
has "encrypted" out "record size:                 64 encrypted"
run "-info segs" 0 -- "$KUTIL" -info segs
for s in segs segs.d1 segs.d2 segs.i0; do has "segment $s" out "($s)"; done
has "total" out "total file size:"
has "segment size" out "segment size:              8192"
total=$(grep '^file size:' out | awk '{s += $3} END {print s}')
has "total sum" out "$(printf 'total file size:%15d' "$total")"
printf 'plain\nvar\n' >names
run "-info names from input" 0 names -- "$KUTIL" -info
has "names from input" out "var  (notes)"
run "-info -p" 0 names -- "$KUTIL" -info -p plain var
has "-p" out "Next file = var: "
run "-info -p quiet" 99 -- "$KUTIL" -info -pq plain var
run "-info not keldra" 0 -- "$KUTIL" -info /etc/hostname
has "not keldra" err "/etc/hostname"

# The counters follow the file's changes.
make_file few records=2
make_file many records=3000
make_file thinned records=3000 delete=2500
field() { grep "^$1" out | head -1 | sed 's/.*: *\([0-9]*\).*/\1/'; }
run "-info -x few" 0 -- "$KUTIL" -info -x few; nodes_few=$(field "# of nodes"); space_few=$(field "node space used")
run "-info -x many" 0 -- "$KUTIL" -info -x many; nodes_many=$(field "# of nodes"); space_many=$(field "node space used")
run "-info -x thinned" 0 -- "$KUTIL" -info -x thinned; space_thin=$(field "node space used")
[ "$nodes_many" -gt "$nodes_few" ] || fail "nodes $nodes_few -> $nodes_many"
[ "$space_many" -gt "$space_few" ] && [ "$space_thin" -lt "$space_many" ] || fail "node space $space_few $space_many $space_thin"
cp few inuse; cp few.i0 inuse.i0
( "$FIX" killed inuse; true ) >/dev/null 2>&1
run "-info user count" 0 -- "$KUTIL" -info inuse
has "user count" out "user count:                   1"

# An interrupt at the prompt of -p ends the run with 1.
mkfifo pin
"$KUTIL" -info -p plain var <pin >iout 2>ierr &
ipid=$!
exec 7>pin
for _ in $(seq 200); do grep -q "Next file" iout 2>/dev/null && break; sleep 0.05; done
kill -INT "$ipid"
wait "$ipid"
irc=$?
exec 7>&-
if [ "$irc" -eq 1 ] && grep -qF "*** Aborted ***" ierr; then echo "ok   interrupt"; else fail "interrupt: rc $irc"; fi

# --- -size -----------------------------------------------------------------
run "-size" 0 -- "$KUTIL" -size -n nodel var /etc/hostname
has "-size header" out "File                               size   # recs  # empty   % used"
grep -qE '^nodel +[0-9]+ +25 +0 +100%$' out || fail "-size 100 for no deleted records"
grep -qE '^var +[0-9]+ +20 +10 +66%$' out || fail "-size var line"
has "-size -n" out "/etc/hostname: not a Keldra file"
run "-size without -n" 0 -- "$KUTIL" -size /etc/hostname
hasnot "-size without -n" out "not a Keldra file"

# --- -check on sound files -------------------------------------------------
for f in plain var enc segs table comp1; do
  run "-check -x $f" 0 -- "$KUTIL" -check -x "$f"
  has "-check -x $f" err "reading all records raw...OK"
  has "-check -x $f" err "checking deleted records list...OK"
  [ "$(grep -c '\.\.\.' err)" -eq "$(grep -c '\.\.\.OK$' err)" ] || fail "-check -x $f: a part not OK"
  if [ "$f" = var ]; then has "-check -x every key" err "reading all records by key #1...OK"; fi
done
run "-check -k 5" 0 -- "$KUTIL" -check -k 5 table
has "-check -k 5" err "table: key 5 does not exist in this file, '-k' ignored"
run "-check -k 1 collating table" 0 -- "$KUTIL" -check -k 1 table
run "-check -kq cluster" 0 -- "$KUTIL" -check -kq 1 plain
run "-check text file" 0 -- "$KUTIL" -check -x /etc/hostname plain
hasnot "text file" err "hostname"
run "-check two files" 0 -- "$KUTIL" -check -x plain var
has "two files" err $'\nvar:'

# A user count left by a process killed while it had the file open.
cp plain counted; cp plain.i0 counted.i0
leave_user() { ( "$FIX" killed "$1"; true ) >/dev/null 2>&1; }
leave_user counted
run "-check user count" 2 -- "$KUTIL" -check counted
has "user count" err "counted: non-zero user count"
hasnot "user count" err "reading"
cp plain zero; cp plain.i0 zero.i0
run "-check -a user count 0" 0 -- "$KUTIL" -check -ax zero
hasnot "-a" err "reading"

# --- -check on damaged copies ----------------------------------------------
make_file noab record=64,44,1 storage=8,0,0,70,0 records=20 delete=4
damaged() { "$FIX" damage "$1" "$2" "$3" || { echo "FAIL damage $*"; failures=$((failures + 1)); }; }
damaged var d_live deleted-live
damaged noab d_ab abandoned-plus1
damaged plain d_long long-record
damaged var d_loop loop
while read -r f want; do
  run "-check -x $f" 3 -- "$KUTIL" -check -x "$f"
  has "-check -x $f" err "$want"
done <<'CASES'
d_live found non-deleted record
d_ab wrong number of abandoned records found
d_loop Chain of records is broken!
CASES
run "-check -x d_ab again" 3 -- "$KUTIL" -check -x d_ab
has "abandoned counts" err "1 expected, 0 found"
run "-check -x d_long" 3 -- "$KUTIL" -check -x d_long
has "bad header" err "d_long: found a bad record header"
cp segs cut; cp segs.d1 cut.d1; cp segs.i0 cut.i0; cp segs.d2 cut.d2; truncate -s 5000 cut.d1
run "-check -x cut segment" 3 -- "$KUTIL" -check -x cut

# --- locks -----------------------------------------------------------------
mkfifo hold_in
"$FIX" hold plain <hold_in >hold_out 2>&1 &
bg=$!
exec 9>hold_in
for _ in $(seq 100); do grep -q held hold_out 2>/dev/null && break; sleep 0.05; done
run "-check locked" 1 -- "$KUTIL" -check plain var
has "locked" err "plain:"
exec 9>&-
wait "$bg"
bg=

# --- a message catalog -----------------------------------------------------
# A catalog text takes its arguments as %1 to %6.
printf '1059 %%1: the user count is not zero\\n\n' >list
"$MSGFILE" list cat.msg
leave_user counted
run "catalog" 2 -- env A_MESSAGE="$work/cat.msg" "$KUTIL" -check counted
has "catalog" err "counted: the user count is not zero"
# A catalog text is never a printf format: %s, %n, %x and more %d than the
# message has arguments print as they stand; %1 and %2 are filled as far as
# the message has arguments (padded numbers keep their columns).
# Cases: number|status|stream|shown|command words
while IFS='|' read -r number status stream shown words; do
  printf '%s %%s%%n%%x [%%1] %%d %%d %%d %%2\\n\n' "$number" >list
  "$MSGFILE" list hostile.msg
  leave_user counted  # -check clears the count it reports
  # shellcheck disable=SC2086
  run "hostile catalog text $number" "$status" -- env A_MESSAGE="$work/hostile.msg" "$KUTIL" $words &&
    has "hostile catalog text $number" "$stream" "$shown"
done <<'CASES'
1059|2|err|%s%n%x [counted] %d %d %d %2|-check counted
939|0|out|%s%n%x [5.0] %d %d %d %2|-version
941|255|err|%s%n%x [-k] %d %d %d %2|-check -k
1056|0|err|%s%n%x [plain] %d %d %d 5|-check -k 5 plain
951|0|out|%s%n%x [      20] %d %d %d %2|-info plain
956|0|out|%s%n%x [       1] %d %d %d %2|-info plain
CASES

# --- the file cut every 64 bytes (the flipped bytes: kutil_test) ----------
make_file small record=24,16,1 storage=1,0,0,70,1 records=6 delete=2 abandon=1
size=$(stat -c %s small)
bad=0
for ((n = 0; n < size; n += 64)); do
  head -c "$n" small >fz; cp small.i0 fz.i0
  for cmd in -info "-check -x"; do
    timeout 20 "$KUTIL" $cmd fz >/dev/null 2>err
    rc=$?
    if [ "$rc" -gt 3 ] && [ "$rc" -ne 255 ]; then echo "FAIL cut $n: kutil $cmd rc $rc"; head -5 err; bad=1; break 2; fi
  done
done
if [ "$bad" -eq 0 ]; then echo "ok   cut copies"; else failures=$((failures + 1)); fi

kutil_finish
