#!/bin/sh
# End-to-end checks of the display host's objects for a program run as the
# application host of thinpeer: a property set and read back through the
# peer's property store, a signal the display host fires while an ACCEPT
# waits (the program's procedure runs), and an object exception that
# reaches the program's procedure. The peer starts cobexec with one end of
# a socket pair in USE_SOCKET.
# usage: thinobj_e2e.sh OBJASM COBEXEC THINPEER
objasm=$1
cobexec=$2
peer=$3
. "$(dirname "$0")/e2e_lib.sh"

ok() {
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else
    echo "FAIL $1"
    echo "  log: $(cat "$work/log" 2>/dev/null)"
    echo "  out: $(cat "$work/out" 2>/dev/null)"
    echo "  stderr: $(cat "$work/err" 2>/dev/null)"
    failures=$((failures + 1))
  fi
}
count() { grep -c "^<- $1 " "$work/log"; }
peer() {
  opts=""
  while [ "$1" != "--" ]; do opts="$opts $1"; shift; done
  shift
  # shellcheck disable=SC2086
  "$peer" --log "$work/log" $opts -- "$cobexec" --app-host "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
}
# The texts the program DISPLAYed, in order, each followed by "|".
shown() { [ "$(sed -n 's/^<- TC_W_XDISPLAY\/0 [^|]*| "\([^"]*\)".*/\1|/p' "$work/log" | tr -d '\n')" = "$1" ]; }

# ---- A property of an object, set and read back ----

# OBJPROP: creates an object, sets its property 7 to "abc" with a value
# list, reads property 7 back into a ten-character item and shows it; then
# reads property 8, which was never set.
asm OBJPROP <<'ASM'
        .program OBJPROP
        .data
RC:     .value x"0000"
H:      .value x"00000000"
CLS:    .value "My.Object"
TABC:   .value "abc"
BUF:    .value "----------"
P7:     .value "0007"
P8:     .value "0008"
        .desc
        .word 0
D-RC:   .descriptor type=21, size=2, at=RC, digits=4
D-H:    .descriptor type=17, size=4, at=H, digits=9
D-CLS:  .descriptor type=10, size=9, at=CLS
D-ABC:  .descriptor type=10, size=3, at=TABC
D-BUF:  .descriptor type=10, size=10, at=BUF
D-7:    .descriptor type=16, size=4, at=P7, digits=4
D-8:    .descriptor type=16, size=4, at=P8, digits=4
        .code
        Ext2 0x80 | 45, D-CLS >> 8, D-CLS & 255
        Ext2 0x80 | 53, D-H >> 8, D-H & 255, 0
        Ext2 0x80 | 51, D-H >> 8, D-H & 255
        Param D-ABC, 0
        Ext2 0x80 | 13, D-7 >> 8, D-7 & 255, 0, 0, 1
        Ext2 0x80 | 51, D-H >> 8, D-H & 255
        LdB D-7
        Ext2 0x80 | 25, D-BUF >> 8, D-BUF & 255, 0, 0
        Ext 0x80 | 64, D-BUF >> 8, D-BUF & 255
        Display D-BUF, 0
        Ext2 0x80 | 51, D-H >> 8, D-H & 255
        LdB D-8
        Ext2 0x80 | 25, D-BUF >> 8, D-BUF & 255, 0, 0
        Ext 0x80 | 64, D-BUF >> 8, D-BUF & 255
        Display D-BUF, 0
        Stop 0
ASM
peer -- OBJPROP
sets=$(grep '^<- TC_SETORGETPROP/0 ' "$work/log")
ok "MODIFY of an object's property sends the value under the object's number, flags 0" \
  $([ "$rc" -eq 0 ] && echo "$sets" | sed -n 1p | grep -qF '| object=7 flags=0 member=0 count=1 [16/0 "abc"] values=0,1 |'; echo $?)
ok "INQUIRE of the property asks with flags 1 and the program shows the stored value" \
  $(echo "$sets" | sed -n 2p | grep -qF '| object=7 flags=1 member=0 count=0 values=0,1 |' &&
    shown "abc       |          |"; echo $?)

# ---- A signal fired by the display host ----

# SIGW: HELLO on line 5 and an ACCEPT beside it; return code 5 after an
# exception key.
asm SIGW <<'ASM'
        .program SIGW
        .data
RC:     .value x"0000"
FIVE:   .value x"0005"
ITEM:   .value ".........."
HELLO:  .value "HELLO"
V5:     .value "005"
V10:    .value "010"
        .desc
        .word 0
D-ITEM: .descriptor type=10, size=10, at=ITEM
D-HELLO: .descriptor type=10, size=5, at=HELLO
D-5:    .descriptor type=16, size=3, at=V5, digits=3
D-10:   .descriptor type=16, size=3, at=V10, digits=3
        .code
        SetRow D-5
        SetCol D-10
        Display D-HELLO, 0
        Accept D-ITEM, 0, 0
        JmpNC DONE
        Mov2NX FIVE, RC
DONE:   Stop 0
ASM
begin='answer 18 00000001 0000 0000'
# A termination report: key 13 with the text "a".
report='send 8 0 0000000d 01 0000 00 00 00 01 0000 0004 000c 00 0000000000000000000000 01 0002 6100'
printf '%s\nwait 18\nsend 74 0 01\nsend 74 0 02\n%s\n' "$begin" "$report" >"$work/signal.script"
peer --script "$work/signal.script" -- SIGW
# The runtime's procedure for signal 2 is its quit: the run stops with 254
# at once, inside the ACCEPT.
begin_at=$(grep -n '^<- TC_W_BEGIN_ACCEPT/' "$work/log" | head -1 | cut -d: -f1)
fired=$(grep -n '^-> TC_FIRE_SIGNAL/0 .*| 02$' "$work/log" | cut -d: -f1)
ok "the start sends the two procedures of signals 0 and 2 as action 5" \
  $(grep -q '^<- TC_W_SIGNAL/0 .*| 0005$' "$work/log" && grep -q '^<- TC_W_SIGNAL/0 .*| 0205$' "$work/log"; echo $?)
ok "a signal fired during the ACCEPT runs the program's procedure: the run stops with 254" \
  $([ "$rc" -eq 254 ] && [ -n "$begin_at" ] && [ -n "$fired" ] && [ "$begin_at" -lt "$fired" ]; echo $?)

printf '%s\nwait 18\nsend 74 0 01\n%s\n' "$begin" "$report" >"$work/nosignal.script"
peer --script "$work/nosignal.script" -- SIGW
ok "a fired signal whose action is the default does nothing: the ACCEPT ends with the report" \
  $([ "$rc" -eq 0 ] && grep -q '^-> TC_FIRE_SIGNAL/0 .*| 01$' "$work/log"; echo $?)

# ---- An object exception ----

# Code 0x80020009, source "Widget", description "Widget broke", no help
# file, the values 0 and 7, the short 3.
exception='send 87 0 80020009 0007 57696467657400 000d 5769646765742062726f6b6500 0000 00000000 00000007 0003'
printf '%s\nwait 18\n%s\n%s\n' "$begin" "$exception" "$report" >"$work/exception.script"
peer --script "$work/exception.script" -- SIGW
ok "an object exception reaches the program's procedure, which ends the run with its description" \
  $([ "$rc" -eq 255 ] && grep '^<- TC_W_MESSAGE_BOX/0 ' "$work/log" | grep -qF '"Widget broke'; echo $?)

e2e_finish
