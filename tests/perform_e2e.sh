#!/bin/sh
# End-to-end checks of PERFORM and paragraph flow, line-mode DISPLAY, the
# file-statement frame and the LINKAGE checks: cobexec runs programs
# assembled with objasm and the output and exit codes are compared.
# usage: perform_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# DISPLAY of a literal and of items, then STOP RUN.
asm SHOW.zak <<'EOF'
        .program SHOW
        .data
RC:     .value x"0000"
LIT:    .value "HELLO, WORLD"
NAME:   .value "Ada"
NUM:    .value x"0000002A"
        .desc
        .word 0
D-LIT:  .descriptor type=10, size=12, at=LIT
D-NAME: .descriptor type=10, size=3, at=NAME
D-NUM:  .descriptor type=30, size=4, at=NUM, digits=4
        .code
        Ext 120, 0xC0, D-LIT >> 8, D-LIT & 255
        Ext 120, 0xC0, D-NAME >> 8, D-NAME & 255
        Ext 120, 0xC0, D-NUM >> 8, D-NUM & 255
        Stop 0
EOF
check "DISPLAY writes to standard output" 0 "HELLO, WORLD${nl}Ada${nl}42" "" -- "$cobexec" SHOW

# The screen options of the next statement (line, column, size, colour,
# control text, an immediate option) are taken without effect in line mode;
# LdB loads a sender that StBA moves.
asm OPTS.zak <<'EOF'
        .program OPTS
        .data
RC:     .value x"0000"
LIT:    .value "HELLO"
NUM:    .value "12"
DST:    .value "....."
        .desc
        .word 0
D-LIT:  .descriptor type=10, size=5, at=LIT
D-NUM:  .descriptor type=16, size=2, at=NUM, digits=2
D-DST:  .descriptor type=10, size=5, at=DST
        .code
        SetRow D-NUM
        SetCol D-NUM
        SetLines D-NUM
        SetColor D-NUM
        NumTermAttr D-NUM, 1
        AlphaTermAttr D-LIT, 1
        TermDirect 42, 1
        LdB D-LIT
        StBA D-DST
        Ext 120, 0xC0, D-DST >> 8, D-DST & 255
        Stop 0
EOF
check "screen options before a line-mode DISPLAY; LdB and StBA" 0 "HELLO" "" -- "$cobexec" OPTS

# PERFORM A THRU B returns only after B; the PERFORM of A alone after A.
asm THRU.zak <<'EOF'
        .program THRU
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
TA:     .value "A"
TB:     .value "B"
TR:     .value "back"
        .desc
        .word 0
D-A:    .descriptor type=10, size=1, at=TA
D-B:    .descriptor type=10, size=1, at=TB
D-R:    .descriptor type=10, size=4, at=TR
P-AB:   .para A, 2
P-A:    .para A, 1
        .code
        PerformR P-AB
        Ext 120, 0xC0, D-R >> 8, D-R & 255
        PerformR P-A
        Ext 120, 0xC0, D-R >> 8, D-R & 255
        Stop 0
A:      Ext 120, 0xC0, D-A >> 8, D-A & 255
        ParaEndR 1
B:      Ext 120, 0xC0, D-B >> 8, D-B & 255
        ParaEndR 2
        Stop 0
EOF
check "PERFORM A THRU B" 0 "A${nl}B${nl}back${nl}A${nl}back" "" -- "$cobexec" THRU

# A paragraph that performs itself: with PERFORM_STACK 128 the 128th nested
# PERFORM is refused with message 833.
recursion() { # FILE LIMIT
  asm "$1" <<EOF
        .program REC
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
CNT:    .value x"0000"
        .desc
        .word 0
PR:     .para R, 1
LIM:    .word $2
        .code
        PerformDbgR PR
        Stop 0
R:      IncTstBinI 1, LIM
        JmpC DONE
        PerformDbgR PR
DONE:   ParaEndR 1
        .indirect 0, CNT
EOF
}
recursion REC127.zak 126
recursion REC128.zak 127
check "127 nested PERFORMs" 0 "" "" -- env PERFORM_STACK=128 "$cobexec" REC127
check "the 128th nested PERFORM" 255 "" "PERFORM stack overflow" -- env PERFORM_STACK=128 "$cobexec" REC128

# A file statement with a verb the frame does not know.
asm BADVERB.zak <<'EOF'
        .program BADVERB
        .data
RC:     .value x"0000"
        .code
        File 1, 99
        Stop 0
EOF
check "unknown file verb" 255 "" "*** Internal error #291 ***" -- "$cobexec" BADVERB

# MAIN passes 5 BY VALUE to SUB, which shows it as its 4-byte LINKAGE item
# and then checks a 5-byte use of it; OMIT passes nothing.
asm SUB.zak <<'EOF'
        .program SUB
        .using 0
        .data
RC:     .value x"0000"
        .desc
        .word 0
D-V:    .linkage 1
        .descriptor type=31, size=4, at=0, digits=10
        .code
        CheckParam 0, 0, 4, 0
        Ext 120, 0xC0, D-V >> 8, D-V & 255
        CheckParam 0, 0, 5, 0
        Stop 0
EOF
caller() { # FILE PROGRAM-ID PARAM-LINE
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
NAME:   .value "SUB"
FIVE:   .value "5"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=3, at=NAME
D-FIVE: .descriptor type=16, size=1, at=FIVE, digits=1
        .code
        $3
        Call D-NAME
        Stop 0
EOF
}
caller BYVAL.zak BYVAL "Param D-FIVE, 3"
caller OMIT.zak OMIT "Param 0, 0"
check "BY VALUE 5 arrives as a 4-byte binary" 255 "5" \
  "Passed USING item (#1) smaller than corresponding LINKAGE item" -- "$cobexec" BYVAL
check "an omitted argument" 255 "" "Use of a LINKAGE data item not passed by the caller" -- "$cobexec" OMIT

# A library routine called by name with its argument descriptor: SYSTEM
# runs the command line of its argument.
asm SYS.zak <<'EOF'
        .program SYS
        .data
RC:     .value x"0000"
NAME:   .value "SYSTEM"
CMD:    .value "echo from the shell"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=6, at=NAME
D-CMD:  .descriptor type=10, size=19, at=CMD
        .code
        Param D-CMD, 0
        Call D-NAME
        Stop 0
EOF
check "CALL SYSTEM" 0 "from the shell" "" -- "$cobexec" SYS

e2e_finish
