#!/bin/sh
# End-to-end checks of the Ext and Ext2 sub-operations of the interpreter
# and program management: PERFORM ... TIMES, SEARCH ALL, the B save stack,
# ACCEPT FROM ENVIRONMENT and DATE, the DOS/VS statements, CALL ...
# RETURNING, table-wide ADD and CvtDecBinI; cobexec runs programs assembled
# with objasm.
# usage: extops_e2e.sh COBEXEC OBJASM CALLFIX_LIBRARY
cobexec=$1
objasm=$2
shlib=$3
. "$(dirname "$0")/e2e_lib.sh"
# hex NAME EXPECTED_HEX -- COMMAND...: the standard output's bytes in hex.
hex() {
  name=$1 want=$2
  shift 3
  run "$@"
  got=$(od -An -tx1 "$work/out" | tr -d ' \n')
  if [ "$got" = "$want" ]; then echo "ok   $name"; else fail "$name: bytes $got (want $want)"; fi
}

# PERFORM ... 3 TIMES through PushStack (slot number in a descriptor word)
# and 4 TIMES through StAStack (the count from an item).
asm TIMES.zak <<'EOF'
        .program TIMES
        .stackwords 2
        .data
RC:     .value x"0000"
X:      .value "X"
Y:      .value "Y"
FOUR:   .value "4"
        .desc
        .word 0
SLOTW:  .word 1
D-X:    .descriptor type=10, size=1, at=X
D-Y:    .descriptor type=10, size=1, at=Y
D-FOUR: .descriptor type=16, size=1, at=FOUR, digits=1
        .code
        Ext 79, 3, hi(SLOTW), lo(SLOTW)
LOOP:   TstDecStack 1
        JmpC NEXT
        Ext 120, 0xC0, D-X >> 8, D-X & 255
        Jmp LOOP
NEXT:   Ext 61, D-FOUR, 0, 0
LOOP2:  TstDecStack 0
        JmpC DONE
        Ext 120, 0xC0, D-Y >> 8, D-Y & 255
        Jmp LOOP2
DONE:   Stop 0
EOF
check "PERFORM 3 TIMES and 4 TIMES" 0 "X${nl}X${nl}X${nl}Y${nl}Y${nl}Y${nl}Y" "" -- "$cobexec" TIMES

# SEARCH ALL over five keys of three characters: the index found is shown,
# or "not found" when the search ends without a match.
search() { # FILE KEYS KEY DESCENDING
  asm "$1" <<EOF
        .program SRCH
        .data
RC:     .value x"0000"
KEYS:   .value "$2"
IDX:    .value x"0000"
KEY:    .value "$3"
OUT:    .value "0"
NF:     .value "not found"
        .desc
        .word 0
D-ELEM: .descriptor type=10, size=3, at=KEYS
D-KEY:  .descriptor type=10, size=3, at=KEY
D-OUT:  .descriptor type=16, size=1, at=OUT, digits=1
D-NF:   .descriptor type=10, size=9, at=NF
        .code
        LdRegADirect 5
        Ext 72
STEP:   Ext 73, hi(IDX), lo(IDX)
        JmpC NOTF
        LdB D-KEY
        SetIdx1Bin2I 1, 3, -1
        CmpBEqA D-ELEM
        Ext 74, 1, $4
        Ext 75
        JmpNC STEP
        LdBNumI 1
        StNumBA 2
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Stop 0
NOTF:   Ext 120, 0xC0, D-NF >> 8, D-NF & 255
        Stop 0
        .indirect 0, IDX
        .std 0, IDX, 2, 21, 4, 0
        .std 0, OUT, 1, 16, 1, 0
EOF
}
search SRCHUP.zak AAABBBCCCDDDEEE DDD 0
search SRCHDN.zak EEEDDDCCCBBBAAA BBB 1
search SRCHNO.zak AAABBBCCCDDDEEE ZZZ 0
search SRCHNO2.zak AAABBBCCCDDDEEE BBA 0
search SRCHFST.zak AAABBBCCCDDDEEE AAA 0
check "SEARCH ALL, ascending keys" 0 "4" "" -- "$cobexec" SRCHUP
check "SEARCH ALL, descending keys" 0 "4" "" -- "$cobexec" SRCHDN
check "SEARCH ALL, a key above all" 0 "not found" "" -- "$cobexec" SRCHNO
check "SEARCH ALL, a key between two" 0 "not found" "" -- "$cobexec" SRCHNO2
check "SEARCH ALL, the first key" 0 "1" "" -- "$cobexec" SRCHFST

