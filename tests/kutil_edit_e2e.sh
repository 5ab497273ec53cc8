#!/bin/bash
# End-to-end tests of kutil's -extract, -gen (dialogs on standard input,
# session files replayed as file lists, translation tables), the header
# edits -augment, -note, -zero, -fixvers, and -tree, on files made by
# kutil_fixture.
# Usage: kutil_edit_e2e.sh KUTIL KUTIL_FIXTURE
KUTIL=$1 FIX=$2
. "$(dirname "$0")/kutil_lib.sh"

lines() { [ "$(wc -l <"$2")" -eq "$3" ] || fail "$1: $(wc -l <"$2") lines in $2 (want $3)"; }
# hold_file FILE: another process holds FILE exclusively until release.
hold_file() {
  rm -f hold_in hold_out
  mkfifo hold_in
  "$FIX" hold "$1" <hold_in >hold_out 2>&1 &
  bg=$!
  exec 9>hold_in
  for _ in $(seq 200); do grep -q held hold_out 2>/dev/null && break; sleep 0.05; done
}
release() { exec 9>&-; wait "$bg"; bg=; }
# The sizes and keys -info -x -k reports, the file's own name left out.
layout() { "$KUTIL" -info -x -k "$1" 2>&1 | sed "s|$1||g"; }

# --- -extract ----------------------------------------------------------------
make_file one records=5
make_file two record=64,64,2 keys=1,0,8,0,1,1,4,8 records=10
make_file w50 wide=1 keys=1,0,10,0 records=50
make_file enc storage=8,0,0,0,1 records=5

printf '\n2\n' >in
run "one key asks no key" 0 in -- "$KUTIL" -extract one
hasnot "one key" err "read on which key"
has "one key" err "key value: "
has "one key" err "# of records: "
lines "one key" out 2
has "header lines" err "one  "
has "header lines" err "# of records      =          5"
has "header lines" err "record size       =         64"
has "header lines" err "# of keys         =          1"

run "-q -n 3" 0 -- "$KUTIL" -extract -q -n 3 two
lines "-q -n 3" out 3
[ "$(stat -c %s out)" -eq 195 ] || fail "-q -n 3: $(stat -c %s out) bytes (want 3 x 65)"
[ "$(head -c 8 out)" = 00000000 ] || fail "-q -n 3: first record $(head -c 8 out)"
hasnot "-q asks nothing" err "key value"

run "past the end" 255 -- "$KUTIL" -extract -q -v K000000048 -n 3 w50
lines "past the end" out 2
[ "$(cut -c1-10 out | tr '\n' ' ')" = "K000000048 K000000049 " ] || fail "past the end: $(cut -c1-10 out)"
has "past the end" err "w50: record not found (8)"
run "past the end with x" 0 -- "$KUTIL" -extract -qx -v K000000048 -n 3 w50
lines "with x" out 2
# Without a count, x stops at the end of the file instead of reading on.
run "x without a count" 0 -- "$KUTIL" -extract -qx -v K000000045 w50
lines "x without a count" out 5
[ "$(grep -c 'record not found' err)" -eq 1 ] || fail "x without a count: the end reported $(grep -c 'record not found' err) times"
run "leading quote dropped" 0 -- "$KUTIL" -extract -q -v '"K000000049' -n 1 w50
[ "$(cut -c1-10 out)" = K000000049 ] || fail "quote: $(cut -c1-10 out)"
run "a value past every key" 255 -- "$KUTIL" -extract -q -v L w50
has "no start" err "w50: record not found (8)"

run "encrypted" 255 -- "$KUTIL" -extract -q enc
has "encrypted" err "enc encrypted, extract not allowed"
[ -s out ] && fail "encrypted: records printed"

