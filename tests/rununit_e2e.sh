#!/bin/sh
# End-to-end checks of run units: CALL RUN starts a run unit that ends with
# its own STOP RUN and hands its return code to the caller; CHAIN replaces
# the run unit. cobexec runs programs assembled with objasm.
# usage: rununit_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# A program that DISPLAYs "<ID> in", runs BODY (which may use D-NAME, the
# name TARGET, and D-ARG, the text "HELLO"), DISPLAYs "<ID> out", sets its
# return code to HEX and ends with CONTROL (default STOP RUN).
prog() { # FILE PROGRAM-ID TARGET HEX BODY [CONTROL]
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
VALUE:  .value x"00$4"
IN:     .value "$2 in"
OUT:    .value "$2 out"
NAME:   .value "$3"
ARG:    .value "HELLO"
        .desc
        .word 0
D-IN:   .descriptor type=10, size=$((${#2} + 3)), at=IN
D-OUT:  .descriptor type=10, size=$((${#2} + 4)), at=OUT
D-NAME: .descriptor type=10, size=${#3}, at=NAME
D-ARG:  .descriptor type=10, size=5, at=ARG
        .code
        Ext 120, 0xC0, D-IN >> 8, D-IN & 255
$5
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Mov2NX VALUE, RC
        ${6:-Stop 0}
EOF
}

# A main program whose one parameter (8 bytes) it DISPLAYs.
asm SHOWARG.zak <<'EOF'
        .program SHOWARG
        .mainparam 0, 2, 8
        .data
RC:     .value x"0000"
P:      .space 8
        .desc
        .word 0
D-P:    .descriptor type=10, size=8, at=P
        .code
        Ext 120, 0xC0, D-P >> 8, D-P & 255
        Stop 0
EOF

# CALL RUN: the called run unit stops with its own STOP RUN and the caller
# goes on behind the CALL RUN, with the callee's return code in its data.
prog SUB.zak SUB NONE 07 ""
prog MAIN.zak MAIN SUB 00 "        Ext 47, D-NAME
        Stop 0"
check "STOP RUN of a CALL RUN returns to the caller with its return code" 7 \
  "MAIN in${nl}SUB in${nl}SUB out" "" -- "$cobexec" MAIN

# The caller's STOP RUN after the callee's ends the process with its own
# return code.
prog CALLER.zak CALLER SUB 03 "        Ext 47, D-NAME"
check "the caller's own STOP RUN ends the process" 3 \
  "CALLER in${nl}SUB in${nl}SUB out${nl}CALLER out" "" -- "$cobexec" CALLER

# Each CALL RUN nests: three run units need three STOP RUNs.
prog LEVEL3.zak LEVEL3 NONE 00 ""
prog LEVEL2.zak LEVEL2 LEVEL3 00 "        Ext 47, D-NAME"
prog LEVEL1.zak LEVEL1 LEVEL2 05 "        Ext 47, D-NAME"
check "three nested CALL RUNs" 5 \
  "LEVEL1 in${nl}LEVEL2 in${nl}LEVEL3 in${nl}LEVEL3 out${nl}LEVEL2 out${nl}LEVEL1 out" "" -- "$cobexec" LEVEL1

# The same program run twice by CALL RUN starts afresh each time.
prog TWICE.zak TWICE SUB 00 "        Ext 47, D-NAME
        Ext 47, D-NAME"
check "CALL RUN of one program twice" 0 \
  "TWICE in${nl}SUB in${nl}SUB out${nl}SUB in${nl}SUB out${nl}TWICE out" "" -- "$cobexec" TWICE

# A CALLed program that does a CALL RUN goes on behind it and returns to
# its own caller with EXIT PROGRAM.
prog CALLED.zak CALLED SUB 00 "        Ext 47, D-NAME" "Ext 4"
prog TOP.zak TOP CALLED 00 "        Call D-NAME"
check "a CALL RUN from a called program" 0 \
  "TOP in${nl}CALLED in${nl}SUB in${nl}SUB out${nl}CALLED out${nl}TOP out" "" -- "$cobexec" TOP

# CALL RUN ... USING: the argument reaches the new main program's parameter
# item (padded with spaces).
prog USING.zak USING SHOWARG 00 "        Param D-ARG, 0
        Ext 47, D-NAME"
check "CALL RUN USING hands the argument to the new run unit" 0 \
  "USING in${nl}HELLO${nl}USING out" "" -- "$cobexec" USING

# A program that cannot be found: fatal without ON EXCEPTION; with it the
# caller goes on.
prog MISS.zak MISS NOSUCH 00 "        Ext 47, D-NAME"
check "CALL RUN of a missing program is fatal" 255 "MISS in" "NOSUCH: Program missing or inaccessible" \
  -- "$cobexec" MISS
prog MISSX.zak MISSX NOSUCH 00 "        Ext 80
        Ext 47, D-NAME"
check "CALL RUN ON EXCEPTION of a missing program goes on" 0 "MISSX in${nl}MISSX out" "" -- "$cobexec" MISSX

# A fatal error inside a CALL RUN ends the whole run (and every run unit's
# memory goes with it).
prog SUBFAIL.zak SUBFAIL NOSUCH 00 "        Call D-NAME"
prog FAILS.zak FAILS SUBFAIL 00 "        Ext 47, D-NAME"
check "a fatal error inside a CALL RUN ends the run" 255 "FAILS in${nl}SUBFAIL in" \
  "NOSUCH: Program missing or inaccessible" -- "$cobexec" FAILS

# CHAIN: the run unit is replaced; its argument survives the freeing of the
# chaining program, and nothing behind the CHAIN runs.
prog CHAIN0.zak CHAIN0 SHOWARG 00 "        Param D-ARG, 0
        Ext 9, D-NAME, 0"
check "CHAIN hands its argument to the new main program" 0 "CHAIN0 in${nl}HELLO" "" -- "$cobexec" CHAIN0

# CHAIN with switch settings: "/A/C" is cut from the name.
prog CHAINSW.zak CHAINSW "SUB/A/C" 00 "        Ext 9, D-NAME, 1"
check "CHAIN to prog/A/C runs prog" 7 "CHAINSW in${nl}SUB in${nl}SUB out" "" -- "$cobexec" CHAINSW

# A CHAIN after a CALL RUN has returned still replaces the run unit.
prog AFTER.zak AFTER SUB 00 "        Ext 47, D-NAME
        Ext 9, D-NAME, 0"
check "CHAIN after a CALL RUN returned" 7 "AFTER in${nl}SUB in${nl}SUB out${nl}SUB in${nl}SUB out" "" \
  -- "$cobexec" AFTER

# A CALL RUN inside a CALL RUN after a nested one returned: the inner STOP
# RUNs still return to their callers.
prog INNER.zak INNER SUB 00 "        Ext 47, D-NAME
        Ext 47, D-NAME"
prog OUTER.zak OUTER INNER 00 "        Ext 47, D-NAME"
check "nested CALL RUNs after one returned" 0 \
  "OUTER in${nl}INNER in${nl}SUB in${nl}SUB out${nl}SUB in${nl}SUB out${nl}INNER out${nl}OUTER out" "" \
  -- "$cobexec" OUTER

e2e_finish
