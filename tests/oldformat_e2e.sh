#!/bin/sh
# End-to-end checks of the older instruction format (object versions 49 and
# below): the operand forms, the internal error of an unnamed opcode, the
# paragraph end, a compare with its fused jump, and CALLs between the older
# and the current format.
# usage: oldformat_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# A program of the given version whose code is the given .byte lines; its
# RETURN-CODE is the first data word, the byte 16 lies at 16, 42 at 272, the
# name "SUB" behind it; descriptor 1 names it.
old() { # FILE PROGRAM-ID VERSION CODE
  asm "$1" <<EOF
        .program $2
        .version $3
        .stackwords 4
        .data
RC:     .value x"0000"
        .space 14
AT16:   .value x"10"
        .space 255
AT272:  .value x"2a"
NAME:   .value "SUB"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=3, at=NAME
        .code
$4
EOF
}
stop='        .byte 0x58, 0x00'

old FILL.zak FILL 49 "        .byte 0x4F, 0x01, 0x01, 0x07
$stop"
check_output "Fill with an 8-bit operand and two further bytes" 7 "" "" -- "$cobexec" FILL

old MOV8.zak MOV8 49 "        .byte 0x05, 0x10, 0x00, 0x01, 0x01
$stop"
check_output "Mov with an 8-bit operand (n = 16)" 16 "" "" -- "$cobexec" MOV8

old MOV16.zak MOV16 49 "        .byte 0x85, 0x01, 0x10, 0x00, 0x01, 0x01
$stop"
check_output "Mov with a 16-bit operand (n = 272)" 42 "" "" -- "$cobexec" MOV16

for code in 0x7F 0x6D 0x79 0x7A 0x7B 0x7D; do
  old BAD.zak BAD 49 "        .byte $code, 0x00
$stop"
  check_output "opcode $code is internal error 288" 255 "" "*** Internal error #288 ***" -- "$cobexec" BAD
done

# ParaEnd of an empty slot goes on with condition -1, which JmpC takes:
# the Fill of 1 is jumped over (8-bit jumps go forward).
old PARA.zak PARA 49 "        .byte 0x18, 0x00
        .byte 0x20, 0x04
        .byte 0x4F, 0x01, 0x01, 0x01
        .byte 0x4F, 0x01, 0x01, 0x09
$stop"
check_output "ParaEnd with an empty slot sets the condition to -1" 9 "" "" -- "$cobexec" PARA

# Cmp over 3 bytes for equality (relation bits 0), then a fused JmpNC.
old CMPEQ.zak CMPEQ 49 "        .byte 0xD5, 0x00, 0x03, 0x01, 0x11, 0x01, 0x11
        .byte 0x9C, 0x00, 0x06
        .byte 0x4F, 0x01, 0x01, 0x03
$stop
        .byte 0x4F, 0x01, 0x01, 0x04
$stop"
check_output "Cmp of equal bytes: the fused JmpNC is not taken" 3 "" "" -- "$cobexec" CMPEQ
# The same bytes against "less" (relation bits 128): false, so JmpNC jumps.
old CMPLT.zak CMPLT 49 "        .byte 0xD5, 0x00, 0x83, 0x01, 0x11, 0x01, 0x11
        .byte 0x9C, 0x00, 0x06
        .byte 0x4F, 0x01, 0x01, 0x03
$stop
        .byte 0x4F, 0x01, 0x01, 0x04
$stop"
check_output "Cmp for less of equal bytes: the fused JmpNC is taken" 4 "" "" -- "$cobexec" CMPLT

# CALLs across the formats; EXIT PROGRAM hands the return code back.
old SUB.zak SUB 49 "        .byte 0x4F, 0x01, 0x01, 0x05
        .byte 0x5E, 0x04"
asm MAIN.zak <<'EOF'
        .program MAIN
        .version 73
        .data
RC:     .value x"0000"
NAME:   .value "SUB"
        .desc
