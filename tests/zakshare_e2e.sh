#!/bin/sh
# End-to-end checks of shared code: our zakshare server hands a program's
# code to one runtime to fill and to the next to attach; programs that are
# not listed, or that find no server, load privately; the server's stop
# removes every segment it made.
# usage: zakshare_e2e.sh OBJASM COBEXEC ZAKSHARE
objasm=$1
cobexec=$2
zakshare=$3
. "$(dirname "$0")/e2e_lib.sh"

# IPC keys of this run only (the server and the runtimes derive five keys
# from the base, all below base + 0x2000).
ZAKSHARE_IPC_KEY=$(printf '0x%x' $((($$ & 0x3FFFF) << 13)))
export ZAKSHARE_IPC_KEY
unset SHARED_CODE ZAKSHARE_TRACE ZAKSHARE_CONNECT_RETRIES
stop_server() { "$zakshare" -kill >/dev/null 2>&1; }
trap 'stop_server; rm -rf "$work"' EXIT

prog() { # FILE PROGRAM-ID
  asm "$1" <<ASM
        .program $2
        .data
RC:     .value x"0000"
TEXT:   .value "$2 runs"
        .desc
        .word 0
D-TEXT: .descriptor type=10, size=$((${#2} + 5)), at=TEXT
        .code
        Ext 120, 0xC0, D-TEXT >> 8, D-TEXT & 255
        Stop 0
ASM
}
prog SHPROG.zak SHPROG
prog OTHER.zak OTHER

has() { grep -qF -- "$1" "$work/err"; }
lacks() { ! grep -qF -- "$1" "$work/err"; }
expect() { # NAME CONDITION...
  name=$1
  shift
  if "$@"; then echo "ok   $name"; else fail "$name"; fi
}

# No server yet: the listed program still runs, privately.
SHARED_CODE=SHPROG check "without a server a listed program loads privately" 0 "SHPROG runs" "" -- "$cobexec" SHPROG

check "zakshare -start returns once the server listens" 0 "*" "" -- "$zakshare" -start
grep -q "^zakshare started, pid [0-9]*, port [0-9]*$" "$work/out" || fail "start line"

export ZAKSHARE_TRACE=0xc0
SHARED_CODE=SHPROG check "the first runtime runs the shared program" 0 "SHPROG runs" "" -- "$cobexec" SHPROG
expect "it fills the segment: LOAD, STATUS_PROGRAM (status 2), LOADED" \
  eval 'has "sending LOAD message" && has "status=2, shmid=" && has "sending LOADED message"'
SHARED_CODE=SHPROG check "a second runtime runs it from the segment" 0 "SHPROG runs" "" -- "$cobexec" SHPROG
expect "it attaches the filled segment: STATUS_PROGRAM status 1, no LOADED" \
  eval 'has "sending LOAD message" && has "status=1, shmid=" && has ", error=0" && lacks "sending LOADED message"'
expect "it gives the program back at the end: UNLOAD acknowledged" \
  eval 'has "sending UNLOAD message" && has "receiving ACK message"'

SHARED_CODE=OTHER check "a program not listed runs" 0 "SHPROG runs" "" -- "$cobexec" SHPROG
expect "it is not offered to the server" lacks "sending LOAD message"
SHARED_CODE=1 check "SHARED_CODE 1 shares every program" 0 "OTHER runs" "" -- "$cobexec" OTHER
expect "OTHER is loaded through the server" eval 'has "program_name='"'"'OTHER'"'"'" && has "sending LOADED message"'
unset ZAKSHARE_TRACE

check "zakshare -info lists what it serves" 0 "*" "" -- "$zakshare" -info
expect "SHPROG and OTHER are listed as loaded" \
  eval 'grep -q "^SHPROG .* loaded" "$work/out" && grep -q "^OTHER .* loaded" "$work/out"'
ids=$(sed -n 's/.* shmid=\([0-9]*\) .*/\1/p' "$work/out")

check "zakshare -kill stops the server" 0 "" "" -- "$zakshare" -kill
gone=1
for i in 1 2 3 4 5 6 7 8 9 10; do
  "$zakshare" -info >/dev/null 2>&1 || break
  sleep 0.2
done
[ -n "$ids" ] || gone=0
for id in $ids; do ipcs -m | awk '{print $2}' | grep -qx "$id" && gone=0; done
base=$(printf '%d' "$ZAKSHARE_IPC_KEY")
for off in 0 1 16 256 4096; do
  key=$(printf '0x%08x' $((base + off)))
  ipcs -m | grep -qi "^$key " && gone=0
done
expect "the program segments and the master block are gone" [ "$gone" -eq 1 ]
check "no server answers after the stop" 1 "" "no server is running" -- "$zakshare" -info

e2e_finish
