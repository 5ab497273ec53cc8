#!/bin/sh
# End-to-end checks of "objkit -lib": the library format as written, the
# name rules for objects and resources, updates, the comment, the removal
# of the inputs, the refusals, the temporary file beside the library, and a
# library run by cobexec.
# usage: objkit_lib_e2e.sh OBJKIT OBJASM COBEXEC CLIENT_DIR
objkit=$1
objasm=$2
cobexec=$3
client=$4
. "$(dirname "$0")/e2e_lib.sh"
export TZ=UTC0
unset LD_LIBRARY_PATH SHARED_LIBRARY_PREFIX A_TMPDIR || true
mkdir tmp
export TMPDIR="$work/tmp"

# A program that sets its return code to HEX and ends with CONTROL.
prog() { # FILE PROGRAM-ID HEX CONTROL [SETTING]
  asm "$1" <<EOF
        .program $2
        ${5:-}
        .data
RC:     .value x"0000"
VALUE:  .value x"00$3"
        .code
        Mov2NX VALUE, RC
        $4
EOF
}
size() { wc -c <"$1" | tr -d ' '; }
# bytes FILE OFFSET COUNT: the bytes as unsigned decimals.
bytes() { od -An -tu1 -j"$2" -N"$3" "$1" | tr -s ' ' | sed 's/^ //;s/ $//'; }
# same_bytes NAME FILE OFFSET SOURCE: FILE holds SOURCE's bytes at OFFSET.
same_bytes() {
  if tail -c +$(($3 + 1)) "$2" | head -c "$(size "$4")" | cmp -s - "$4"; then echo "ok   $1"
  else fail "$1"; fi
}
# members LIBRARY: the -info lines of its members, sizes left out.
members() { "$objkit" -info "$1" | sed '1d;s/size: [0-9]* ([0-9A-F]*), //;s/, size: [0-9]*.*//'; }

# A CALLs B and ends with B's return code.
asm A.zak <<'EOF'
        .program A
        .data
RC:     .value x"0000"
NAME:   .value "B"
        .desc
D-NAME: .descriptor type=10, size=1, at=NAME
        .code
        Call D-NAME
        Stop 0
EOF
prog B.zak B 05 "Ext 4"
prog X1.zak X 01 "Ext 4"
prog X2.zak X 02 "Ext 4"
printf 'BM\066\000\000\000' >logo.bmp
head -c 48 /dev/zero >>logo.bmp
touch -d '2009-03-05 14:07:33' logo.bmp

# Two objects and a bitmap: the objects unchanged, then an entry header and
# the bitmap's bytes; the member count at 48 of the first object.
check "a new library" 0 "" "" -- "$objkit" -lib -o lib.zak A.zak B.zak logo.bmp
sa=$(size A.zak) sb=$(size B.zak)
[ "$(bytes lib.zak 48 2)" = "0 3" ] && echo "ok   ... 0 3 at offset 48" || fail "count: $(bytes lib.zak 48 2)"
cmp -l A.zak lib.zak 2>/dev/null | awk '$1 != 50 { bad = 1 } END { exit bad }' &&
  echo "ok   ... A unchanged but for its count" || fail "A changed"
same_bytes "... B unchanged behind A" lib.zak "$sa" B.zak
entry=$((sa + sb))
[ "$(bytes lib.zak $entry 12)" = "16 18 20 34 0 0 0 2 0 0 0 54" ] && [ "$(bytes lib.zak $((entry + 16)) 3)" = "0 0 9" ] &&
  [ "$(tail -c +$((entry + 20)) lib.zak | head -c 8)" = logo.bmp ] && [ "$(bytes lib.zak $((entry + 27)) 1)" = 0 ] &&
  echo "ok   ... the entry header and the name" || fail "entry header: $(bytes lib.zak $entry 28)"
same_bytes "... the bitmap's bytes" lib.zak $((entry + 28)) logo.bmp
check "-info lists the members" 0 "   A:  v7.3, VAX-mode
   B:  v7.3, VAX-mode
   logo.bmp:   bitmap (BMP format)" "" -- members lib.zak
"$objkit" -info lib.zak | grep -qxF "   logo.bmp:   bitmap (BMP format), size: 54 (05-Mar-2009 14:07:33)" &&
  echo "ok   ... the bitmap's size and date" || fail "bitmap line"
[ -n "$(ls tmp)$(ls cbl*.tmp 2>/dev/null)" ] && fail "temporary files left: $(ls tmp cbl*.tmp)"

# A bitmap first: the count in its entry header.
check "a bitmap first" 0 "" "" -- "$objkit" -lib -o bm.zak logo.bmp A.zak
[ "$(bytes bm.zak 16 2)" = "0 2" ] && echo "ok   ... 0 2 at offset 16" || fail "count: $(bytes bm.zak 16 2)"

