#!/bin/sh
# End-to-end checks of the remote-call service: a peer program plays the
# remote program-call client on one end of a socket pair and drives
# "cobexec -b --zakconnect-server" on the other.
# usage: zakconnect_e2e.sh OBJASM COBEXEC PEER
objasm=$1
cobexec=$2
peer=$3
. "$(dirname "$0")/e2e_lib.sh"

# SETOK moves "OK" into its one USING item and ends with return code 7.
asm SETOK.zak <<'ASM'
        .program SETOK
        .using 0
        .data
RC:     .value x"0000"
SEVEN:  .value x"0007"
OK:     .value "OK"
        .code
        MovD 2, 1
        Mov2NX SEVEN, RC
        Ext 4
        .std linkage(0), 0, 2, 10
        .std 0, OK, 2, 10
        .end
ASM

# BADCALL calls a program that does not exist, which stops the run.
asm BADCALL.zak <<'ASM'
        .program BADCALL
        .data
RC:     .value x"0000"
NAME:   .value "NOSUCHX"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=7, at=NAME
        .code
        Call D-NAME
        Ext 4
ASM

if "$peer" "$cobexec" >"$work/out" 2>"$work/err"; then
  cat "$work/out"
else
  cat "$work/out"
  echo "  stderr: $(cat "$work/err")"
  failures=$((failures + 1))
fi
e2e_finish