# One instruction that ends the run, then a line that must not show.
ending() { # FILE INSTRUCTION...
  f=$1
  shift
  {
    printf '        .program END\n        .data\nRC:     .value x"0000"\nMSG:    .value "ran on"\n'
    printf '        .desc\n        .word 0\nD-MSG:  .descriptor type=10, size=6, at=MSG\n        .code\n'
    for i in "$@"; do printf '        %s\n' "$i"; done
    printf '        Ext 120, 0xC0, D-MSG >> 8, D-MSG & 255\n        Stop 0\n'
  } | asm "$f"
}
ending PUSH5.zak "Ext 66" "Ext 66" "Ext 66" "Ext 66" "Ext 66" "Ext 67" "Ext 68" "Ext 67"
ending PUSH6.zak "Ext 66" "Ext 66" "Ext 66" "Ext 66" "Ext 66" "Ext 66"
ending POP0.zak "Ext 66" "Ext 67" "Ext 67"
ending RESTORE0.zak "Ext 68"
ending SKIP.zak "Ext 42"
ending CHART.zak "Ext 104"
ending CHARTEND.zak "Ext 111"
ending EXT2ZERO.zak "Ext2 0, 0"
ending EXT2BIG.zak "Ext2 116, 0"
ending DOSVS0.zak "Ext2 54, 0"
ending DOSVS12.zak "Ext2 54, 12"
ending MATHC3.zak "Ext2 86, 3"
ending MATHC1.zak "Ext2 0x80 | 86, 0x01, 0x21" "Ext2 0x80 | 86, 0x02, 0x37"
check "five saved operands" 0 "ran on" "" -- "$cobexec" PUSH5
check "the sixth PushB" 255 "" "*** Internal error #389 ***" -- "$cobexec" PUSH6
check "PopB with no saved operand" 255 "" "*** Internal error #389 ***" -- "$cobexec" POP0
check "RestoreB with no saved operand" 255 "" "*** Internal error #389 ***" -- "$cobexec" RESTORE0
check "Ext 42" 255 "" "*** Internal error #289 ***" -- "$cobexec" SKIP
check "Ext 104" 255 "" "*** Internal error #289 ***" -- "$cobexec" CHART
check "Ext 111" 255 "" "*** Internal error #289 ***" -- "$cobexec" CHARTEND
check "Ext2 0" 255 "" "*** Internal error #290 ***" -- "$cobexec" EXT2ZERO
check "Ext2 116" 255 "" "*** Internal error #290 ***" -- "$cobexec" EXT2BIG
check "DOS/VS sub-code 0" 255 "" "*** Internal error #290 ***" -- "$cobexec" DOSVS0
check "DOS/VS sub-code 12" 255 "" "*** Internal error #290 ***" -- "$cobexec" DOSVS12
check "MathCopy width 3" 255 "" "*** Internal error #290 ***" -- "$cobexec" MATHC3
check "MathCopy widths 1 and 7" 0 "ran on" "" -- "$cobexec" MATHC1

# ACCEPT FROM ENVIRONMENT: the value, or one space and condition 1.
asm GETENV.zak <<'EOF'
        .program GETENV
        .data
RC:     .value x"0000"
NAME:   .value "E23-VALUE"
OUT:    .value "----------"
NO:     .value "missing"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=9, at=NAME
D-OUT:  .descriptor type=10, size=10, at=OUT
D-NO:   .descriptor type=10, size=7, at=NO
        .code
        Ext 70, D-NAME, 0
        StBA D-OUT
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        JmpNC DONE
        Ext 120, 0xC0, D-NO >> 8, D-NO & 255
DONE:   Stop 0
EOF
check "GetEnv of an environment variable" 0 "hello" "" -- env E23_VALUE=hello "$cobexec" GETENV
check "GetEnv of a name set nowhere" 0 "${nl}missing" "" -- "$cobexec" GETENV

# ACCEPT FROM ENVIRONMENT of configuration variables by their kind: a raw
# text (its name written in lower case with a hyphen), a string, a boolean
# as a number.
asm GETCFG.zak <<'EOF'
        .program GETCFG
        .data