D-NAME: .descriptor type=10, size=3, at=NAME
        .code
        Call D-NAME
        Stop 0
EOF
check_output "a version-73 program calls a version-49 one" 5 "" "" -- "$cobexec" MAIN

mkdir -p back && cd back || exit 1
# The caller adds 1 to the return code its callee gave, by AddBin over one
# byte from the byte 1 at offset 16.
old MAIN49.zak MAIN49 49 "        .byte 0x08, 0x01
        .byte 0x4F, 0x10, 0x01, 0x01
        .byte 0xF5, 0x00, 0x01, 0x00, 0x11, 0x00, 0x02
$stop"
asm SUB.zak <<'EOF'
        .program SUB
        .version 73
        .data
RC:     .value x"0000"
SIX:    .value x"0006"
        .code
        Mov2NX SIX, RC
        Ext 4
EOF
check_output "a version-49 program calls a version-73 one and goes on" 7 "" "" -- "$cobexec" MAIN49
cd .. || exit 1

# Programs of the groups below share one data segment and descriptor area;
# the code is written with the older format's mnemonics. RETURN-CODE is the
# binary word RC (D-RC names it as a number, D-RC1 with one decimal place).
prog() { # FILE PROGRAM-ID VERSION CODE [EXTRA-DESC [HEADER]]
  asm "$1" <<EOF
        .program $2
        .version $3
        .stackwords 4
${6:-}
        .data
RC:     .value x"0000"
ONE:    .value x"01"
TBL:    .value "ABCDE"
SUB3:   .value x"0003"
SUBD:   .value "04"
NUM:    .value "00042"
DEC:    .value "00010"
R125:   .value "125"
BIG:    .value "12345"
T:      .value ".........."
AB:     .value "AB"
CDX:    .value "CD*E"
X:      .value "*"
ED:     .value "...."
EABCD:  .value "ABCD"
CNT:    .value x"0000"
NAME:   .value "SUB"
        .desc
        .word 0
D-RC:   .descriptor type=21, size=2, at=RC, digits=4
D-RC1:  .descriptor type=21, size=2, at=RC, digits=4, scale=-1
D-NUM:  .descriptor type=16, size=5, at=NUM, digits=5
D-DEC:  .descriptor type=16, size=5, at=DEC, digits=5
D-R125: .descriptor type=16, size=3, at=R125, digits=3, scale=-2
D-BIG:  .descriptor type=16, size=5, at=BIG, digits=5
D-SMALL: .descriptor type=16, size=2, at=SUBD, digits=2
D-T:    .descriptor type=10, size=10, at=T
D-AB:   .descriptor type=10, size=2, at=AB
D-CDX:  .descriptor type=10, size=4, at=CDX
D-X:    .descriptor type=10, size=1, at=X
PIC:    .picture "ZZ9"
D-ED:   .descriptor type=0, size=3, at=ED, digits=3, picture=PIC
D-NAME: .descriptor type=10, size=3, at=NAME
W1:     .word 1
${5:-}
        .code
$4
EOF
}

# ---- Numeric and edited moves ----
prog MOVNUM.zak MOVNUM 49 "        LdBNum D-NUM
        MovNumBA D-RC
        Stop 0"
check_output "MovNumBA: the decoded operand receives opB as a number" 42 "" "" -- "$cobexec" MOVNUM
prog MOVNUM2.zak MOVNUM2 49 "        MovNum D-DEC, D-RC
        Stop 0"
check_output "MovNum: from the first operand into the second" 10 "" "" -- "$cobexec" MOVNUM2
# A size error keeps the receiver and sets the condition.
prog MOVSIZ.zak MOVSIZ 49 "        LdBNum D-BIG
        MovNumSizBA D-SMALL
        JmpC ERR
        Fill RC + 1, 1, 1
        Stop 0
ERR:    Mov1 SUBD + 1, RC + 1
        Stop 0"
