#!/bin/sh
# End-to-end checks of the process routines in programs that cobexec runs:
# the caller's name in a called program, the main program's own answer,
# C$RUN without a display host and C$CHAIN.
# usage: libroutines_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# A program that CALLs ROUTINE with one 10-byte item, DISPLAYs the item
# and ends with STOP RUN (its exit status is RETURN-CODE) or, with BODY,
# runs BODY first.
routine_prog() { # FILE PROGRAM-ID ROUTINE ITEM-TEXT [BODY]
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
RNAME:  .value "$3"
ITEM:   .value "$4"
        .desc
        .word 0
D-RN:   .descriptor type=10, size=${#3}, at=RNAME
D-IT:   .descriptor type=10, size=10, at=ITEM
        .code
${5:-}
        Param D-IT, 0
        Call D-RN
        Ext 120, 0xC0, D-IT >> 8, D-IT & 255
        Stop 0
EOF
}

asm MAINP.zak <<'EOF'
        .program MAINP
        .data
RC:     .value x"0000"
NAME:   .value "SUBP"
        .desc
D-NAME: .descriptor type=10, size=4, at=NAME
        .code
        Call D-NAME
        Stop 0
EOF
routine_prog SUBP.zak SUBP 'C$CALLEDBY' '??????????'
check "C\$CALLEDBY in a called program: the caller and 1" 1 "MAINP" "" -- "$cobexec" MAINP
routine_prog ALONE.zak ALONE 'C$CALLEDBY' '??????????'
check "C\$CALLEDBY in the main program: spaces and 0" 0 "" "" -- "$cobexec" ALONE
routine_prog RUNIT.zak RUNIT 'C$RUN' 'touch ran '
check "C\$RUN without a display host: -1" 255 "touch ran" "" -- "$cobexec" RUNIT
if [ -e ran ]; then fail "C\$RUN started its command"; else echo "ok   C\$RUN started nothing"; fi

# C$CHAIN ends the runtime and runs its command through $SHELL.
routine_prog CHAINP.zak CHAINP 'C$CHAIN' 'exit 3    '
check "C\$CHAIN replaces the run with the shell command" 3 "" "" -- env SHELL=/bin/sh "$cobexec" CHAINP
check "C\$CHAIN without a shell: message 862" 255 "" "Unable to load '/nonexistent/sh'" -- \
  env SHELL=/nonexistent/sh "$cobexec" CHAINP

e2e_finish