RC:     .value x"0000"
RAW:    .value "text-001"
STR:    .value "SORT_DIR"
BOOL:   .value "DEBUG_NEWCOPY"
OUT:    .value "---------------"
NUM:    .value "-"
        .desc
        .word 0
D-RAW:  .descriptor type=10, size=8, at=RAW
D-STR:  .descriptor type=10, size=8, at=STR
D-BOOL: .descriptor type=10, size=13, at=BOOL
D-OUT:  .descriptor type=10, size=15, at=OUT
D-NUM:  .descriptor type=10, size=1, at=NUM
        .code
        Ext 70, D-RAW, 0
        StBA D-OUT
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Ext 70, D-STR, 0
        StBA D-OUT
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Ext 70, D-BOOL, 0
        StNumBA 1
        Ext 120, 0xC0, D-NUM >> 8, D-NUM & 255
        Stop 0
        .std 0, NUM, 1, 16, 1, 0
EOF
check "GetEnv of configuration variables" 0 "press return${nl}/tmp/sortdir${nl}1" "" -- \
  env SORT_DIR=/tmp/sortdir "$cobexec" GETCFG

# DISPLAY UPON ENVIRONMENT-NAME keeps the name; ACCEPT FROM
# ENVIRONMENT-VALUE reads it later, after other operands were decoded.
asm ENVNV.zak <<'EOF'
        .program ENVNV
        .data
RC:     .value x"0000"
NAME:   .value "E23-VALUE"
OTHER:  .value "NOSUCH"
OUT:    .value "----------"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=9, at=NAME
D-OTHER: .descriptor type=10, size=6, at=OTHER
D-OUT:  .descriptor type=10, size=10, at=OUT
        .code
        Ext2 58, D-NAME
        LdB D-OTHER
        Ext2 59, 0
        StBA D-OUT
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Stop 0
EOF
check "LdEnvName, then LdEnvValue" 0 "kept" "" -- env E23_VALUE=kept "$cobexec" ENVNV

# SetEnv, then GetEnv of the same name.
asm SETENV.zak <<'EOF'
        .program SETENV
        .data
RC:     .value x"0000"
NAME:   .value "E23-SET"
VAL:    .value "given"
OUT:    .value "----------"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=7, at=NAME
D-VAL:  .descriptor type=10, size=5, at=VAL
D-OUT:  .descriptor type=10, size=10, at=OUT
        .code
        LdB D-VAL
        Ext 33, D-NAME
        Ext 70, D-NAME, 0
        StBA D-OUT
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Stop 0
EOF
check "SetEnv, then GetEnv" 0 "given" "" -- "$cobexec" SETENV
check "SetEnv's trace line" 0 "given" "[program=SETENV] Setting environment var 'E23-SET' to value given" \
  -- env A_TRACE=1 "$cobexec" SETENV

# Items reached through the USING parameters: IncBinary and DecBinary
# count in place, SetIdx3 (binary 6, size 1) and SetIdx4 (display 3, size 1,
# bias +1) subscript a local table, AddressOf points parameter 0 at a local
# item.
asm USE.zak <<'EOF'
        .program USE
        .using 0, 1
        .data
RC:     .value x"0000"
LETTERS: .value "ABCDEFGH"
HELLO:  .value "HELLO"
        .desc
        .word 0
D-L:    .descriptor type=10, size=1, at=LETTERS
D-HELLO: .descriptor type=10, size=5, at=HELLO
D-P0:   .linkage 1
        .descriptor type=10, size=5, at=0
        .code
        Ext 99, 0, 0, 0
        Ext 101, 0, 0, 2
        Ext 0x80 | 97, 0, 1, 0, 0, 0
        Ext 120, 0xC0, D-L >> 8, D-L & 255
        Ext 0x80 | 100, 1, 1, 1, 0, 0, 0x02
        Ext 120, 0xC0, D-L >> 8, D-L & 255
        Ext 77, D-HELLO
        Ext 122, 0
        Ext 120, 0xC0, D-P0 >> 8, D-P0 & 255
        Ext 4
EOF
asm USEMAIN.zak <<'EOF'
        .program USEMAIN
        .data