check_output "MovNumSizBA: a size error sets the condition and keeps the item" 52 "" "" -- "$cobexec" MOVSIZ
# 42 edited by ZZ9 is " 42": its last character into RETURN-CODE.
prog MOVED.zak MOVED 49 "        LdBNum D-NUM
        MovNumEditBA D-ED
        Mov1 ED + 2, RC + 1
        Stop 0"
check_output "MovNumEditBA: the decoded operand brings its picture" 50 "" "" -- "$cobexec" MOVED

# ---- Arithmetic, version-dependent DivideAB, ROUNDED ----
prog ARITH.zak ARITH 49 "        LdBNum D-NUM
        AddAB D-DEC
        SubAB D-SMALL
        MultAB D-SMALL
        MovNumBA D-RC
        Stop 0"
check_output "AddAB, SubAB, MultAB on decoded operands" 192 "" "" -- "$cobexec" ARITH
prog DIV.zak DIV 20 "        LdBNum D-NUM
        DivideAB D-SMALL, 2
        MovNumBA D-RC1
        Stop 0"
check_output "DivideAB with its mode byte (version 20): one decimal place" 105 "" "" -- "$cobexec" DIV
prog ADDDEC.zak ADDDEC 49 "        LdBNum D-NUM
        AddDecDirect D-DEC
        MovNum D-DEC, D-RC
        Stop 0"
check_output "AddDecDirect adds opB into the item in place" 52 "" "" -- "$cobexec" ADDDEC
prog ROUND.zak ROUND 49 "        LdBNum D-R125
        Round 1
        MovNumBA D-RC1
        Stop 0"
check_output "Round: 1.25 to one decimal place is 1.3" 13 "" "" -- "$cobexec" ROUND

# LdBNumFast: opB from the six bytes of FAST (type 16, size 2, offset, 2
# digits, scale 0), the item "04" at SUBD.
prog FAST.zak FAST 49 "        LdBNumFast FAST
        MovNumBA D-RC
        Stop 0" "FAST:   .byte 16, 2, hi(SUBD), lo(SUBD), 2, 0"
check_output "LdBNumFast: opB from its six description bytes" 4 "" "" -- "$cobexec" FAST
# IncTstBinLong: the counter CNT of data segment 0 counts to regA's 2.
prog INCL.zak INCL 49 "        LdRegADirect 2
LOOP:   IncTstBinLong W2, 0, CNT
        JmpC DONE
        AddBin 1, ONE + 1, RC + 2
        Jmp LOOP
DONE:   Stop 0" "W2:     .word 2"
check_output "IncTstBinLong counts a counter in a data segment" 2 "" "" -- "$cobexec" INCL

# ---- Subscripts: regB, the decimal and binary subscripts, SetLIdx ----
prog SUBBIN.zak SUBBIN 49 "        SetBinIdx 1, SUB3
        Mov1 TBL, RC + 1
        Stop 0"
check_output "SetBinIdx: element 3 of a table of 1-byte elements" 67 "" "" -- "$cobexec" SUBBIN
prog SUBDEC.zak SUBDEC 49 "        SetDecIdxLong 1, 0, SUBD, 2
        Mov1 TBL, RC + 1
        Stop 0"
check_output "SetDecIdxLong: a display subscript in data segment 0" 68 "" "" -- "$cobexec" SUBDEC
# regB: 1 x regA (2) is added to the subscript's offset.
prog SUBREGB.zak SUBREGB 49 "        LdRegADirect 2
        AddRegAxNRegB W1
        SetDecIdx 0xFF01, SUBD, 2
        Mov1 TBL, RC + 1
        Stop 0"
check_output "SetDecIdx with regB and a bias" 69 "" "" -- "$cobexec" SUBREGB
prog SUBL.zak SUBL 49 "        LdRegADirect 2
        SetTmpLIdx 0, 1
        SetLIdx 0, 1
        Mov1 TBL, RC + 1
        Stop 0"
