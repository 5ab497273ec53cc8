#!/bin/sh
# The file statements find a program's files through a table of where its
# descriptions lie, kept per program: a program cancelled and loaded again,
# and another program that may be loaded where it was, each get their own
# files and FILE STATUS items. FA's table holds a line-sequential and a
# relative description, FB's the same two the other way round (tables of
# one size, second descriptions at other places), so a table of places kept
# across the cancel would give FB bytes in the middle of a description.
# usage: filecancel_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

prog() { # FILE PROGRAM-ID FILE0 FILE1 NAME0 NAME1
  asm "$1" <<EOF
        .program $2
$3
$4
        .data
RC:     .value x"0000"
FN0:    .value "$5"
FN1:    .value "$6"
RK:     .value "000000001"
R0:     .space 20
R1:     .space 20
LINE:   .value "$2 -- --"
        .desc
        .word 0
D-FN0:  .descriptor type=10, size=12, at=FN0
D-FN1:  .descriptor type=10, size=12, at=FN1
D-RK:   .descriptor type=16, size=9, at=RK, digits=9
D-FS0:  .descriptor type=10, size=2, at=LINE + 3
D-FS1:  .descriptor type=10, size=2, at=LINE + 6
D-LINE: .descriptor type=10, size=8, at=LINE
        .code
        File 1, 52, 2                   ; OPEN INPUT of a missing file: 35
        File 0, 52, 4                   ; OPEN OUTPUT: 00
        File 0, 10, 0
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Ext 4
EOF
}
seq0='        .file org=1, access=1, kind=3, assign=D-FN0, record=R0, status=D-FS0, max=20'
seq1='        .file org=1, access=1, kind=3, assign=D-FN1, record=R1, status=D-FS1, max=20'
rel0='        .file org=2, access=2, assign=D-FN0, record=R0, status=D-FS0, max=20, relkey=D-RK'
rel1='        .file org=2, access=2, assign=D-FN1, record=R1, status=D-FS1, max=20, relkey=D-RK'
# The same sizes throughout, the two descriptions the other way round.
prog FA.zak FA "$seq0" "$rel1" "fa-out0.txt " "nosuch-a.rel"
prog FB.zak FB "$rel0" "$seq1" "fb-out0.rel " "nosuch-b.txt"
asm MAIN.zak <<'EOF'
        .program MAIN
        .data
RC:     .value x"0000"
NA:     .value "FA"
NB:     .value "FB"
        .desc
D-NA:   .descriptor type=10, size=2, at=NA
D-NB:   .descriptor type=10, size=2, at=NB
        .code
        Call D-NA
        Cancel D-NA
        Call D-NB
        Cancel D-NB
        Call D-NA
        Call D-NB
        Stop 0
EOF

want="FA 00 35
FB 00 35
FA 00 35
FB 00 35"
for lc in 0 1; do
  rm -f fa-out0.txt fb-out0.rel
  check_output "each program its own files and status items (LOGICAL_CANCELS $lc)" 0 "$want" "" -- \
    env LOGICAL_CANCELS=$lc "$cobexec" MAIN
done

e2e_finish
