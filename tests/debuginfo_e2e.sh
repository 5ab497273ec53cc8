#!/bin/sh
# End-to-end checks of a program's debug information: the paragraph trace
# names the paragraph a marker lies in, and a fatal stop reports the source
# file and line of the statement that failed. cobexec runs programs
# assembled with objasm.
# usage: debuginfo_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# DBGT: paragraph markers at the start, at P1 and inside P2, then a CALL of
# a missing program: its statement marker (line 8 of dbgt.cbl) at 0x14, the
# CALL at 0x15, the address reached 0x18. DEBUG adds the debug information.
dbgt() { # FILE DEBUG
  asm "$1" <<EOF
        .program DBGT
        .data
RC:     .value x"0000"
NAME:   .value "NOSUCH"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=6, at=NAME
        .code
        DbgEnterPara
        .nops 3
P1:     DbgEnterPara
        .nops 7
P2:     .nops 4
        DbgEnterPara
        .nops 3
S8:     DbgStatement
        Call D-NAME
        Stop 0
$2
EOF
}
dbgt DBGT.zak '        .dbgpara "P1", P1
        .dbgpara "P2", P2
        .dbgfile "dbgt.cbl"
        .dbgline P1, 5
        .dbgline S8, 8'
dbgt PLAIN.zak ''

check "trace at the start" 255 "" "DBGT: at Start, Thread " -- env PARAGRAPH_TRACE=1 "$cobexec" DBGT
check "trace at P1" 255 "" "DBGT: at P1, Thread " -- env PARAGRAPH_TRACE=1 "$cobexec" DBGT
check "trace inside P2" 255 "" "DBGT: in P2, Thread " -- env PARAGRAPH_TRACE=1 "$cobexec" DBGT
check "trace without symbols" 255 "" "DBGT: No symbols, Thread " -- env PARAGRAPH_TRACE=1 "$cobexec" PLAIN
check "no trace by default" 255 "" "" -- "$cobexec" DBGT
if grep -q "DBGT:" "$work/err"; then fail "a trace line without PARAGRAPH_TRACE"; fi

check "error location with debug information" 255 "" "COBOL error at 000018 in DBGT" -- "$cobexec" DBGT
if ! grep -qF '("dbgt.cbl", line 8)' "$work/err"; then fail "no source line in the report"; fi
check "error location without debug information" 255 "" "COBOL error at 000018 in DBGT" -- "$cobexec" PLAIN
if grep -qF '("' "$work/err"; then fail "a source line without debug information"; fi

e2e_finish