check_output "SetTmpLIdx and SetLIdx: (regA - 1) x size twice" 67 "" "" -- "$cobexec" SUBL
prog SUBL22.zak SUBL22 49 "        LdRegADirect 4
        SetLIdx22 0, 1
        Mov1 TBL, RC + 1
        Stop 0"
check_output "SetLIdx22 adds (regA - 1) x size to index" 68 "" "" -- "$cobexec" SUBL22
prog RESTORE.zak RESTORE 49 "        SetBinIdx 1, SUB3
        Mov1 TBL, RC
        RestoreIdx1 1, 0
        Mov1 TBL, RC + 1
        Stop 0"
check_output "RestoreIdx1: the saved subscript plus n" 68 "" "" -- "$cobexec" SUBL22
# MultiIdx (written as bytes): one constant subscript 5 of 1-byte elements.
prog MULTI.zak MULTI 49 "        .byte 0x78, 0x01, 0x40, 0x00, 0x01, 0x00, 0x05
        Mov1 TBL, RC + 1
        Stop 0"
check_output "MultiIdx: the subscript list into index" 69 "" "" -- "$cobexec" MULTI

# ---- Long addresses: data segments and USING parameters ----
prog LONG.zak LONG 49 "        MovFillLong 0, TBL + 1, 0, RC + 1, 1, 0
        Stop 0"
check_output "MovFillLong between data segment 0 items" 66 "" "" -- "$cobexec" LONG
# A data segment the program does not have is damaged code: reported, not
# addressed.
prog LSEG.zak LSEG 49 "        MovFillLong 3, TBL + 1, 0, RC + 1, 1, 0
        Stop 0"
check_output "a Long instruction naming a missing data segment is reported" 255 "*" \
  "Data segment 3 of LSEG.zak does not exist" -- "$cobexec" LSEG
prog CMPL.zak CMPL 49 "        CmpLong 2, 0, AB, 0, TBL
        JmpC EQ
        Fill RC + 1, 1, 1
        Stop 0
EQ:     Fill RC + 1, 1, 2
        Stop 0"
check_output "CmpLong: equal over two bytes" 2 "" "" -- "$cobexec" CMPL

# A USING parameter (address code 128 + parameter 0): the caller's item.
prog LSUB.zak LSUB 49 "        MovFillLong 0x80, 1, 0, RC + 1, 1, 0
        Ext 4"
asm LMAIN.zak <<'EOF'
        .program LMAIN
        .data
RC:     .value x"0000"
NAME:   .value "LSUB"
ARG:    .value "XYZ"
        .desc
D-NAME: .descriptor type=10, size=4, at=NAME
D-ARG:  .descriptor type=10, size=3, at=ARG
        .code
        Param D-ARG, 0
        Call D-NAME
        Stop 0
        .stackwords 4
EOF
check_output "MovFillLong from a USING parameter of the caller" 89 "" "" -- "$cobexec" LMAIN
asm LNONE.zak <<'EOF'
        .program LNONE
        .data
RC:     .value x"0000"
NAME:   .value "LSUB"
        .desc
D-NAME: .descriptor type=10, size=4, at=NAME
        .code
        Call D-NAME
        Stop 0
EOF
check_output "a USING parameter not passed: the report, and no address is formed" 255 "" \
  "Use of a LINKAGE data item not passed by the caller" -- "$cobexec" LNONE

# ---- STRING and UNSTRING ----
# "AB" by size, then "CD" delimited by "*": the target's first four bytes.
prog STRING.zak STRING 49 "        LdB D-T
        PrepString 0
        StringSize D-AB
        LdB D-X
        StringDelim D-CDX
        Cmp 4, T, EABCD
        JmpC SAME
        Fill RC + 1, 1, 1
        Stop 0
SAME:   Fill RC + 1, 1, 2
        Stop 0" 
