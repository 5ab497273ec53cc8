#!/bin/bash
# End-to-end tests of the kutil commands that move records: -rebuild (raw,
# along a key, backwards after damage, -d, +e, the replace decision, the
# progress line, the interrupt question), spool volumes (several volumes,
# wrong volumes, restart), -unload and -load in every form with the
# rejected-record file, and -deleted; on real files made by kutil_fixture
# and by the library through -load.
# Usage: kutil_move_e2e.sh KUTIL KUTIL_FIXTURE
KUTIL=$1 FIX=$2
. "$(dirname "$0")/kutil_lib.sh"
copy_file() { cp "$1" "$2"; cp "$1.i0" "$2.i0"; }
# The records of a file in the order of its primary key, as text.
records() { "$KUTIL" -unload -t "$1" "$2" >/dev/null 2>&1 || echo "FAIL unload $1"; }

LAYOUT="record=64,44,2 keys=1,0,8,0,1,1,4,8 storage=8,0,0,70,0"
make_file base $LAYOUT records=300 delete=3 abandon=2
records base base.txt
[ "$(wc -l <base.txt)" -eq 297 ] || fail "base has $(wc -l <base.txt) records"

# --- -rebuild raw ----------------------------------------------------------
for damage in missing garbled; do
  copy_file base r
  if [ $damage = missing ]; then rm r.i0; else head -c 20000 /dev/urandom >r.i0; fi
  run "-rebuild -aa index $damage" 0 -- "$KUTIL" -rebuild -aa r
  has "rebuild $damage" err "297 records recovered, 3 deleted records removed"
  has "rebuild $damage" err "Renaming temporary file..."
  run "-check -x after rebuild ($damage)" 0 -- "$KUTIL" -check -x r
  records r r.txt
  same "records after rebuild ($damage)" base.txt r.txt
  ls KTMP* >/dev/null 2>&1 && fail "temporary files left: $(ls KTMP*)"
done
copy_file base r
run "-rebuild -aa deleted removed" 0 -- "$KUTIL" -rebuild -aa r
has "deleted removed" err "297 records recovered, 3 deleted records removed"
has "input line" err "Input = r, Output = ./KTMP"
has "input line" err ", 297 records"
run "-rebuild -aa again" 0 -- "$KUTIL" -rebuild -aa r
has "none left" err "297 records recovered, 0 deleted records removed"
run "-info after rebuild" 0 -- "$KUTIL" -info r
has "no deleted left" out "# of deleted records:         0"

# A data segment that cannot be opened abandons the file, which stays.
make_file segs record=200,200,1 segment=8192 records=120 delete=5
records segs segs.txt
mv segs.d2 segs.d2.away
run "missing data segment" 255 -- "$KUTIL" -rebuild -aa segs
ls KTMP* >/dev/null 2>&1 && fail "missing data segment: temporary files left"
mv segs.d2.away segs.d2
records segs segs2.txt
same "missing data segment: original kept" segs.txt segs2.txt
run "segments rebuilt" 0 -- "$KUTIL" -rebuild -aa segs
has "segments" err "115 records recovered, 5 deleted records removed"
[ -f segs.d1 ] && fail "old data segments left"
records segs segs2.txt
same "segments rebuilt" segs.txt segs2.txt

# Along a key, and backwards after a damaged record.
copy_file base r
run "-rebuild -k 0" 0 -- "$KUTIL" -rebuild -aa -k 0 r
has "-k 0" err "297 records recovered, 0 broken records skipped"
records r r.txt
same "-k 0 records" base.txt r.txt
run "-rebuild -k 1" 0 -- "$KUTIL" -rebuild -aa -k 1 r
records r r.txt
same "-k 1 records" base.txt r.txt
"$FIX" damage base dmg flip=5000 || fail "damage"
records base before.txt
run "-rebuild -k 0 damaged" 2 -- "$KUTIL" -rebuild -aa -k 0 dmg
has "damaged keyed" err "Trying to read from end..."
has "damaged keyed" err "296 records recovered"
has "damaged keyed" err "Warning: 1 records lost!"
records dmg dmg.txt
[ "$(comm -23 base.txt dmg.txt | wc -l)" -eq 1 ] && [ "$(comm -13 base.txt dmg.txt | wc -l)" -eq 0 ] ||
  fail "damaged keyed: not every good record kept"