RC:     .value x"0000"
NAME:   .value "USE"
ARG1:   .value x"00050010"
ARG2:   .value "03"
OUT:    .value "-----"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=3, at=NAME
D-ARG1: .descriptor type=10, size=4, at=ARG1
D-ARG2: .descriptor type=10, size=2, at=ARG2
D-OUT:  .descriptor type=10, size=5, at=OUT
        .code
        Param D-ARG1, 0
        Param D-ARG2, 0
        Call D-NAME
        LdBNumI 1
        StNumBA 3
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        LdBNumI 2
        StNumBA 3
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Stop 0
        .std 0, ARG1, 2, 21, 4, 0
        .std 0, ARG1 + 2, 2, 21, 4, 0
        .std 0, OUT, 5, 16, 5, 0
EOF
check "counters, subscripts and SET ADDRESS through USING parameters" 0 \
  "F${nl}D${nl}HELLO${nl}00006${nl}00015" "" -- "$cobexec" USEMAIN
# Each of them on a parameter the caller did not pass.
for op in "Ext 99, 0, 0, 0" "Ext 101, 1, 0, 0" "Ext 97, 1, 0, 0, 0" "Ext 100, 1, 1, 0, 0, 2" "Ext 122, 0"; do
  asm NOUSE.zak <<EOF
        .program NOUSE
        .using 0, 1
        .data
RC:     .value x"0000"
        .code
        $op
        Stop 0
EOF
  check "$op without the parameter" 255 "" "LINKAGE data item not passed" -- "$cobexec" NOUSE
done

# OCCURS DEPENDING ON checks of the subscript in regA (TestIdxVarSize)
# against the count 3 and the maximum of the main operand.
odo() { # FILE SUBSCRIPT MAXIMUM
  asm "$1" <<EOF
        .program ODO
        .data
RC:     .value x"0000"
N:      .value "3"
OK:     .value "ok"
        .desc
        .word 0
D-N:    .descriptor type=16, size=1, at=N, digits=1
D-OK:   .descriptor type=10, size=2, at=OK
        .code
        LdRegADirect $2
        Ext2 19, $3, hi(D-N), lo(D-N)
        Ext 120, 0xC0, D-OK >> 8, D-OK & 255
        Stop 0
EOF
}
odo ODO2.zak 2 5
odo ODO0.zak 0 5
odo ODO4.zak 4 5
odo ODOMAX.zak 3 2
check "a subscript within the count" 0 "ok" "" -- "$cobexec" ODO2
check "a subscript of 0" 255 "" "Index out of bounds, upper bound = 3, index = 0" -- "$cobexec" ODO0
check "a subscript above the count" 255 "" "Index out of bounds, upper bound = 3, index = 4" -- "$cobexec" ODO4
check "a subscript above the maximum" 255 "" "Index out of bounds, upper bound = 2, index = 3" -- "$cobexec" ODOMAX

# The checks of a table-wide ADD, in their order: i below 1, e above the
# sending limit, j below 1, the last receiving element above its limit.
tablechk() { # FILE I E J LS LR
  asm "$1" <<EOF
        .program TCHK
        .data
RC:     .value x"0000"
S:      .value "123"
R:      .value "11111"
        .desc
        .word 0
D-S:    .descriptor type=16, size=1, at=S, digits=1
D-R:    .descriptor type=16, size=1, at=R, digits=1
        .code
        LdB D-S
        Ext2 35, D-R, 0xF8, 1, 0, $2, 0, $3, 0, $4, 0, 1, 0, 1, 0, $5, 0, $6
        Stop 0
EOF
}
tablechk TCHK1.zak 0 3 1 3 5
tablechk TCHK2.zak 1 4 1 3 5
tablechk TCHK3.zak 1 3 0 3 5
tablechk TCHK4.zak 1 3 4 3 5
check "table ADD: i below 1" 255 "" "upper bound = 3, index = 0" -- "$cobexec" TCHK1
check "table ADD: e above the sending limit" 255 "" "upper bound = 3, index = 4" -- "$cobexec" TCHK2
check "table ADD: j below 1" 255 "" "upper bound = 5, index = 0" -- "$cobexec" TCHK3
check "table ADD: the receiving limit" 255 "" "upper bound = 5, index = 6" -- "$cobexec" TCHK4

# SET LOCALE: with this build's locale layer the name is not taken
# (condition 110, not enabled); the trace line shows the locale in force.
asm SETLOC.zak <<'EOF'
        .program SETLOC
        .data
