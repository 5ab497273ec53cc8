#!/bin/sh
# End-to-end tests of I/O handler programs and byte-stream files on
# assembled programs: a SORT whose USING file a REPLACE handler reads, the
# line-sequential WRITE after AdvNone, and the CBL_ byte-stream routines
# called from COBOL.
# usage: iohandler_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
unset SORT_MEMORY SORT_FILES SORT_DIR USE_SYSTEM_QSORT USE_EXTSM ECN_3228 A_TRACE FILE_TRACE || true
check() { check_output "$@"; }

# USEH answers the USING file's statements: OPEN and CLOSE with "00",
# READ NEXT (operation 04) with three 30-byte records, then "10". The
# record goes to argument 3 at +12, its 16-bit length at +10.
asm USEH.zak <<'EOF'
        .program USEH
        .using 0, 1, 2, 3
        .data
RC:     .value x"0000"
OK:     .value "00"
ATEND:  .value "10"
LEN:    .value x"1E00"
NEW:    .value "KEY01-RECORD-OF-THIRTY-BYTES.."
CNT:    .value x"0000"
        .desc
        .word 0
LIM:    .word 3
        .code
        CmpCnstEqI 3, '4', 1
        JmpNC DONE
        IncTstBinI 8, LIM
        JmpC END
        MovI 5, 4, 2
        MovI 7, 6, 30
DONE:   MovI 2, 1, 2
        Ext 4
END:    MovI 9, 1, 2
        Ext 4
        .indirect linkage(3), 0
        .indirect 0, OK
        .indirect linkage(0), 2
        .indirect linkage(2), 10
        .indirect 0, LEN
        .indirect linkage(2), 12
        .indirect 0, NEW
        .indirect 0, CNT
        .indirect 0, ATEND
EOF

# SORT of variable-length records (flags 2), file 0 (key: its first 5
# bytes) USING file 1 GIVING file 2, both
# line sequential with variable-length records of at most 80 bytes. The
# REPLACE handler is named for the input phase and removed (an omitted
# name) before the output phase, which the runtime writes itself.
asm SORTH.zak <<'EOF'
        .program SORTH
        .stackwords 4
        .file org=1, access=1, kind=0, record=SREC, max=80, min=1, variable=1
        .file org=1, access=1, kind=1, assign=D-IN, record=IREC, max=80, min=1, variable=1
        .file org=1, access=1, kind=1, assign=D-OUT, record=OREC, max=80, min=1, variable=1
        .data
RC:     .value x"0000"
RDN:    .value "C$REDIRECT"
STG1:   .value "1"
FRM1:   .value "1"
HNAME:  .value "USEH"
FIN:    .value "in.txt"
FOUT:   .value "out.txt"
SREC:   .space 80
IREC:   .value "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"
OREC:   .space 80
DONE:   .value "DONE"
        .desc
        .word 0
D-RDN:  .descriptor type=10, size=10, at=RDN
D-STG1: .descriptor type=10, size=1, at=STG1
D-FRM1: .descriptor type=10, size=1, at=FRM1
D-HN:   .descriptor type=10, size=4, at=HNAME
D-IN:   .descriptor type=10, size=6, at=FIN
D-OUT:  .descriptor type=10, size=7, at=FOUT
D-K1:   .descriptor type=10, size=5, at=SREC
D-DONE: .descriptor type=10, size=4, at=DONE
        .code
        Param D-STG1, 0
        Param D-FRM1, 0
        Param D-HN, 0
        Call D-RDN
        Ext 82
        .byte 2
        .word 0
        .byte 1
        .word 0
        .byte 1
        .word D-K1
        .byte 1
        .word 1
        .byte 1
        .word 2
IN:     Ext 83
        JmpNC IN
        Ext 84
        Param D-STG1, 0
        Param D-FRM1, 0
        Param 0, 0
        Call D-RDN
OUT:    Ext 85
        JmpNC OUT
        Ext 86
        Ext 120, 0xC0, D-DONE >> 8, D-DONE & 255
        Stop 0
EOF
# The exit code is the RETURN-CODE that C$REDIRECT leaves (1).
check "SORT USING a file that a REPLACE handler reads" 1 "DONE" "" -- "$cobexec" SORTH
want="KEY01-RECORD-OF-THIRTY-BYTES..
KEY01-RECORD-OF-THIRTY-BYTES..
KEY01-RECORD-OF-THIRTY-BYTES.."
if [ "$(cat out.txt)" = "$want" ]; then echo "ok   ... the GIVING file holds three records of 30 bytes"
else fail "GIVING file: $(od -c out.txt | head -5)"; fi
if [ ! -f in.txt ]; then echo "ok   ... the USING file was never opened by the runtime"; else fail "in.txt made"; fi

# Ext 117 AdvNone before each WRITE of a line-sequential file.
asm ADV.zak <<'EOF'
        .program ADV
        .file org=1, access=1, kind=1, assign=D-FN, record=REC, max=3
        .data