run "-check -x after keyed rebuild" 0 -- "$KUTIL" -check -x dmg

# The replace decision: 0 asks, 1 asks after losses, 2 never asks.
"$FIX" damage base dmg flip=5000
printf 'n\n' >no
run "one a asks after losses" 2 no -- "$KUTIL" -rebuild -a -k 0 dmg
has "one a" err "Replace original file with new one? "
ls KTMP* >/dev/null 2>&1 || fail "answer no: the new file must stay"
rm -f KTMP*
copy_file base r
run "one a without losses" 0 -- "$KUTIL" -rebuild -a r
hasnot "one a clean" err "Replace original"
run "no a asks" 0 no -- "$KUTIL" -rebuild r
has "no a" err "Replace original file with new one? "
rm -f KTMP*
printf 'y\n' >yes
run "no a answered yes" 0 yes -- "$KUTIL" -rebuild r
records r r.txt
same "answered yes" base.txt r.txt
run "quiet asks: 99" 99 -- "$KUTIL" -rebuild -q r
rm -f KTMP*

# -d DIR and DIR/: the original stays, the rebuilt file is DIR/name.
for d in dir1 dir2/; do
  mkdir -p "$d"
  copy_file base r
  cp r r.before
  run "-d $d" 0 -- "$KUTIL" -rebuild -d "$d" r
  hasnot "-d $d" err "Replace original"
  records "${d%/}/r" d.txt
  same "-d $d records" base.txt d.txt
  records r r.txt
  same "-d $d original kept" base.txt r.txt
  [ -f "${d%/}/r.i0" ] || fail "-d $d: no index segment in the directory"
  ls "${d%/}"/KTMP* >/dev/null 2>&1 && fail "-d $d: temporary name left"
done
run "-d missing directory" 1 -- "$KUTIL" -rebuild -d nosuchdir r
has "-d missing" err "Cannot access directory 'nosuchdir'"
run "-t name" 0 -- "$KUTIL" -rebuild -aa -t newname r
[ -f newname ] && fail "-t: the temporary name stayed"
records r r.txt
same "-t records" base.txt r.txt

# Encryption only with +e.
make_file enc $LAYOUT storage=8,0,0,70,1 records=40
run "+e" 0 -- "$KUTIL" -rebuild -aa +e r
run "+e info" 0 -- "$KUTIL" -info r
has "+e" out "encrypted"
run "-check -x encrypted" 0 -- "$KUTIL" -check -x r
for f in r enc; do
  run "without +e ($f)" 0 -- "$KUTIL" -rebuild -aa "$f"
  run "without +e info ($f)" 0 -- "$KUTIL" -info "$f"
  hasnot "without +e ($f)" out "encrypted"
done
records r r.txt
same "+e and back" base.txt r.txt
run "-b -f -c" 0 -- "$KUTIL" -rebuild -aa -b 4 -f 0 r
run "-b info" 0 -- "$KUTIL" -info -x r
has "-f 0" out "record size (min/max):       44/64"$'\n'
while IFS='|' read -r opts want; do
  run "-rebuild $opts" 0 -- "$KUTIL" -rebuild -aa $opts r
  run "-info after $opts" 0 -- "$KUTIL" -info r
  has "compression $opts" out "record size (min/max):       44/64$want"$'\n'
done <<'CASES'
+c| compressed
-c|
-f 50 +c| compressed (50%)
-f 0 -c +c|
CASES
records r r.txt
same "after the compression options" base.txt r.txt