RC:     .value x"0000"
NAME:   .value "C"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=1, at=NAME
        .code
        Ext2 95, D-NAME, 0
        Stop 0
EOF
check "SET LOCALE and its trace line" 0 "" "Current LOCALE:	C" -- env A_TRACE=1 "$cobexec" SETLOC

# SetFilePrefix sets FILE-PREFIX from opB; GetEnv reads it back.
asm PREFIX.zak <<'EOF'
        .program PREFIX
        .data
RC:     .value x"0000"
NAME:   .value "FILE-PREFIX"
VAL:    .value "/data"
OUT:    .value "----------"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=11, at=NAME
D-VAL:  .descriptor type=10, size=5, at=VAL
D-OUT:  .descriptor type=10, size=10, at=OUT
        .code
        LdB D-VAL
        Ext 65
        Ext 70, D-NAME, 0
        StBA D-OUT
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Stop 0
EOF
check "SetFilePrefix, then GetEnv" 0 "/data" "" -- "$cobexec" PREFIX

# ACCEPT FROM DATE: LdBDate62 and LdBDate6 into eight-digit items.
asm DATES.zak <<'EOF'
        .program DATES
        .data
RC:     .value x"0000"
D8:     .value "--------"
D6:     .value "--------"
        .desc
        .word 0
D-D8:   .descriptor type=10, size=8, at=D8
D-D6:   .descriptor type=10, size=8, at=D6
        .code
        Ext 112
        StNumBA 1
        Ext 18
        StNumBA 2
        Ext 120, 0xC0, D-D8 >> 8, D-D8 & 255
        Ext 120, 0xC0, D-D6 >> 8, D-D6 & 255
        Stop 0
        .std 0, D8, 8, 16, 8, 0
        .std 0, D6, 8, 16, 8, 0
EOF
# The date may change while the program runs: either day is right.
before=$(date +%Y%m%d)
run "$cobexec" DATES
after=$(date +%Y%m%d)
got=$(cat "$work/out")
ok=0
for d in "$before" "$after"; do
  [ "$got" = "$d${nl}00${d#??}" ] && ok=1
done
if [ $ok -eq 1 ]; then echo "ok   LdBDate62 and LdBDate6"; else fail "LdBDate62 and LdBDate6: $got"; fi

# EXAMINE TALLYING ALL over 300 occurrences: TALLY is 00 00 00 2C, which
# reads as the 4-byte binary 44.
asm EXAM.zak <<'EOF'
        .program EXAM
        .data
RC:     .value x"0000"
TALLY:  .value x"FFFFFFFF"
OUT:    .value "---------"
ITEM:   .table 300, 1, "A"
        .desc
        .word 0
D-OUT:  .descriptor type=10, size=9, at=OUT
        .code
        Ext2 54, 9, 0, 1, 0x01, 0x2C, 0x20, 0, 'A', hi(TALLY), lo(TALLY)
        LdBNumI 1
        StNumBA 2
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Stop 0
        .indirect 0, ITEM
        .std 0, TALLY, 4, 21, 9, 0
        .std 0, OUT, 9, 16, 9, 0
EOF
check "EXAMINE TALLYING ALL over 300 occurrences" 0 "000000044" "" -- "$cobexec" EXAM

# TRANSFORM with a 3-character FROM and a 1-character TO.
asm TRANS.zak <<'EOF'
        .program TRANS
        .data
RC:     .value x"0000"
ITEM:   .value "ABCDEFCBA"
FROM:   .value "ABC"
TO:     .value "X"
        .desc
        .word 0
D-ITEM: .descriptor type=10, size=9, at=ITEM
        .code
        Ext2 54, 6, hi(ITEM), lo(ITEM), 9, 5, hi(FROM), lo(FROM), 3, 5, hi(TO), lo(TO), 1
        Ext 120, 0xC0, D-ITEM >> 8, D-ITEM & 255
        Stop 0
EOF
check "TRANSFORM of three characters to one" 0 "XXXDEFXXX" "" -- "$cobexec" TRANS

# CURRENT-DATE: month first; day first with CURRENT_DATE on.
asm CDATE.zak <<'EOF'
        .program CDATE
        .data
RC:     .value x"0000"
ITEM:   .value "----------"
        .desc
        .word 0