# The library runs: A CALLs B past the bitmap, and B's return code comes
# back; neither object lies beside the library.
mkdir run
check "a library with the bitmap between the programs" 0 "" "" -- "$objkit" -lib -o run/run.zak A.zak logo.bmp B.zak
(cd run && "$cobexec" -y run.zak A >/dev/null 2>&1)
rc=$?
[ "$rc" -eq 5 ] && echo "ok   cobexec -y runs A from the library, B's return code 5" || fail "cobexec: rc $rc"

# Updating a library that holds PROG1 and PROG2 with a new PROG2: the order
# kept, PROG1 copied, PROG2 replaced.
prog P1.zak PROG1 01 "Ext 4"
prog P2.zak PROG2 02 "Ext 4"
prog P2new.zak PROG2 22 "Ext 4" ".compat 1"
"$objkit" -lib -o upd.zak P1.zak P2.zak
check "an update, verbose" 0 "Checking files...
Copying PROG1
Replacing PROG2" "" -- "$objkit" -lib -v upd.zak P2new.zak
check "... the order kept, the new PROG2" 0 "   PROG1:  v7.3, VAX-mode
   PROG2:  v7.3, KX-mode" "" -- members upd.zak
same_bytes "... PROG2's new bytes" upd.zak "$(size P1.zak)" P2new.zak

# Two objects with one PROGRAM-ID: the warning names both files and the
# second takes the first one's place.
check "one PROGRAM-ID twice" 0 "warning: 'X2.zak' has same PROGRAM-ID as 'X1.zak'" "" -- \
  "$objkit" -lib -o dup.zak X1.zak X2.zak
[ "$(size dup.zak)" = "$(size X2.zak)" ] && cmp -s -n 48 dup.zak X2.zak && echo "ok   ... only the second" ||
  fail "dup.zak is not X2"
# Resource names without regard to case: the second is skipped.
mkdir -p d1 d2
cp logo.bmp d1/LOGO.BMP
cp logo.bmp d2/logo.bmp
check "LOGO.BMP and logo.bmp" 0 "" "warning: d2/logo.bmp duplicate name (skipped)" -- \
  "$objkit" -lib -o res.zak A.zak d1/LOGO.BMP d2/logo.bmp
check "... one bitmap" 0 "   A:  v7.3, VAX-mode
   LOGO.BMP:   bitmap (BMP format)" "" -- members res.zak

# Refusals end the command before anything is written: an object below
# version 4, a resource name of 255 characters, a missing file; the old
# library stays as it was and no temporary file is left.
prog V3.zak V3 00 "Stop 0" ".header 4, 2, 3"
check "version 3" 1 "" "V3.zak: object version 4+ required" -- "$objkit" -lib -o v3.zak A.zak V3.zak
[ -e v3.zak ] && fail "v3.zak written"
longname=$(awk 'BEGIN { for (i = 0; i < 255; i++) printf "n" }')
printf 'x\n' >"$longname"
cp upd.zak upd.before
check "a resource name of 255 characters" 1 "" "Source name too long: $longname" -- \
  "$objkit" -lib upd.zak "$longname"
check "a missing file" 1 "" "nosuch.zak: No such file or directory" -- "$objkit" -lib upd.zak nosuch.zak
cmp -s upd.zak upd.before && echo "ok   ... the library unchanged" || fail "upd.zak changed"
[ -n "$(ls tmp)$(ls cbl*.tmp 2>/dev/null)" ] && fail "temporary files left: $(ls tmp cbl*.tmp)"
# Debugging information is a warning only.
prog DBG.zak DBG 00 "Stop 0" ".header 28, 4, 5"
check "debugging symbols" 0 "" "DBG.zak: warning: contains debugging symbols" -- "$objkit" -lib -o dbg.zak DBG.zak

# The comment: shown by -info; a user's file named like the member stays
# as it was; a long comment shown whole.
printf 'mine\n' >zak_lib.cmnt
check "-c 'monthly build'" 0 "" "" -- "$objkit" -lib -o cm.zak -c 'monthly build' A.zak
check "... shown by -info" 0 "monthly build
   A:  v7.3, VAX-mode" "" -- members cm.zak
[ "$(cat zak_lib.cmnt)" = mine ] && echo "ok   ... zak_lib.cmnt of the user kept" || fail "zak_lib.cmnt changed"
text=$(awk 'BEGIN { for (i = 0; i < 60; i++) printf "word " }')
"$objkit" -lib -co "$text" cm2.zak A.zak B.zak
check "a comment longer than a header" 0 "$text
   A:  v7.3, VAX-mode
   B:  v7.3, VAX-mode" "" -- members cm2.zak
