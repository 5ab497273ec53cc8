#!/bin/sh
# End-to-end checks of the embedding interface: a C program linking
# libcobexec calls programs assembled with objasm through zak_cobol, cobol,
# cobol_no_stop and cobol_exit_code, and jumps back with zaklongjmp.
# usage: embed_e2e.sh OBJASM EMBED_CALL
objasm=$1
embed=$2
. "$(dirname "$0")/e2e_lib.sh"

# A program that DISPLAYs "<ID> in", runs BODY (D-NAME is the name TARGET),
# DISPLAYs "<ID> out", sets its return code to HEX and ends with CONTROL.
prog() { # FILE PROGRAM-ID TARGET HEX BODY CONTROL
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
VALUE:  .value x"00$4"
IN:     .value "$2 in"
OUT:    .value "$2 out"
NAME:   .value "$3"
        .desc
        .word 0
D-IN:   .descriptor type=10, size=$((${#2} + 3)), at=IN
D-OUT:  .descriptor type=10, size=$((${#2} + 4)), at=OUT
D-NAME: .descriptor type=10, size=${#3}, at=NAME
        .code
        Ext 120, 0xC0, D-IN >> 8, D-IN & 255
$5
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
        Mov2NX VALUE, RC
        $6
EOF
}

prog RETPROG.zak RETPROG NONE 07 "" "Ext 4"
prog STOPPER.zak STOPPER NONE 03 "" "Stop 0"
prog FATAL.zak FATAL BADJUMP 00 "        Call D-NAME" "Stop 0"
prog SIGPROG.zak SIGPROG SIGNALME 00 "        Call D-NAME" "Stop 0"
prog LEVEL1.zak LEVEL1 LEVEL2 00 "        Call D-NAME" "Ext 4"
prog LEVEL2.zak LEVEL2 LEVEL3 00 "        Call D-NAME" "Ext 4"
prog LEVEL3.zak LEVEL3 JUMPBACK 00 "        Call D-NAME" "Ext 4"

# C$EXITINFO: the message (none: spaces), the COBOL exit code (0 while the
# program runs), the operating-system exit code of the last stop (3) and the
# signal number.
asm EXITINFO.zak <<'EOF'
        .program EXITINFO
        .data
RC:     .value x"0000"
ROUT:   .value "C$EXITINFO"
MSG:    .value "xxxx"
CODE:   .value "999"
OS:     .value "999"
SIG:    .value "999"
        .desc
        .word 0
D-R:    .descriptor type=10, size=10, at=ROUT
D-MSG:  .descriptor type=10, size=4, at=MSG
D-CODE: .descriptor type=16, size=3, at=CODE, digits=3
D-OS:   .descriptor type=16, size=3, at=OS, digits=3
D-SIG:  .descriptor type=16, size=3, at=SIG, digits=3
D-ALL:  .descriptor type=10, size=13, at=MSG
        .code
        Param D-MSG, 0
        Param D-CODE, 0
        Param D-OS, 0
        Param D-SIG, 0
        Call D-R
        Ext 120, 0xC0, D-ALL >> 8, D-ALL & 255
        Ext 4
EOF
check_output "C\$EXITINFO hands the exit information to a program" 0 \
  "STOPPER in
STOPPER out
stop: result=0 exit=3 msg=[] rc=3
    000003000
exitinfo: result=0 exit=1 msg=[] rc=3" "" -- "$embed" exitinfo

prog SAVER.zak SAVER SAVEHERE 00 "        Call D-NAME" "Ext 4"
asm FLIP.zak <<'EOF'
        .program FLIP
        .data
RC:     .value x"0000"
X:      .value "a"
        .desc
        .word 0
D-X:    .descriptor type=10, size=1, at=X
        .code
        Ext 120, 0xC0, D-X >> 8, D-X & 255
        Fill1 X, 'b'
        Ext 4
EOF

check_output "before start-up every call is refused; after it they run" 0 \
  "early: result=-1 exit=6 msg=[Illegal call] rc=0${nl}cobol: -1${nl}RETPROG in${nl}RETPROG out
started: result=0 exit=1 msg=[] rc=7" "" -- "$embed" early
prog OUTERP.zak OUTERP NESTED 00 "        Call D-NAME" "Ext 4"
check_output "a nested embedded call has its own depth entry and unwinds only its programs" 0 \
  "OUTERP in${nl}STOPPER in${nl}STOPPER out${nl}nested: result=0 exit=3 depth-stack=0${nl}OUTERP out
outer: result=0 depth-stack=-1" "" -- "$embed" nested
check_output "zak_register_sub returns the routine installed before" 0 \
  "first: none${nl}second: the first${nl}removed: none" "" -- "$embed" register
check_output "zak_cancel, zak_cancel_all and zak_unload free the programs; zak_unload_all keeps the rest" 0 \
  "a${nl}b${nl}a${nl}b${nl}a${nl}b${nl}a${nl}b" "" -- "$embed" cancel
check_output "zaklongjmp to a point deeper than the running program" 255 "SAVER in${nl}SAVER out" \
  "zaklongjmp: current stack less than jump point (new run unit?)" -- "$embed" shallow

check_output "a record of 72 bytes is refused, and so is every call after" 0 \
  "version: result=-1 exit=6 msg=[Call info version error] rc=0
after version: result=-1 exit=6 msg=[Illegal call] rc=0" "" -- "$embed" version
check_output "no record is refused" 0 "null: result=-1 exit=0 msg=[(null)] rc=0
exit code 0" "" -- "$embed" null

check_output "missing program, EXIT PROGRAM, STOP RUN twice, a fatal error, then Illegal call" 0 \
  "missing: result=-1 exit=4 msg=[NOSUCH: Program missing or inaccessible] rc=0
RETPROG in
RETPROG out
exit: result=0 exit=1 msg=[] rc=7
STOPPER in
STOPPER out
stop: result=0 exit=3 msg=[] rc=3
STOPPER in
STOPPER out
stop again: result=0 exit=3 msg=[] rc=3
FATAL in
fatal: result=-1 exit=6 msg=[zaklongjmp: invalid or previously used jump buffer] rc=3
after fatal: result=-1 exit=6 msg=[Illegal call] rc=0" \
  "zaklongjmp: invalid or previously used jump buffer" -- "$embed" calls

check_output "a signal ends the call with exit code 5; later calls are illegal" 0 \
  "SIGPROG in
signal: result=-1 exit=5 msg=[*** Program SIGPROG killed by user ***] rc=0
signal number 15
after signal: result=-1 exit=6 msg=[Illegal call] rc=0" "" -- "$embed" signal

check_output "cobol_no_stop twice, cobol of a missing program, cobol_exit_code sizes" 0 \
  "STOPPER in
STOPPER out
first: result=0 exit=3
STOPPER in
STOPPER out
second: result=0 exit=3
missing: result=-1 exit=4 size1=[]
size8=[NOSUCH:]" "" -- "$embed" short

check_output "with version errors ignored a short record gets only its own out fields" 0 \
  "RETPROG in
RETPROG out
short: result=0 exit=1 beyond=intact" "" -- "$embed" record

check_output "a name longer than the name buffer is a call error with the name cut" 0 \
  "long: result=-1 exit=4 length=304
long: missing" "" -- "$embed" long

check_output "debugging through a display host needs one" 0 \
  "debug: result=-1 exit=6 msg=[Thin client debugging not turned on (A_DEBUG_USING_THIN not set)] rc=0" \
  "" -- "$embed" debug 3
# RETPROG has no debug information: under the debugger it never stops.
check_output "a program under the debugger without debug information runs through" 0 \
  "RETPROG in${nl}RETPROG out${nl}debug: result=0 exit=1 msg=[] rc=7" "" -- "$embed" debug 9
check_output "a program the DEBUG setting lists runs under the debugger" 0 \
  "RETPROG in${nl}RETPROG out${nl}debug: result=0 exit=1 msg=[] rc=7" "" -- env "DEBUG=OTHER RETPROG" "$embed" debug 0
check_output "a program DEBUG does not list runs as it is" 0 \
  "RETPROG in${nl}RETPROG out${nl}debug: result=0 exit=1 msg=[] rc=7" "" -- env DEBUG=OTHER "$embed" debug 0
check_output "A_DEBUG replaces the record's debug method" 0 \
  "debug: result=-1 exit=6 msg=[Thin client debugging not turned on (A_DEBUG_USING_THIN not set)] rc=0" \
  "" -- env A_DEBUG=3 "$embed" debug 0

check_output "STOP RUN without no_stop ends the process with the return code" 3 "STOPPER in
STOPPER out" "" -- "$embed" stop

check_output "zaklongjmp leaves three levels, resumes with 1, and a record serves once" 255 \
  "LEVEL1 in
LEVEL2 in
LEVEL3 in
resumed: 1 depth-stack=-1
LEVEL1 in
LEVEL2 in
LEVEL3 in
LEVEL3 out
LEVEL2 out
LEVEL1 out
again: result=0 exit=1" "zaklongjmp: invalid or previously used jump buffer" -- "$embed" jump

e2e_finish