# The key question: a key that does not exist is asked again.
printf '7\n1\n\n2\n' >in
run "key question" 0 in -- "$KUTIL" -extract two
has "key question" err "read on which key: "
[ "$(grep -c 'That key does not exist' err)" -eq 1 ] || fail "key question: 1010 not once"
lines "key question" out 2
printf '9\n' >in
run "input ends at the key question" 255 in -- "$KUTIL" -extract two
has "input ends" err "EOF found on standard input"
run "-k above the count is key 0" 0 -- "$KUTIL" -extract -k 5 -n 1 -v 00000003 two
[ "$(head -c 8 out)" = 00000003 ] || fail "-k 5: $(head -c 8 out)"
run "-k at the count" 255 -- "$KUTIL" -extract -q -k 2 two
has "-k 2" err "Error reading primary key info"
run "-k 120" 255 -- "$KUTIL" -extract -k 120 two
has "-k 120" err "'-k' value must be between 0 and 119"
run "-n 0" 255 -- "$KUTIL" -extract -n 0 two
run "-n at its largest" 0 -- "$KUTIL" -extract -qx -n 2147483647 one
lines "-n largest" out 5
run "two files" 255 -- "$KUTIL" -extract one two
run "no file" 255 -- "$KUTIL" -extract -q
run "missing file" 255 -- "$KUTIL" -extract -q nosuch
has "missing file" err "nosuch:"

# --- -gen: the dialog --------------------------------------------------------
printf 'A&a\na-c  | the rest in code order\n' >order.txt
cat >in <<DIALOG
y
sess
g1
20

0
0

64

2
3

2
0
3
4
5
10
1
y
6
20
$work/order.txt
first file
y
g2
16
2
3
50
n
100
50
1
1
n
8
0


n
DIALOG
run "dialog" 0 in -- "$KUTIL" -gen
[ -f g1 ] && [ -f g2 ] || fail "dialog: files not made"
lines "session" sess 2
has "session v5" sess "g1,1,1,0,0,0;64,64,2;3,0,2,0,3,4,5,10,1,1,6,20;$work/order.txt;first file"
has "session v5" sess "g2,16,2,3,50,0;100,50,1;1,0,8,0;;"
has "dialog prompts" out "Enter the minimum record size [64]: "
has "dialog prompts" out "Enter number of segments (1-16): "
"$FIX" weights g1 'Aabcd' >weights
has "table" weights "A=0"
has "table" weights "a=0"
has "table" weights "b=1"
has "table" weights "c=2"
"$FIX" weights g2 'a' >weights
has "no table" weights "none"
run "-info g1" 0 -- "$KUTIL" -info g1
has "-info g1" out "first file"

# The saved session replays as a file list.
mkdir replay
run "replay" 0 -- "$KUTIL" -gen sess replay
for f in g1 g2; do
  [ "$(cd replay && layout $f)" = "$(layout $f)" ] || fail "replay $f: $(cd replay && layout $f) vs $(layout $f)"
done
"$FIX" weights replay/g1 'Aabc' >weights
has "replayed table" weights "a=0"
has "replayed table" weights "c=2"
run "replay again leaves them" 0 -- "$KUTIL" -gen sess replay
[ -s out ] && fail "replay again: names printed for existing files"

# An existing name, and a quit answer, end the file's questions.
printf 'n\ng1\nn\n' >in
run "existing name" 0 in -- "$KUTIL" -gen
has "existing" out "g1: File already exists"
printf 'n\ng3\nq\ny\nn\n' >in
run "quit" 0 in -- "$KUTIL" -gen
[ -e g3 ] && fail "quit: g3 made"
run "-gen -q" 99 -- "$KUTIL" -gen -q
run "-gen one operand" 255 -- "$KUTIL" -gen sess
run "-gen -w" 255 -- "$KUTIL" -gen -w

# Version 4: the maximum and the blocking factor are corrected; our library
# makes version 5 only.
printf 'n\nv4\n3\n1\n0\n0\nn\n40000\n\n1\n1\nn\n8\n0\n\n\nn\n' >in
run "-4" 255 in -- "$KUTIL" -gen -4
has "-4 minimum" out "Enter the minimum record size [32767]: "
has "-4 segments" out "Enter number of segments (1-16): "
has "-4" err "v4: not supported (17)"
# Version 2's dialog and session line.
printf 'y\nsess2\nv2\n5\n0\n80\n2\n8\n0\n4\n8\n\ny\n\nold one\nn\n' >in
run "-2" 255 in -- "$KUTIL" -gen -2
has "-2" out "-- Alternate key 1 --"
has "-2" err "v2: not supported (17)"
[ -s sess2 ] && fail "-2: a session line for a file not made"