ls tmp | grep -q . && fail "temporary files left: $(ls tmp)"

# -r deletes the files all of whose members were written: not a skipped
# duplicate, not an object a later one replaced, not the library.
mkdir r && cp X1.zak X2.zak A.zak r/ && cp logo.bmp r/LOGO.BMP && mkdir r/d && cp logo.bmp r/d/logo.bmp
(cd r && "$objkit" -lib -r -v -o r.zak X1.zak X2.zak LOGO.BMP d/logo.bmp A.zak >out 2>&1)
left=$(cd r && find . -type f ! -name out | sort | tr '\n' ' ')
[ "$left" = "./X1.zak ./d/logo.bmp ./r.zak " ] && grep -q "Removing originals..." r/out &&
  echo "ok   -r keeps the files with members left out" || fail "-r left: $left"
cp P2new.zak r/P3.zak
(cd r && "$objkit" -lib -r r.zak P3.zak)
[ -e r/r.zak ] && [ ! -e r/P3.zak ] && echo "ok   -r never deletes the library it updates" || fail "-r and the library"

# The temporary library is new and unique: a link planted under the old
# fixed name redirects nothing.
mkdir t && printf 'victim\n' >victim && ln -s "$work/victim" t/cbl.tmp
check "a planted link" 0 "" "" -- "$objkit" -lib -o t/lib.zak A.zak
[ "$(cat victim)" = victim ] && [ -L t/cbl.tmp ] && [ "$(ls t | tr '\n' ' ')" = "cbl.tmp lib.zak " ] &&
  echo "ok   ... the link's target untouched" || fail "planted link: $(ls t)"
# A library name of more than 95 characters is taken whole.
deep=$(awk 'BEGIN { for (i = 0; i < 12; i++) printf "directory%d/", i }')
mkdir -p "$deep"
check "a long library name" 0 "" "" -- "$objkit" -lib -o "${deep}library.zak" A.zak B.zak
[ -s "${deep}library.zak" ] && echo "ok   ... written under its whole name" || fail "long name"

# From version 61 the block count has 32 bits: an object of 65537 blocks
# is copied whole and the next member follows it.
prog BIG.zak BIG 00 "Stop 0" ".header 38, 2, 1"
big_blocks=$(($(bytes BIG.zak 42 1) * 256 + $(bytes BIG.zak 43 1) + 65536))
truncate -s $((big_blocks * 256)) BIG.zak
check "an object of more than 65535 blocks" 0 "" "" -- "$objkit" -lib -o big.zak BIG.zak B.zak
[ "$(size big.zak)" = $(($(size BIG.zak) + sb)) ] && same_bytes "... B behind the whole object" big.zak \
  "$(size BIG.zak)" B.zak || fail "big.zak: $(size big.zak)"

# At most 2048 members: the comment and 2047 files fit; one more file is
# message 511 and exit code 3, with no library and no temporary file left.
mkdir many
(cd many && i=0 && while [ $i -lt 2048 ]; do printf '%d\n' $i >r$i.txt; i=$((i + 1)); done)
rm many/r2047.txt
check "2048 members" 0 "" "" -- sh -c "cd many && \"\$1\" -lib -o ../many.zak -c note r*.txt" sh "$objkit"
[ "$(bytes many.zak 16 2)" = "8 0" ] && echo "ok   ... 2048 at offset 16" || fail "count: $(bytes many.zak 16 2)"
printf 'x\n' >many/r2047.txt
check "2049 members" 3 "" "Too many modules, 2048 max" -- sh -c "cd many && \"\$1\" -lib -o ../many2.zak -c note r*.txt" sh "$objkit"
[ ! -e many2.zak ] && [ -z "$(ls tmp)" ] && echo "ok   ... nothing left behind" || fail "left: $(ls tmp) many2.zak"

# A remote library name is written in place through the client.
check "a remote library name" 0 "" "" -- env LD_LIBRARY_PATH="$client" "$objkit" -lib -o remote:rl.zak A.zak B.zak
check "... the library written" 0 "   A:  v7.3, VAX-mode
   B:  v7.3, VAX-mode" "" -- members rl.zak
# Updated in place, its own members are read before it is replaced.
check "a remote library updated" 0 "" "" -- env LD_LIBRARY_PATH="$client" "$objkit" -lib remote:rl.zak X1.zak
check "... its members kept" 0 "   A:  v7.3, VAX-mode
   B:  v7.3, VAX-mode
   X:  v7.3, VAX-mode" "" -- members rl.zak
[ -z "$(ls tmp)" ] && echo "ok   ... no temporary file left" || fail "left: $(ls tmp)"
e2e_finish