check_output "STRING by size and by a delimiter" 2 "" "" -- "$cobexec" STRING
# UNSTRING "CD*E" delimited by "*" into AB: "CD".
prog UNSTR.zak UNSTR 49 "        LdB D-CDX
        PrepString 0
        UnstringDelim D-X, 0
        Unstring D-AB
        Cmp 2, AB, EABCD + 2
        JmpC SAME
        Fill RC + 1, 1, 1
        Stop 0
SAME:   Fill RC + 1, 1, 2
        Stop 0"
check_output "UNSTRING delimited into one receiver" 2 "" "" -- "$cobexec" UNSTR

# ---- Tests, loops and transfers ----
prog DECJMP.zak DECJMP 49 "        LdRegADirect 3
LOOP:   DecJmpRegA DONE
        AddBin 1, ONE + 1, RC + 2
        Jmp LOOP
DONE:   Stop 0"
check_output "DecJmpRegA counts regA down to 0" 3 "" "" -- "$cobexec" DECJMP
prog CMPB.zak CMPB 49 "        LdBNum D-NUM
        CmpNumBGtA D-DEC
        JmpNC BAD
        LdB D-AB
        CmpBEqA D-AB
        JmpNC BAD
        CmpBLtA D-CDX
        JmpNC BAD
        Fill RC + 1, 1, 1
        Stop 0
BAD:    Fill RC + 1, 1, 2
        Stop 0"
check_output "CmpNumBGtA and CmpBEqA, CmpBLtA" 1 "" "" -- "$cobexec" CMPB
prog JALTER.zak JALTER 49 "        LdRegADirect TARGET
        StRegAStack 1
        JmpAlter 1
        Fill RC + 1, 1, 1
        Stop 0
P-BODY: LdRegAStack 1
        JmpLongOV TARGET2
        Stop 0
TO:     Fill RC + 1, 1, 5
        Stop 0" "TARGET: .word 0, lo(P-BODY)
TARGET2: .word 0, lo(TO)"
check_output "JmpAlter through a slot, JmpLongOV through a paragraph entry" 5 "" "" -- "$cobexec" JALTER

# ---- PERFORM: the slot form, and the PERFORM stack (conversion flag 2) ----
prog PERF.zak PERF 49 "        Perform PARA
        AddBin 1, ONE + 1, RC + 2
        Stop 0
P-BODY: Fill RC + 1, 1, 5
        ParaEnd 1" "PARA:   .word 0, lo(P-BODY), 1"
check_output "Perform and ParaEnd through the return slot" 6 "" "" -- "$cobexec" PERF
prog PERFS.zak PERFS 49 "        Perform PARA
        AddBin 1, ONE + 1, RC + 2
        Stop 0
P-BODY: Fill RC + 1, 1, 5
        ParaEndRecur 2
        JmpC RET
        Fill RC + 1, 1, 9
        Stop 0
RET:    ParaEndRecur 1" "PARA:   .word 0, lo(P-BODY), 1" "        .convflags 2"
check_output "Perform on the PERFORM stack; ParaEndRecur of another tag goes on with condition -1" 6 "" "" \
  -- "$cobexec" PERFS
prog TSTDEC.zak TSTDEC 49 "        LdRegADirect 2
        StRegAStack 1
LOOP:   TstDecStack 1
        JmpC DONE
        AddBin 1, ONE + 1, RC + 2
        Jmp LOOP
DONE:   Stop 0"
check_output "TstDecStack counts the slot down" 2 "" "" -- "$cobexec" TSTDEC
prog STACK15.zak STACK15 49 "        StAStack15 D-NUM, 2
        LdRegAStack 2
        StRegAStack 3
        LdRegAStack 3
        LdRegABin W1
        AddRegA 41
        MultRegA 1
        TestIdx 42
LOOP:   DecJmpRegA DONE
        AddBin 1, ONE + 1, RC + 2
        Jmp LOOP
DONE:   Stop 0"
check_output "StAStack15, the slot and binary loads of regA, AddRegA, MultRegA" 42 "" "" -- "$cobexec" STACK15