# --- -gen: a file list -------------------------------------------------------
mkdir list
cp one list/keep; cp one.i0 list/keep.i0
keep_before=$(cd list && layout keep)
long=$(head -c 40000 /dev/zero | tr '\0' x)
cat >files <<LIST
# a comment line

keep,1,1,0,0,0;64,64,1;1,0,8,0
rel,R
seq  ,S
fresh ,8,0,0,0,0;32,16,1;1,0,4,0;;fresh comment   
long,8,0,0,0,0;32,16,1;1,0,4,0;;$long
nocomma
oldest,IDX,10,20
oldest2,IDX
v2,1,1,80,1,8,0,N,N,N
v2short,1
LIST
run "list" 255 -- "$KUTIL" -gen files list
[ "$(cd list && layout keep)" = "$keep_before" ] || fail "list: an existing file was changed"
hasnot "list" out "keep"
[ -f list/rel ] && [ ! -s list/rel ] || fail "list: rel not made empty"
[ -f list/seq ] || fail "list: seq not made"
[ "$(grep -c '^rel$' out)" -eq 2 ] || fail "list: rel printed $(grep -c '^rel$' out) times"
run "-info fresh" 0 -- "$KUTIL" -info list/fresh
has "fresh" out "fresh comment"
run "-info long" 0 -- "$KUTIL" -info list/long
has "long" out "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
run "list" 255 -- "$KUTIL" -gen files list
has "bad entry" err "nocomma: bad entry"
has "bad entry" err "oldest2: bad entry"
has "bad entry" err "v2short: bad entry"
has "oldest" err "oldest: not supported (17)"
has "v2 form" err "v2: not supported (17)"
[ "$(grep -c '^oldest$' out)" -eq 2 ] || fail "list: oldest printed $(grep -c '^oldest$' out) times"
run "no list" 255 -- "$KUTIL" -gen nosuch list
run "no directory" 255 -- "$KUTIL" -gen files nosuchdir

# --- header edits ------------------------------------------------------------
make_file short record=64,20,1 records=10
for v in 0 70000000 65536; do
  run "-augment $v" 255 -- "$KUTIL" -augment "$v" short
  has "-augment $v" err "Error: new max record size is out of range"
done
run "-augment abc" 255 -- "$KUTIL" -augment abc short
has "-augment abc" err "-augment [-q] new-max [files]"
run "-augment lowers" 0 -- "$KUTIL" -augment 40 short
has "caution" err "Caution: new max record size (40) < current max record size (64)"
run "-info lowered" 0 -- "$KUTIL" -info short
has "-info lowered" out "/40"
run "-check -x lowered" 0 -- "$KUTIL" -check -x short
run "-augment raises" 0 -- "$KUTIL" -augment 65535 short
hasnot "raises" err "Caution"
run "-info raised" 0 -- "$KUTIL" -info short
has "-info raised" out "/65535"
run "-check -x raised" 0 -- "$KUTIL" -check -x short
run "-augment below the minimum" 255 -- "$KUTIL" -augment 10 short
has "below min" err "Error: new max record size (10) < current min record size (20)"
# Records of up to 64 bytes: a maximum below them is refused.
make_file var record=64,44,1 records=30
var_before=$(layout var; "$KUTIL" -extract -qx var 2>/dev/null | md5sum)
run "-augment below the longest" 255 -- "$KUTIL" -augment 50 var
has "longest" err "Caution: new max record size (50) < current max record size (64)"
has "longest" err "var: a record of 64 bytes is longer than 50: maximum record size not lowered"
[ "$(layout var; "$KUTIL" -extract -qx var 2>/dev/null | md5sum)" = "$var_before" ] || fail "below the longest: the file changed"
make_file late record=64,10,1 keys=1,0,8,50 records=0
run "-augment cutting a key" 255 -- "$KUTIL" -augment 40 late
has "cutting a key" err "late: bad parameter (2)"