RC:     .value x"0000"
FN:     .value "adv.txt"
REC:    .space 3
AAA:    .value "AAA"
BBB:    .value "BBB"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FN
        .code
        File 0, 52, 4
        MovNX AAA, REC, 3
        Ext 117
        File 0, 116
        MovNX BBB, REC, 3
        Ext 117
        File 0, 116
        File 0, 10, 0
        Stop 0
EOF
check "WRITE after AdvNone" 0 "" "" -- "$cobexec" ADV
if [ "$(cat adv.txt)" = "AAA${nl}BBB" ] && [ "$(wc -c <adv.txt)" -eq 8 ]; then echo "ok   ... no empty lines"
else fail "adv.txt: $(od -c adv.txt)"; fi

# CBL_CREATE_FILE (access 3), CBL_WRITE_FILE of 10 bytes at offset 5000,
# CBL_CLOSE_FILE: the exit code is the last RETURN-CODE. Then
# CBL_OPEN_FILE of a missing file: 14622, exit code 14622 mod 256 = 30.
bytes() { # FILE PROGRAM-ID FILE-NAME
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
CREATE: .value "CBL_CREATE_FILE"
OPEN:   .value "CBL_OPEN_FILE"
WRITE:  .value "CBL_WRITE_FILE"
CLOSE:  .value "CBL_CLOSE_FILE"
NAME:   .value "$3 "
ACCESS: .value x"03"
ZERO:   .value x"00"
HANDLE: .value x"00000000"
OFFSET: .value x"0000000000001388"
COUNT:  .value x"0000000A"
DATA:   .value "0123456789"
        .desc
        .word 0
D-CRE:  .descriptor type=10, size=15, at=CREATE
D-OPN:  .descriptor type=10, size=13, at=OPEN
D-WRI:  .descriptor type=10, size=14, at=WRITE
D-CLO:  .descriptor type=10, size=14, at=CLOSE
D-NAME: .descriptor type=10, size=$((${#3} + 1)), at=NAME
D-ACC:  .descriptor type=10, size=1, at=ACCESS
D-ZERO: .descriptor type=10, size=1, at=ZERO
D-HAN:  .descriptor type=10, size=4, at=HANDLE
D-OFF:  .descriptor type=10, size=8, at=OFFSET
D-CNT:  .descriptor type=10, size=4, at=COUNT
D-DATA: .descriptor type=10, size=10, at=DATA
        .code
$(cat)
        Stop 0
EOF
}
bytes CREATE.zak CREATE made.bin <<'EOF'
        Param D-NAME, 0
        Param D-ACC, 0
        Param D-ZERO, 0
        Param D-ZERO, 0
        Param D-HAN, 0
        Call D-CRE
        Param D-HAN, 0
        Param D-OFF, 0
        Param D-CNT, 0
        Param D-ZERO, 0
        Param D-DATA, 0
        Call D-WRI
        Param D-HAN, 0
        Call D-CLO
EOF
check "CBL_CREATE_FILE, CBL_WRITE_FILE, CBL_CLOSE_FILE" 0 "" "" -- "$cobexec" CREATE
head -c 5000 /dev/zero >want.bin
printf 0123456789 >>want.bin
if cmp -s want.bin made.bin; then echo "ok   ... 5010 bytes, the first 5000 zero"; else fail "made.bin: $(wc -c <made.bin) bytes"; fi
bytes MISSING.zak MISSING none.bin <<'EOF'
        Param D-NAME, 0
        Param D-ACC, 0
        Param D-ZERO, 0
        Param D-ZERO, 0
        Param D-HAN, 0
        Call D-OPN
EOF
check "CBL_OPEN_FILE of a missing file returns 14622" 30 "" "" -- "$cobexec" MISSING

# C$REDIRECT from a program of the older instruction format (version 49):
# its result 1 ends the run with exit code 1 before the program goes on
# (which would exit with 7).
asm OLD.zak <<'EOF'
        .program OLD
        .version 49
        .stackwords 4
        .data
RC:     .value x"0000"
RDN:    .value "C$REDIRECT"
ZERO:   .value "0"
ONE:    .value "1"
HN:     .value "USEH"
        .desc
        .word 0
D-RDN:  .descriptor type=10, size=10, at=RDN
D-ZERO: .descriptor type=10, size=1, at=ZERO
D-ONE:  .descriptor type=10, size=1, at=ONE
D-HN:   .descriptor type=10, size=4, at=HN
        .code
        Param D-ZERO, 0
        Param D-ONE, 0
        Param D-HN, 0
        Call D-RDN
        Fill RC + 1, 1, 7
        Stop 0
EOF
check "C\$REDIRECT in a version-49 program ends the run" 1 "" "" -- "$cobexec" OLD

e2e_finish
