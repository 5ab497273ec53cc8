#!/bin/sh
# End-to-end checks of error and exit procedures: programs install others
# with CBL_ERROR_PROC and CBL_EXIT_PROC; exit procedures run by priority when
# the run ends (and before CHAIN), error procedures get the fatal message
# and run before the run ends. cobexec runs programs assembled with objasm.
# usage: errexit_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# A main program that DISPLAYs "<ID> in", calls ROUTINE once for each
# FLAG:NAME pair (FLAG: three digits and a sign, e.g. 064+ or 001-), runs
# BODY (D-NAME is the name TARGET), DISPLAYs "<ID> out", sets its return code
# to HEX unless KEEP is given and ends with CONTROL (default STOP RUN).
# settings: program directives such as .version.
installer() { # FILE PROGRAM-ID ROUTINE TARGET HEX BODY CONTROL SETTINGS PAIR...
  file=$1 id=$2 routine=$3 target=$4 hex=$5 body=$6 control=${7:-Stop 0} settings=$8
  shift 8
  data="" desc="" code="" k=0
  for pair in "$@"; do
    k=$((k + 1))
    flag=${pair%%:*} name=${pair#*:}
    data="$data
F$k:    .value \"$flag\"
P$k:    .value \"$name\""
    desc="$desc
D-F$k:  .descriptor type=18, size=4, at=F$k, digits=3
D-P$k:  .descriptor type=10, size=${#name}, at=P$k"
    code="$code
        Param D-F$k, 0
        Param D-P$k, 0
        Call D-R"
  done
  setrc="        Mov2NX VALUE, RC"
  [ "$hex" = KEEP ] && setrc="" && hex=00
  asm "$file" <<EOF
        .program $id
        $settings
        .data
RC:     .value x"0000"
VALUE:  .value x"00$hex"
IN:     .value "$id in"
OUT:    .value "$id out"
ROUT:   .value "$routine"
NAME:   .value "$target"
$data
        .desc
        .word 0
D-IN:   .descriptor type=10, size=$((${#id} + 3)), at=IN
D-OUT:  .descriptor type=10, size=$((${#id} + 4)), at=OUT
D-R:    .descriptor type=10, size=${#routine}, at=ROUT
D-NAME: .descriptor type=10, size=${#target}, at=NAME
$desc
        .code
        Ext 120, 0xC0, D-IN >> 8, D-IN & 255
$code
$body
        Ext 120, 0xC0, D-OUT >> 8, D-OUT & 255
$setrc
        $control
EOF
}

# A procedure that DISPLAYs "<ID> runs", runs BODY (D-NAME is TARGET), sets
# its return code to HEX and ends with CONTROL (default EXIT PROGRAM).
proc() { # FILE PROGRAM-ID HEX [CONTROL] [BODY] [TARGET]
  target=${6:-NONE}
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
VALUE:  .value x"00$3"
RUNS:   .value "$2 runs"
NAME:   .value "$target"
        .desc
        .word 0
D-RUNS: .descriptor type=10, size=$((${#2} + 5)), at=RUNS
D-NAME: .descriptor type=10, size=${#target}, at=NAME
        .code
        Ext 120, 0xC0, D-RUNS >> 8, D-RUNS & 255
${5:-}
        Mov2NX VALUE, RC
        ${4:-Ext 4}
EOF
}

# An error procedure that DISPLAYs the first LENGTH bytes of the text it
# receives, sets its return code to HEX and returns.
errproc() { # FILE PROGRAM-ID LENGTH HEX
  asm "$1" <<EOF
        .program $2
        .using 0
        .data
RC:     .value x"0000"
VALUE:  .value x"00$4"
RUNS:   .value "$2 runs"
        .desc
        .word 0
D-RUNS: .descriptor type=10, size=$((${#2} + 5)), at=RUNS
D-V:    .linkage 1
        .descriptor type=10, size=$3, at=0
        .code
        Ext 120, 0xC0, D-RUNS >> 8, D-RUNS & 255
        Ext 120, 0xC0, D-V >> 8, D-V & 255
        Mov2NX VALUE, RC
        Ext 4
EOF
}

# ---- Exit procedures ----

proc EXITA.zak EXITA 01
proc EXITB.zak EXITB 02
proc EXITC.zak EXITC 03
installer ORDER.zak ORDER CBL_EXIT_PROC NONE 05 "" "" "" 064+:EXITA 010+:EXITB 064+:EXITC
check "exit procedures run by priority, newest first among equals; the exit code stays" 5 \
  "ORDER in${nl}ORDER out${nl}EXITB runs${nl}EXITC runs${nl}EXITA runs" "" -- "$cobexec" ORDER

installer TWICE.zak TWICE CBL_EXIT_PROC NONE 00 "" "" "" 064+:exita 010+:EXITA
check "installing a name again replaces it, whatever its case" 0 \
  "TWICE in${nl}TWICE out${nl}EXITA runs" "" -- "$cobexec" TWICE

installer REMOVE.zak REMOVE CBL_EXIT_PROC NONE 00 "" "" "" 064+:EXITA 010+:EXITB 254+:EXITA
check "254 removes an exit procedure" 0 "REMOVE in${nl}REMOVE out${nl}EXITB runs" "" -- "$cobexec" REMOVE

# A query's answer is the RETURN-CODE, so STOP RUN exits with it.
installer QABSENT.zak QABSENT CBL_EXIT_PROC NONE KEEP "" "" "" 001-:NOSUCH
check "a query with -1 for a name that is not installed returns 255" 255 \
  "QABSENT in${nl}QABSENT out" "" -- "$cobexec" QABSENT
installer QEXIT.zak QEXIT CBL_EXIT_PROC NONE KEEP "" "" "" 042+:EXITA 200+:EXITA
check "a query among the exit procedures returns the priority" 42 \
  "QEXIT in${nl}QEXIT out${nl}EXITA runs" "" -- "$cobexec" QEXIT
installer QERR.zak QERR CBL_ERROR_PROC NONE KEEP \
  "" "" "" 000+:ERRA
asm QERR2.zak <<'EOF'
        .program QERR2
        .data
RC:     .value x"0000"
ROUT:   .value "CBL_ERROR_PROC"
ROUT2:  .value "CBL_EXIT_PROC"
F:      .value "000+"
Q:      .value "001-"
P:      .value "ERRA"
        .desc
        .word 0
D-R:    .descriptor type=10, size=14, at=ROUT
D-R2:   .descriptor type=10, size=13, at=ROUT2
D-F:    .descriptor type=18, size=4, at=F, digits=3
D-Q:    .descriptor type=18, size=4, at=Q, digits=3
D-P:    .descriptor type=10, size=4, at=P
        .code
        Param D-F, 0
        Param D-P, 0
        Call D-R
        Param D-Q, 0
        Param D-P, 0
        Call D-R2
        Stop 0
EOF
check "a query with -1 for an installed error procedure returns -1" 255 "" "" -- "$cobexec" QERR2

# CBL_GET_EXIT_INFO: a block whose first word is not 16 is 1009 (exit
# status 241), a good block outside an exit procedure 1006 (238); inside,
# the block gets the return code, 0 and 4 (the DISPLAY shows its bytes).
asm INFO.zak <<'EOF'
        .program INFO
        .data
RC:     .value x"0000"
ROUT:   .value "CBL_GET_EXIT_INFO"
BLOCK:  .value x"0C000000000000000000000000000000"
        .desc
        .word 0
D-R:    .descriptor type=10, size=17, at=ROUT
D-B:    .descriptor type=12, size=16, at=BLOCK
        .code
        Param D-B, 0
        Call D-R
        Stop 0
EOF
check "CBL_GET_EXIT_INFO with a first word of 12 returns 1009" 241 "" "" -- "$cobexec" INFO
asm INFOOUT.zak <<'EOF'
        .program INFOOUT
        .data
RC:     .value x"0000"
ROUT:   .value "CBL_GET_EXIT_INFO"
BLOCK:  .value x"10000000000000000000000000000000"
        .desc
        .word 0
D-R:    .descriptor type=10, size=17, at=ROUT
D-B:    .descriptor type=12, size=16, at=BLOCK
        .code
        Param D-B, 0
        Call D-R
        Stop 0
EOF
check "CBL_GET_EXIT_INFO outside an exit procedure returns 1006" 238 "" "" -- "$cobexec" INFOOUT
asm INFOPROC.zak <<'EOF'
        .program INFOPROC
        .data
RC:     .value x"0000"
ROUT:   .value "CBL_GET_EXIT_INFO"
BLOCK:  .value x"10000000FFFFFFFFFFFFFFFFFFFFFFFF"
        .desc
        .word 0
D-R:    .descriptor type=10, size=17, at=ROUT
D-B:    .descriptor type=12, size=16, at=BLOCK
        .code
        Param D-B, 0
        Call D-R
        Ext 120, 0xC0, D-B >> 8, D-B & 255
        Ext 4
EOF
installer INFOMAIN.zak INFOMAIN CBL_EXIT_PROC NONE 41 "" "" "" 001+:INFOPROC
run "$cobexec" INFOMAIN
tr -d '\000' <"$work/out" >"$work/out.nonul"
printf 'INFOMAIN in\nINFOMAIN out\n\020\000\000\000A\000\000\000\000\000\000\000\004\000\000\000\n' >"$work/want"
# Compared without NUL bytes, which a line-mode DISPLAY may drop.
if [ "$rc" -eq 65 ] && tr -d '\000' <"$work/want" | cmp -s - "$work/out.nonul" 2>/dev/null; then
  echo "ok   CBL_GET_EXIT_INFO inside an exit procedure fills the block"
else
  fail "CBL_GET_EXIT_INFO inside an exit procedure fills the block: rc $rc"
fi

installer THREE.zak THREE CBL_EXIT_PROC NONE 00 "" "" "" 001+:EXITA 002+:EXITB 003+:EXITC
check "with MAX_ERROR_AND_EXIT_PROCS 2 a third installation stops the run" 1 "THREE in" \
  "Too many error and exit procedures installed" -- env MAX_ERROR_AND_EXIT_PROCS=2 "$cobexec" THREE
installer V50.zak V50 CBL_ERROR_PROC NONE 00 "" "" ".version 50" 000+:ERRA
check "a program of version 50 cannot install procedures" 1 "V50 in" \
  "Error and exit procedures not implemented before version 5.1" -- "$cobexec" V50

# CHAIN runs the exit procedures first.
proc TARGET.zak TARGET 06 "Stop 0"
installer CHAINS.zak CHAINS CBL_EXIT_PROC TARGET 00 "        Ext 9, D-NAME, 0" "" "" 010+:EXITB
check "CHAIN runs the exit procedures before the new run unit" 6 \
  "CHAINS in${nl}EXITB runs${nl}TARGET runs" "" -- "$cobexec" CHAINS

# The limit also counts the procedures called: two before one CHAIN, a
# third before the next. At the end of the run the message is shown and the
# run ends as it was ending.
installer CHAIN3.zak CHAIN3 CBL_EXIT_PROC THIRD 00 "        Ext 9, D-NAME, 0" "" "" 001+:EXITA 002+:EXITB
installer THIRD.zak THIRD CBL_EXIT_PROC TARGET 00 "        Ext 9, D-NAME, 0" "" "" 003+:EXITC
check "with MAX_ERROR_AND_EXIT_PROCS 2 a third call stops the run" 1 \
  "CHAIN3 in${nl}EXITA runs${nl}EXITB runs${nl}THIRD in" \
  "Too many error and exit procedures called" -- env MAX_ERROR_AND_EXIT_PROCS=2 "$cobexec" CHAIN3
installer THIRDS.zak THIRDS CBL_EXIT_PROC NONE 05 "" "" "" 003+:EXITC
installer CHAIN4.zak CHAIN4 CBL_EXIT_PROC THIRDS 00 "        Ext 9, D-NAME, 0" "" "" 001+:EXITA 002+:EXITB
check "a third call at the end of the run is reported, and the run ends as it was" 5 \
  "CHAIN4 in${nl}EXITA runs${nl}EXITB runs${nl}THIRDS in${nl}THIRDS out" \
  "Too many error and exit procedures called" -- env MAX_ERROR_AND_EXIT_PROCS=2 "$cobexec" CHAIN4

# An exit procedure that does STOP RUN, or stops fatally, while the run is
# ending: the others still run once, and the run ends once with its own
# exit code.
proc EXITSTOP.zak EXITSTOP 09 "Stop 0"
proc EXITFAIL.zak EXITFAIL 00 "Ext 4" "        Call D-NAME" NOSUCH
installer STOPS.zak STOPS CBL_EXIT_PROC NONE 04 "" "" "" 001+:EXITSTOP 002+:EXITFAIL 003+:EXITA
check "exit procedures that stop do not stop the run again" 4 \
  "STOPS in${nl}STOPS out${nl}EXITSTOP runs${nl}EXITFAIL runs${nl}EXITA runs" "" -- "$cobexec" STOPS

# ---- Error procedures ----

errproc ERRA.zak ERRA 39 01
errproc ERRB.zak ERRB 39 01
errproc ERRZ.zak ERRZ 39 00
installer FAILS.zak FAILS CBL_ERROR_PROC NOSUCH 00 "        Call D-NAME" "" "" 000+:ERRA
check "an error procedure gets the message before the run ends with 255" 255 \
  "FAILS in${nl}ERRA runs${nl}NOSUCH: Program missing or inaccessible" \
  "NOSUCH: Program missing or inaccessible" -- "$cobexec" FAILS

installer FAILS2.zak FAILS2 CBL_ERROR_PROC NOSUCH 00 "        Call D-NAME" "" "" 000+:ERRA 000+:ERRB
check "error procedures run newest first" 255 \
  "FAILS2 in${nl}ERRB runs${nl}NOSUCH: Program missing or inaccessible${nl}ERRA runs${nl}NOSUCH: Program missing or inaccessible" \
  "NOSUCH: Program missing or inaccessible" -- "$cobexec" FAILS2

installer FAILS0.zak FAILS0 CBL_ERROR_PROC NOSUCH 00 "        Call D-NAME" "" "" 000+:ERRA 000+:ERRZ
check "an error procedure returning 0 ends the calls of the others" 255 \
  "FAILS0 in${nl}ERRZ runs${nl}NOSUCH: Program missing or inaccessible" \
  "NOSUCH: Program missing or inaccessible" -- "$cobexec" FAILS0

installer FAILSR.zak FAILSR CBL_ERROR_PROC NOSUCH 00 "        Call D-NAME" "" "" 000+:ERRA 001+:ERRA
check "a removed error procedure is not called" 255 "FAILSR in" \
  "NOSUCH: Program missing or inaccessible" -- "$cobexec" FAILSR

errproc ERRI.zak ERRI 60 01
installer FAILSI.zak FAILSI CBL_ERROR_PROC NOSUCH 00 "        Call D-NAME" "" "" 000+:ERRI
run "$cobexec" FAILSI
if [ "$rc" -eq 255 ] && grep -q '^FAILSI:[0-9a-f]\{6\} - NOSUCH: Program missing or inaccessible' "$work/out"; then
  fail "the program is named only under INCLUDE_PGM_INFO"
fi
run env INCLUDE_PGM_INFO=1 "$cobexec" FAILSI
if [ "$rc" -eq 255 ] && grep -q '^FAILSI:[0-9a-f]\{6\} - NOSUCH: Program missing' "$work/out"; then
  echo "ok   INCLUDE_PGM_INFO names the program and its address"
else
  fail "INCLUDE_PGM_INFO names the program and its address: rc $rc"
fi

# An error procedure that does STOP RUN, or fails itself: the next one
# still runs, and the run ends with the first error.
proc ERRSTOP.zak ERRSTOP 01 "Stop 0"
proc ERRFAIL.zak ERRFAIL 01 "Ext 4" "        Call D-NAME" OTHER
installer FAILSS.zak FAILSS CBL_ERROR_PROC NOSUCH 00 "        Call D-NAME" "" "" \
  000+:ERRA 000+:ERRFAIL 000+:ERRSTOP
check "error procedures that stop do not end the run before the others ran" 255 \
  "FAILSS in${nl}ERRSTOP runs${nl}ERRFAIL runs${nl}ERRA runs${nl}NOSUCH: Program missing or inaccessible" \
  "NOSUCH: Program missing or inaccessible" -- "$cobexec" FAILSS
if grep -q "OTHER" "$work/err"; then fail "the failing error procedure's own error is not reported"; fi

installer FAILSM.zak FAILSM CBL_ERROR_PROC NOSUCH 00 "        Call D-NAME" "" "" 000+:ERRA 000+:NOPROC
check "an error procedure that cannot be found does not keep the others from running" 255 \
  "FAILSM in${nl}ERRA runs${nl}NOSUCH: Program missing or inaccessible" \
  "NOSUCH: Program missing or inaccessible" -- "$cobexec" FAILSM

# Exit procedures also run after a fatal error, after the error procedures.
installer BOTH.zak BOTH CBL_ERROR_PROC NOSUCH 00 "        Call D-NAME" "" "" 000+:ERRA
installer BOTHM.zak BOTHM CBL_EXIT_PROC BOTH 00 "        Call D-NAME" "" "" 005+:EXITB
check "exit procedures run after the error procedures" 255 \
  "BOTHM in${nl}BOTH in${nl}ERRA runs${nl}NOSUCH: Program missing or inaccessible${nl}EXITB runs" \
  "NOSUCH: Program missing or inaccessible" -- "$cobexec" BOTHM

e2e_finish