D-ITEM: .descriptor type=10, size=10, at=ITEM
        .code
        Ext2 54, 1
        Ext2 54, 4, hi(ITEM), lo(ITEM), 10
        Ext 120, 0xC0, D-ITEM >> 8, D-ITEM & 255
        Stop 0
EOF
printf 'CURRENT_DATE 1\n' >"$work/dayfirst.cfg"
cdate() { # NAME FORMAT ENV...
  name=$1 format=$2
  shift 2
  before=$(date +"$format")
  run env "$@" "$cobexec" CDATE
  after=$(date +"$format")
  got=$(cat "$work/out")
  if [ "$got" = "$before" ] || [ "$got" = "$after" ]; then echo "ok   $name"; else fail "$name: '$got'"; fi
}
cdate "CURRENT-DATE, month first" "%m/%d/%y"
cdate "CURRENT-DATE, day first with CURRENT_DATE" "%d/%m/%y" A_CONFIG="$work/dayfirst.cfg"

# CALL ... RETURNING after a shared-library function that returns 0x12345:
# a PIC 9(4) COMP receiver keeps 0x2345 (9029), a PIC 9(9) COMP one the
# whole value; the return code is put back (exit 0).
retn() { # FILE SIZE DIGITS
  asm "$1" <<EOF
        .program RETN
        .data
RC:     .value x"0000"
FN:     .value "callfix_wide"
RES:    .value x"00000000"
OUT:    .value "---------"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=12, at=FN
D-RES:  .descriptor type=21, size=$2, at=RES, digits=$3
D-OUT:  .descriptor type=10, size=9, at=OUT
        .code
        Call D-FN
        Ext2 2, D-RES
        LdBNumI 1
        StNumBA 2
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Stop 0
        .std 0, RES, $2, 21, $3, 0
        .std 0, OUT, 9, 16, 9, 0
EOF
}
retn RETN4.zak 2 4
retn RETN9.zak 4 9
check "CALL RETURNING into PIC 9(4) COMP after a shared-library function" 0 "000009029" "" -- \
  env SHARED_LIBRARY_LIST="$shlib" "$cobexec" RETN4
check "CALL RETURNING into PIC 9(9) COMP after a shared-library function" 0 "000074565" "" -- \
  env SHARED_LIBRARY_LIST="$shlib" "$cobexec" RETN9
check "CALL RETURNING puts the return code back" 0 "*" "" -- env SHARED_LIBRARY_LIST="$shlib" "$cobexec" RETN4

# Table-wide ADD: elements 1 to 3 of S into 2 to 4 of R; with i above e
# nothing changes and nothing is reported.
table() { # FILE I E
  asm "$1" <<EOF
        .program TABLE
        .data
RC:     .value x"0000"
S:      .value "123"
R:      .value "11111"
        .desc
        .word 0
D-S:    .descriptor type=16, size=1, at=S, digits=1
D-R:    .descriptor type=16, size=1, at=R, digits=1
D-ALL:  .descriptor type=10, size=5, at=R
        .code
        LdB D-S
        Ext2 35, D-R, 0xF8, 1, 0, $2, 0, $3, 0, 2, 0, 1, 0, 1, 0, 3, 0, 5
        Ext 120, 0xC0, D-ALL >> 8, D-ALL & 255
        Stop 0
EOF
}
table TABADD.zak 1 3
table TABNONE.zak 3 2
check "table-wide ADD" 0 "12341" "" -- "$cobexec" TABADD
check "table-wide ADD with i above e" 0 "11111" "" -- "$cobexec" TABNONE
if [ -s "$work/err" ]; then fail "table-wide ADD with i above e reported something"; fi

# CvtDecBinI: "0123-" with a separate trailing sign into 2 bytes.
asm CVTDB.zak <<'EOF'
        .program CVTDB
        .data
RC:     .value x"0000"
SRC:    .value "0123-"
DST:    .value x"0000"
        .desc
        .word 0
D-DST:  .descriptor type=10, size=2, at=DST
        .code
        CvtDecBinI 1, 2, 0x84, 2
        Ext 120, 0xC0, D-DST >> 8, D-DST & 255
        Stop 0
        .indirect 0, SRC
        .indirect 0, DST
EOF
hex "CvtDecBinI with a separate trailing sign" ff850a -- "$cobexec" CVTDB

e2e_finish