# Options and checks.
while IFS='|' read -r rc text args; do
  run "rebuild $args" "$rc" -- "$KUTIL" -rebuild $args
  has "rebuild $args" err "$text"
done <<'CASES'
255|Options -d and -s may not be used together|-d . -s sp r
255|Rebuild option -r requires option -s|-r r
255|Option -s must be followed by the name of a spool file|-s base r
255|r: key number 7 does not exist|-aa -k 7 r
255|'-k' value must be between 0 and 119|-k 120 r
255|'-b' value must be between 1 and 16|-b 17 r
255|'-m' value must be between 8 and 999999999|-m 7 -s sp r
CASES

# The progress line: --slow and in bulk mode through the key building.
run "--slow progress" 0 -- "$KUTIL" -rebuild -aa --SLOW r
has "--slow" err "....10%....20%....30%....40%....50%....60%....70%....80%....90%....100%"$'\n'
run "bulk progress" 0 -- "$KUTIL" -rebuild -aa r
# The loop covers a third of a two-key file; the library's callback the rest.
has "bulk" err "....10%....20%....30%....40%....50%....60%....70%....80%....90%....100%"$'\n'
make_file one record=64,64,1 records=30
run "one key progress" 0 -- "$KUTIL" -rebuild -aa one
has "one key" err "....10%....20%....30%....40%....50%"

# --- -unload / -load round trips -------------------------------------------
mkload() { make_file "$1" $LAYOUT records=0; }
for form in "" "-t" "-v" "-b -v" "-bv"; do
  run "-unload $form" 0 -- "$KUTIL" -unload $form base u.seq
  has "-unload $form" out "Record size = 64"
  has "-unload $form" out "Unloading base..."
  mkload l
  run "-load $form" 0 -- "$KUTIL" -load $form u.seq l
  has "-load $form" out "297 records loaded"
  has "-load $form" out "Loading l..."
  records l l.txt
  if [ -z "$form" ]; then
    # The fixed form pads the records with zero bytes to the maximum.
    [ "$(wc -l <l.txt)" -eq 297 ] || fail "fixed form: $(wc -l <l.txt) records"
  else
    same "round trip $form" base.txt l.txt
  fi
done
# The length forms byte by byte: a 64-byte record, native 4, big 2.
make_file tiny record=64,64,1 records=1
run "-unload -v" 0 -- "$KUTIL" -unload -v tiny v.seq
[ "$(od -An -tx1 -N4 v.seq | tr -d ' ')" = 40000000 ] || fail "-v length: $(od -An -tx1 -N4 v.seq)"
[ "$(stat -c %s v.seq)" -eq 68 ] || fail "-v size"
run "-unload -b -v" 0 -- "$KUTIL" -unload -b -v tiny bv.seq
[ "$(od -An -tx1 -N2 bv.seq | tr -d ' ')" = 0040 ] || fail "-b -v length: $(od -An -tx1 -N2 bv.seq)"
[ "$(stat -c %s bv.seq)" -eq 66 ] || fail "-b -v size"
run "-unload fixed" 0 -- "$KUTIL" -unload tiny f.seq
[ "$(stat -c %s f.seq)" -eq 64 ] || fail "fixed size"
# The sequential buffer's size does not change the files.
for size in 5000 0 1 3000000000; do
  A_SEQ_DEFAULT_BLOCK_SIZE=$size run "buffer $size unload" 0 -- "$KUTIL" -unload -b -v base s.seq
  run "-unload -b -v" 0 -- "$KUTIL" -unload -b -v base ref.seq
  same "buffer $size" ref.seq s.seq
  mkload l
  A_SEQ_DEFAULT_BLOCK_SIZE=$size run "buffer $size load" 0 -- "$KUTIL" -load -t base.txt l
  records l l.txt
  same "buffer $size load" base.txt l.txt
done