# ---- File statements through the file layer ----
# File 1 does not exist: OPEN and READ set an error status, JmpFileErr
# takes it, CheckDecl finds no declarative and the program goes on. From
# version 32 on OPEN has its I/O parameter word and READ its byte; a
# following instruction decoded from the wrong place would not reach 5.
for v in 24 32 49; do
  if [ "$v" -ge 32 ]; then open='FileOpen 1, 0' read='ReadNoLock 1, 0'; else open='FileOpen 1' read='ReadNoLock 1'; fi
  prog FILES.zak FILES "$v" "        SetIOParams 3
        $open
        JmpFileErr E1
        Stop 0
E1:     $read
        JmpFileErr E2
        Stop 0
E2:     Fill RC + 1, 1, 4
        CheckDecl 1
        Fill RC + 1, 1, 5
        Stop 0"
  check_output "version $v: OPEN and READ of a missing file set the status" 5 "" "" -- "$cobexec" FILES
done

# ---- Screen options by version: the attribute byte from 24 on, TermDirect's from 32 on ----
for v in 20 24 32; do
  if [ "$v" -ge 24 ]; then attr='AlphaTermAttr 1, 2'; else attr='AlphaTermAttr 1'; fi
  if [ "$v" -ge 32 ]; then direct='TermDirect 1, 2'; else direct='TermDirect 1'; fi
  prog OPTS.zak OPTS "$v" "        $attr
        $direct
        SetLines 1
        SetRow 1
        SetColor 1
        SetCol 1
        Fill RC + 1, 1, 6
        Stop 0"
  check_output "version $v: the screen options take their version's bytes" 6 "" "" -- "$cobexec" OPTS
done

# ---- ACCEPT: Accept with two mode words, Accept14 with a word and a byte ----
# The lines come from the standard input; the second ACCEPT's letter ends
# in RETURN-CODE only when both instructions took their own bytes.
prog ASK.zak ASK 49 "        Accept D-T, 0, 0
        Mov1 T, RC + 1
        Accept14 D-T, 0, 0
        Mov1 T + 1, RC + 1
        Stop 0"
printf 'Abc\nxY\n' | "$cobexec" ASK >"$work/out" 2>"$work/err"
rc=$?
if [ "$rc" -eq 89 ]; then echo "ok   Accept and Accept14 read their lines"; else fail "Accept and Accept14: rc $rc (want 89)"; fi

# ---- ScreenSize: the terminal width the item asks for, refused as ON EXCEPTION ----
# RETURN-CODE 1 when the width changed, 2 when JmpC saw the refusal. xterm
# switches with W3/W8; dumb has neither, so 132 is refused there.
width_prog() { # FILE WIDTH-TEXT
  asm "$1" <<EOF
        .program SS
        .version 49
        .stackwords 4
        .data
RC:     .value x"0000"
W:      .value "$2"
        .desc
        .word 0
D-W:    .descriptor type=16, size=3, at=W, digits=3
        .code
        ScreenSize D-W
        JmpC NO
        Fill RC + 1, 1, 1
        Stop 0
NO:     Fill RC + 1, 1, 2
        Stop 0
EOF
}
esc=$(printf '\033')
while read -r term width rc seq; do
  width_prog SS.zak "$width"
  run env TERM=$term "$cobexec" SS
  got=$rc
  if [ "$got" -ne "$rc" ]; then fail "ScreenSize $width on $term: rc $got (want $rc)"; continue; fi
  if [ "$seq" != "-" ] && ! grep -qF "$esc$seq" "$work/out"; then fail "ScreenSize $width on $term: no $seq"; continue; fi
  if [ "$seq" = "-" ] && grep -qF "${esc}[?3" "$work/out"; then fail "ScreenSize $width on $term: a width switch"; continue; fi
  echo "ok   ScreenSize $width on $term"
done <<EOF
xterm 132 1 [?3h
xterm 080 1 [?3l
dumb 132 2 -
dumb 080 1 -
EOF

e2e_finish