long40=0123456789012345678901234567890123456789
run "-note" 0 -- "$KUTIL" -note "$long40" short
run "-info note" 0 -- "$KUTIL" -info short
has "-info note" out "012345678901234567890123456789"
hasnot "-info note" out "0123456789012345678901234567890"
run "-check -x note" 0 -- "$KUTIL" -check -x short
echo short >names
run "-note names from input" 0 names -- "$KUTIL" -note "from input"
run "-info note 2" 0 -- "$KUTIL" -info short
has "-info note 2" out "from input"
run "-note -q without files" 99 -- "$KUTIL" -note -q x
run "-note without a comment" 255 -- "$KUTIL" -note

make_file inuse records=10
( "$FIX" killed inuse; true ) >/dev/null 2>&1
run "user count left" 2 -- "$KUTIL" -check inuse
has "user count left" err "inuse: non-zero user count"
run "-zero" 0 -- "$KUTIL" -zero inuse
run "-check after -zero" 0 -- "$KUTIL" -check inuse
hasnot "after -zero" err "user count"
run "-check -x after -zero" 0 -- "$KUTIL" -check -x inuse

make_file segs record=200,200,1 segment=8192 records=120
[ -f segs.d1 ] || fail "segs: no second data segment"
stamp() { od -An -tx1 -j "$2" -N4 "$1" | tr -d ' '; }
main_stamp=$(stamp segs 136)
[ "$main_stamp" = 00050001 ] || fail "main stamp $main_stamp"
[ "$(stamp segs.d1 16)" = "$main_stamp" ] || fail "segment stamp $(stamp segs.d1 16)"
cp segs.d1 d1.before
printf '\x00\x00\x00\x07' | dd of=segs.d1 bs=1 seek=16 conv=notrunc 2>/dev/null
printf '\x00\x00\x00\x09' | dd of=segs.i0 bs=1 seek=16 conv=notrunc 2>/dev/null
run "-fixvers" 0 -- "$KUTIL" -fixvers segs
cmp -s segs.d1 d1.before || fail "-fixvers: segs.d1 not restored"
[ "$(stamp segs.i0 16)" = "$main_stamp" ] || fail "-fixvers: index stamp $(stamp segs.i0 16)"
cp segs.d1 d1.fixed
run "-fixvers again" 0 -- "$KUTIL" -fixvers segs
cmp -s segs.d1 d1.fixed || fail "-fixvers again changed segs.d1"
run "-check -x fixvers" 0 -- "$KUTIL" -check -x segs
run "-info fixvers" 0 -- "$KUTIL" -info segs

# Another holder: every edit is refused with status 1 and changes nothing.
short_before=$(layout short)
hold_file short
for e in "-augment 60" "-note held" "-zero" "-fixvers"; do
  # shellcheck disable=SC2086
  run "$e while held" 1 -- "$KUTIL" $e short
  has "$e while held" err "short: file locked (11)"
done
release
[ "$(layout short)" = "$short_before" ] || fail "held: the file changed"
run "edits of missing files" 0 -- "$KUTIL" -zero nosuch
has "missing" err "nosuch:"

# --- -tree -------------------------------------------------------------------
run "-tree" 0 -- "$KUTIL" -tree -q two
has "-tree" out "File tree printed in 'k_tree'"
grep -q "key 0" k_tree || fail "-tree: no tree in k_tree"
run "-tree without a file" 255 -- "$KUTIL" -tree -q
rm -f k_tree
echo precious >target
ln -s target k_tree
run "-tree and a link" 255 -- "$KUTIL" -tree two
hasnot "link" out "File tree printed"
[ "$(cat target)" = precious ] || fail "-tree followed the link"
run "-tree missing" 255 -- "$KUTIL" -tree nosuch

kutil_finish