# Duplicates: the rejected-record file, its count, and its reload with b v.
head -50 base.txt >dup.txt
mkload l
run "-load into a file" 0 -- "$KUTIL" -load -t dup.txt l
cp dup.txt dup.dat
run "-load duplicates" 0 -- "$KUTIL" -load -t dup.dat l
has "duplicates" out "0 records loaded"
has "duplicates" out "50 records with duplicate keys rejected"
has "duplicates" out 'rejected records stored in "dup.rej"'
[ "$(od -An -tx1 -N2 dup.rej | tr -d ' ')" = "$(printf '%04x' "$(head -1 dup.txt | tr -d '\n' | wc -c)")" ] ||
  fail "rejected-record length prefix"
mkload l2
run "-load -b -v of the rejected records" 0 -- "$KUTIL" -load -b -v dup.rej l2
has "reload rej" out "50 records loaded"
records l2 l2.txt
same "reloaded rejects" dup.txt l2.txt
mkload l
run "-load -s" 0 -- "$KUTIL" -load -t dup.txt l
rm -f dup.rej
run "-load -s duplicates" 0 -- "$KUTIL" -load -ts dup.dat l
[ -f dup.rej ] && fail "-s stored the rejected records"
has "-s count" out "50 records with duplicate keys rejected"
# In the library's non-bulk modes the duplicates come back from k5_write.
mkload l
run "-load -l" 0 -- "$KUTIL" -load -t -l dup.txt l
run "-load -l duplicates" 0 -- "$KUTIL" -load -tl dup.dat l
has "-l dups" out "50 records with duplicate keys rejected"
# r replaces a record whose key exists.
printf '00000003REPLACED-RECORD-BODY-OF-THE-THIRD-ONE-WITH-44-BYTES-OK\n' >rep.txt
mkload l
run "-load base" 0 -- "$KUTIL" -load -t base.txt l
run "-load -r" 0 -- "$KUTIL" -load -tr rep.txt l
has "-r" out "1 records loaded"
records l l.txt
grep -q '^00000003REPLACED' l.txt || fail "-r did not replace"
[ "$(wc -l <l.txt)" -eq 297 ] || fail "-r added a record"
# n empties the destination first.
run "-load -n" 0 -- "$KUTIL" -load -tn rep.txt l
records l l.txt
[ "$(wc -l <l.txt)" -eq 1 ] || fail "-n: $(wc -l <l.txt) records"
# d skips zeroed slots of a fixed-length file.
run "-unload fixed for d" 0 -- "$KUTIL" -unload tiny t1.seq
{ head -c 64 /dev/zero; cat t1.seq; head -c 64 /dev/zero; } >slots.seq
make_file l record=64,64,1 records=0
run "-load -d" 0 -- "$KUTIL" -load -d slots.seq l
has "-d" out "1 records loaded"
# A last line without a newline and a partial binary record: warned, 2.
printf '00000001AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n00000002BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB' >nonl.txt
mkload l
run "no final newline" 2 -- "$KUTIL" -load -t nonl.txt l
has "no final newline" out "1 records loaded"
has "no final newline" err "record 2"
head -c 100 ref.seq >part.seq
mkload l
run "partial binary record" 2 -- "$KUTIL" -load -b -v part.seq l
has "partial" err "record 2"
# A length above the maximum record size stops the load there.
{ head -c 66 bv.seq; printf '\001\000'; head -c 256 /dev/zero; } >long.seq
make_file l record=64,64,1 records=0
run "length above the maximum" 255 -- "$KUTIL" -load -b -v long.seq l
has "long length" err "record 2 has length 256"
records l l.txt
[ "$(wc -l <l.txt)" -eq 1 ] || fail "long length: the record before it not loaded"
# A long text line is cut with 726.
{ printf '00000001'; head -c 100 /dev/zero | tr '\0' x; printf '\n'; } >longline.txt
mkload l
run "long line" 0 -- "$KUTIL" -load -t longline.txt l
has "long line" err "Record #1 is being truncated"
# Refusals and usage errors.
run "unload missing source" 255 -- "$KUTIL" -unload nosuch x.seq
make_file enc2 $LAYOUT storage=8,0,0,70,1 records=5
run "unload encrypted" 255 -- "$KUTIL" -unload enc2 x.seq
has "encrypted" err "enc2 encrypted, unload not allowed"
"$FIX" damage base dlong long-record
run "unload damaged" 255 -- "$KUTIL" -unload -t dlong x.seq
run "unload same name" 255 -- "$KUTIL" -unload base base
has "same name" err "base: input and output file names are the same"
run "load same name" 255 -- "$KUTIL" -load -t base.txt ./base.txt
has "load same name" err "input and output file names are the same"
run "load from a Keldra file" 255 -- "$KUTIL" -load base l
has "keldra source" err "Error: input file is Keldra format"
run "load missing source" 255 -- "$KUTIL" -load -t nosuch l
for args in "-unload -tb a b" "-unload a" "-unload a b c" "-load -tb a b" "-load -db a b" "-load -td a b" \
  "-load -dv a b" "-load -dx a b" "-load -rs a b" "-deleted -tb a b" "-deleted a" "-deleted -t"; do
  run "usage $args" 255 -- "$KUTIL" $args
  has "usage $args" err "kutil -info"
