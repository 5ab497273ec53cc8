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

e2e_finish