done

# --- -deleted --------------------------------------------------------------
run "-deleted -t" 0 -- "$KUTIL" -deleted -t base del.txt
has "-deleted" err "5 deleted records recovered"
has "-deleted" out "Recovering deleted records from base..."
[ "$(wc -l <del.txt)" -eq 5 ] || fail "-deleted: $(wc -l <del.txt) lines"
grep -q '^00000000' del.txt && grep -q '^00000004' del.txt || fail "-deleted: not the deleted records"
run "-deleted -b -v" 0 -- "$KUTIL" -deleted -b -v base del.seq
mkload l
run "reload deleted" 0 -- "$KUTIL" -load -b -v del.seq l
has "reload deleted" out "5 records loaded"
run "-deleted encrypted" 255 -- "$KUTIL" -deleted -t enc2 x
has "-deleted encrypted" err "enc2 encrypted, recovery of deleted records not allowed"
"$FIX" damage base dloop loop
run "-deleted loop" 255 -- "$KUTIL" -deleted -t dloop x
has "-deleted loop" err "found non-deleted record"
"$FIX" damage base dlive deleted-live
run "-deleted live" 255 -- "$KUTIL" -deleted -t dlive x
has "-deleted live" err "found non-deleted record"

# --- spool volumes ---------------------------------------------------------
copy_file base r
run "-s single volume" 0 -- "$KUTIL" -rebuild -a -s sp r
has "single volume" err "297 records spooled"
has "single volume" err "297 records recovered"
records r r.txt
same "single volume" base.txt r.txt
[ "$(head -c 4 sp)" = KSPL ] || fail "spool tag"
[ "$(od -An -tx1 -j4 -N2 sp | tr -d ' ')" = 0001 ] || fail "volume number"
[ $(( $(stat -c %s sp) % 8192 )) -eq 0 ] || fail "spool blocks"
run "-r -s restart" 0 -- "$KUTIL" -rebuild -a -r -s sp r
has "restart" err "Restarting rebuild of r"
has "restart" err "Warning: proceeding will overwrite file"
records r r.txt
same "restart" base.txt r.txt
run "no a: mount question" 0 yes -- "$KUTIL" -rebuild -r -s sp r
has "mount" err "Please insure that volume 1 of the spool file is mounted"

# Several volumes of 16 KB, answered by an operator who moves the media.
make_file other $LAYOUT records=5
copy_file other o2
"$KUTIL" -rebuild -a -s spother o2 >/dev/null 2>&1 || fail "other spool"
# The spool identifier is the time in seconds: the next run's differs.
sleep 1.1
make_file sv $LAYOUT records=200
records sv sv.txt
copy_file sv r
rm -f sp
mkfifo answers
# await TEXT N: waits until err holds TEXT N times.
await() {
  for _ in $(seq 400); do
    [ "$(grep -cF -- "$1" err 2>/dev/null)" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "waited for '$1' ($2)"
  # Nobody will answer the waiting process: it must not hang the test.
  [ -n "$bg" ] && kill -KILL "$bg" 2>/dev/null
  return 1
}
"$KUTIL" -rebuild -m 16 -s sp r <answers >out 2>err &
bg=$!
exec 7>answers
await "mount next volume" 1 && echo y >&7
await "You used that volume already!" 1 && { mv sp vol1; echo y >&7; }
await "Type 'Y' when ready" 1 && echo y >&7
await "That's volume 2, please mount volume 1" 1 && { mv sp vol2; mv vol1 sp; echo y >&7; }
await "mount volume 2" 1 && { mv sp vol1; cp spother sp; echo y >&7; }
await "That volume is for a different file!" 1 && { cp vol2 sp; echo y >&7; }
wait "$bg"
rc=$?
bg=
exec 7>&-
[ "$rc" -eq 0 ] && echo "ok   spool volumes" || fail "spool volumes: rc $rc"
has "volumes" err "End of media on spool file #1, mount next volume"
has "volumes" err "200 records recovered"
records r r.txt
same "spool volumes" sv.txt r.txt
[ "$(stat -c %s vol1)" -eq 16384 ] || fail "volume size $(stat -c %s vol1)"
printf 'y\nn\n' >yn
copy_file base r
rm -f sp
run "refusing a volume" 255 yn -- "$KUTIL" -rebuild -m 16 -s sp r
has "refused" err "You used that volume already!"
has "refused" err "*** Aborted ***"
records r r.txt
same "refused: original kept" base.txt r.txt

# --- interrupts ------------------------------------------------------------
make_file e200 $LAYOUT records=0
awk 'BEGIN { for (i = 0; i < 200000; i++) printf "%08d%08dABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghij\n", i, i % 977 }' >gen.txt
"$KUTIL" -load -t gen.txt e200 >/dev/null 2>&1 || fail "load 200000"
for answer in n y; do
  copy_file e200 big
  rm -f answers; mkfifo answers
  "$KUTIL" -rebuild -aa -l big <answers >out 2>err &
  bg=$!
  exec 7>answers
  await "Rebuilding..." 1 && kill -INT "$bg"
  if await "Do you want to terminate? " 1; then
    "$FIX" hold big </dev/null >hold_out 2>&1
    grep -q "(11" hold_out || fail "held while asking: $(cat hold_out)"
    echo "$answer" >&7
  fi
  wait "$bg"
  rc=$?
  bg=
  exec 7>&-
  has "interrupt $answer" err "Input records = "
  if [ "$answer" = n ]; then
    [ "$rc" -eq 0 ] || fail "interrupt n: rc $rc"
    has "interrupt n" err "200000 records recovered"
  else
    [ "$rc" -eq 2 ] || fail "interrupt y: rc $rc"
    has "interrupt y" err "Rebuild terminated"
  fi
  echo "ok   interrupt $answer"
done

# --- progress under a terminal ---------------------------------------------
script -qec "$KUTIL -unload -b -v e200 e.seq" /dev/null >tty.out 2>&1 </dev/null || fail "script"
grep -qF "....10%....20%" tty.out && grep -qF "90%....100%" tty.out || fail "terminal progress: $(tail -c 300 tty.out)"
run "progress not on a pipe" 0 -- "$KUTIL" -unload -b -v e200 e2.seq
[ -s err ] && fail "progress on a pipe: $(head -c 200 err)"
same "same unload under a terminal" e.seq e2.seq
script -qec "$KUTIL -unload -q -b -v e200 e3.seq" /dev/null >tty.out 2>&1 </dev/null
grep -qF "%" tty.out && fail "q: progress printed"

kutil_finish
