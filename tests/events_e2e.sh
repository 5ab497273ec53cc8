#!/bin/sh
# End-to-end checks of event procedures of floating windows and of the
# hand-over of input between windows and COBOL threads, on a terminal (tmux,
# 80 x 24): programs assembled with objasm, keys sent with send-keys.
# usage: events_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

# F1 of the test terminal switches windows; Enter in the switch takes the
# window it outlines.
printf 'KEYSTROKE EDIT=SWITCH_WINDOW k1\n' >"$work/switch.cfg"

# typed NAME WAIT-ROW WAIT-TEXT KEYS...: runs NAME, sends the keys ("-l
# text" types text, "sleep" waits a little more), then waits until row
# WAIT-ROW shows WAIT-TEXT and captures the screen.
typed() {
  name=$1 wait_row=$2 wait_text=$3
  shift 3
  start_pane "$work/typed-$name" "$name" zt-keys "$A_TERMCAP" A_CONFIG="$work/switch.cfg" ${envs:-}
  sleep 0.8
  for k in "$@"; do
    case $k in
      -l*) tm send-keys -l "${k#-l}" ;;
      mid) sleep 0.3; tm capture-pane -p >"$d/mid" ;;
      sleep) sleep 0.5 ;;
      *) tm send-keys "$k" ;;
    esac
    sleep 0.3
  done
  i=0
  while :; do
    tm capture-pane -p >"$d/screen"
    sed -n "${wait_row}p" "$d/screen" | grep -q "$wait_text" && break
    [ $i -ge 50 ] && break
    sleep 0.1
    i=$((i + 1))
  done
  end_pane
}

# One window program: modeless W1 (5 x 20 at line 3, column 5, whole cells)
# with the event procedure EP, modeless W2 (at line 12, column 40) without
# one, and an ACCEPT of ITEM in W2. EP notes in FLAG whether the
# event-status item shows a Cmd-Activate (type 6) of W1, moves ACT into the
# item's last byte, and overwrites the whole item first (it is EVTSIZE
# bytes long). Row 22 shows ITEM, FLAG, the key's CRT STATUS byte 1 and the
# item's last 4 bytes after the ACCEPT.
window_program() { # NAME ACT EVTSIZE
  {
    cat <<ASM
        .program $1
        .eventstatus D-EVT
        .crtstatus D-CRT
        .stackwords 8
        .data
RC:     .value x"0000"
H1:     .value x"00000000"
H2:     .value x"00000000"
EVT:    .value "$(printf "%${3}s" | tr ' ' 'E')"
ITEM:   .value "    "
FLAG:   .value "-"
ACT:    .value x"0$2"
SIX:    .value x"0006"
CRT:    .value "   "
STARS:  .value "$(printf '%60s' | tr ' ' '*')"
ASM
    for n in 1 3 5 6 8 12 20 22 24 40; do printf 'V%s:     .value "%04d"\n' $n $n; done
    cat <<ASM
        .desc
        .word 0
PEP:    .para EP, 1
D-EVT:  .descriptor type=10, size=$3, at=EVT
D-TYPE: .descriptor type=10, size=2, at=EVT + 2
D-WIN:  .descriptor type=10, size=4, at=EVT + 4
D-H1:   .descriptor type=10, size=4, at=H1
D-H2:   .descriptor type=10, size=4, at=H2
D-ITEM: .descriptor type=10, size=4, at=ITEM
D-FLAG: .descriptor type=10, size=1, at=FLAG
D-SIX:  .descriptor type=10, size=2, at=SIX
D-CRT:  .descriptor type=10, size=3, at=CRT
D-REST: .descriptor type=10, size=4, at=EVT + $3 - 4
ASM
    for n in 1 3 5 6 8 12 20 22 24 40; do echo "D-$n:    .descriptor type=16, size=4, at=V$n, digits=4"; done
    cat <<ASM
        .code
        SetRow D-24
        SetCol D-1
        Display D-FLAG, 0
        SetRow D-3
        SetCol D-5
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        TermDirect PEP, 2
        Window D-H1, 2, 0, 4, 0x0E
        SetRow D-12
        SetCol D-40
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-H2, 2, 0, 4, 0x0E
        SetRow D-1
        SetCol D-1
        Accept D-ITEM, 0, 0
        CloseWindow D-H2
        CloseWindow D-H1
        SetRow D-22
        SetCol D-1
        Display D-ITEM, 0
        SetCol D-6
        Display D-FLAG, 0
        SetCol D-8
        Display D-CRT, 0
        SetCol D-12
        Display D-REST, 0
        SetRow D-24
        SetCol D-1
        Accept D-FLAG, 0, 0
        Stop 0
EP:     LdB D-TYPE
        CmpBEqA D-SIX
        JmpNC EPEND
        LdB D-WIN
        CmpBEqA D-H1
        JmpNC EPEND
        Fill1 FLAG, 'Y'
EPEND:  Mov STARS, EVT, $3
        Mov ACT, EVT + 24, 1
        ParaEndNR 1
        .end
ASM
  } | asm "$1.zak"
}

window_program KEEP 3 25
typed KEEP 22 . F1 Enter sleep -lok Enter
ok_if "SWITCH_WINDOW runs W1's procedure with a Cmd-Activate of W1 in the event-status item" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c6)\" = Y ]"
ok_if "action 3 leaves the ACCEPT waiting: the typed text reaches the item after the event" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c1-4)\" = 'ok  ' ] && [ \"\$(sed -n 22p '$d/screen' | cut -c8)\" = 0 ]"

window_program ENDS 9 25
typed ENDS 22 . F1 Enter
ok_if "action 9 lets the activation end the ACCEPT as an event (CRT STATUS 4)" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c6)\" = Y ] && [ \"\$(sed -n 22p '$d/screen' | cut -c8)\" = 4 ] &&
    [ \"\$(sed -n 22p '$d/screen' | cut -c1-4)\" = '    ' ]"

# A 60-byte event-status item that the procedure overwrites whole holds its
# own bytes again behind the event's first 24 after the ACCEPT (which the
# activation ended: such an item carries no action).
window_program LONG 3 60
typed LONG 22 . F1 Enter
ok_if "a 60-byte event-status item gets back all its bytes beyond the event's" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c12-15)\" = EEEE ] && [ \"\$(sed -n 22p '$d/screen' | cut -c8)\" = 4 ]"

# Two COBOL threads, each with its own floating window (style 0x10000: the
# window belongs to the thread that made it) and an ACCEPT in it. The
# initial thread makes WA (line 3), the started one WB (line 12) after it:
# WB is active, so "ab" reaches the started thread, while the initial one
# waits for its window. The started thread shows what it got and stops;
# WB goes with it, WA is active again and "cd" reaches the initial thread.
# Row 22: the started thread's item, then the initial thread's.
asm TWO.zak <<'ASM'
        .program TWO
        .data
RC:     .value x"0000"
MAINH:  .value x"00000000"
NEWH:   .value x"00000000"
HA:     .value x"00000000"
HB:     .value x"00000000"
ITEMA:  .value "    "
ITEMB:  .value "    "
X:      .value "-"
V1:     .value "0001"
V3:     .value "0003"
V5:     .value "0005"
V6:     .value "0006"
V12:    .value "0012"
V20:    .value "0020"
V22:    .value "0022"
V24:    .value "0024"
V40:    .value "0040"
        .desc
        .word 0
D-MAINH: .descriptor type=10, size=4, at=MAINH
D-NEWH: .descriptor type=10, size=4, at=NEWH
D-HA:   .descriptor type=10, size=4, at=HA
D-HB:   .descriptor type=10, size=4, at=HB
D-A:    .descriptor type=10, size=4, at=ITEMA
D-B:    .descriptor type=10, size=4, at=ITEMB
D-X:    .descriptor type=10, size=1, at=X
D-1:    .descriptor type=16, size=4, at=V1, digits=4
D-3:    .descriptor type=16, size=4, at=V3, digits=4
D-5:    .descriptor type=16, size=4, at=V5, digits=4
D-6:    .descriptor type=16, size=4, at=V6, digits=4
D-12:   .descriptor type=16, size=4, at=V12, digits=4
D-20:   .descriptor type=16, size=4, at=V20, digits=4
D-22:   .descriptor type=16, size=4, at=V22, digits=4
D-24:   .descriptor type=16, size=4, at=V24, digits=4
D-40:   .descriptor type=16, size=4, at=V40, digits=4
        .code
        SetRow D-24
        SetCol D-1
        Display D-X, 0
        SetRow D-3
        SetCol D-5
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-HA, 2, 0, 5, 0x0E
        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEWH
        Ext2 8, 2
        CmpBEqA D-MAINH
        JmpNC OTHER
        SetRow D-1
        SetCol D-1
        Accept D-A, 0, 0
        CloseWindow D-HA
        SetRow D-22
        SetCol D-1
        Display D-B, 0
        SetCol D-6
        Display D-A, 0
        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0
        Stop 0
OTHER:  SetRow D-12
        SetCol D-40
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-HB, 2, 0, 5, 0x0E
        SetRow D-1
        SetCol D-1
        Accept D-B, 0, 0
        Ext2 27, 0
ASM
typed TWO 22 cd -lab Enter sleep mid -lcd Enter
ok_if "the thread whose window is active takes \"ab\"; the other waits for its window" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c1-4)\" = 'ab  ' ]"
ok_if "the stopped thread's window is gone from the screen, the other's is still there" \
  sh -c "! sed -n 12p '$d/mid' | cut -c40-61 | grep -q '[^ ]' && sed -n 3p '$d/mid' | cut -c5-26 | grep -q '[^ ]'"
ok_if "then \"cd\" reaches the other thread's ACCEPT" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c6-9)\" = cd ] && grep -q rc=0 '$d/rc'"

# The same with an entry field in WA, accepted after a second (the started
# thread has made WB and waits in its field by then): the control ACCEPT
# waits for its window while the started thread's field takes "ab", and
# takes "cd" once WA is active again.
asm TWOC.zak <<'ASM'
        .program TWOC
        .data
RC:     .value x"0000"
MAINH:  .value x"00000000"
NEWH:   .value x"00000000"
HA:     .value x"00000000"
HB:     .value x"00000000"
ITEMA:  .value "    "
ITEMB:  .value "    "
X:      .value "-"
V1:     .value "0001"
V3:     .value "0003"
V5:     .value "0005"
V6:     .value "0006"
V12:    .value "0012"
V20:    .value "0020"
V22:    .value "0022"
V24:    .value "0024"
V40:    .value "0040"
HC:     .value x"00000000"
SLEEP:  .value "C$SLEEP"
        .desc
        .word 0
D-MAINH: .descriptor type=10, size=4, at=MAINH
D-NEWH: .descriptor type=10, size=4, at=NEWH
D-HA:   .descriptor type=10, size=4, at=HA
D-HB:   .descriptor type=10, size=4, at=HB
D-A:    .descriptor type=10, size=4, at=ITEMA
D-B:    .descriptor type=10, size=4, at=ITEMB
D-X:    .descriptor type=10, size=1, at=X
D-1:    .descriptor type=16, size=4, at=V1, digits=4
D-3:    .descriptor type=16, size=4, at=V3, digits=4
D-5:    .descriptor type=16, size=4, at=V5, digits=4
D-6:    .descriptor type=16, size=4, at=V6, digits=4
D-12:   .descriptor type=16, size=4, at=V12, digits=4
D-20:   .descriptor type=16, size=4, at=V20, digits=4
D-22:   .descriptor type=16, size=4, at=V22, digits=4
D-24:   .descriptor type=16, size=4, at=V24, digits=4
D-40:   .descriptor type=16, size=4, at=V40, digits=4
D-HC:   .descriptor type=10, size=4, at=HC
D-SLEEP: .descriptor type=10, size=7, at=SLEEP
        .code
        SetRow D-24
        SetCol D-1
        Display D-X, 0
        SetRow D-3
        SetCol D-5
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-HA, 2, 0, 5, 0x0E
        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEWH
        Ext2 8, 2
        CmpBEqA D-MAINH
        JmpNC OTHER
        Param D-1, 0
        Call D-SLEEP
        NumTermAttr D-1, 5
        NumTermAttr D-1, 6
        NumTermAttr D-3, 3
        Ext2 0x80 | 9, D-HC >> 8, D-HC & 255, 2
        Ext2 0x80 | 11, D-A >> 8, D-A & 255, D-HC >> 8, D-HC & 255, 0, 0
        CloseWindow D-HA
        SetRow D-22
        SetCol D-1
        Display D-B, 0
        SetCol D-6
        Display D-A, 0
        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0
        Stop 0
OTHER:  SetRow D-12
        SetCol D-40
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-HB, 2, 0, 5, 0x0E
        SetRow D-1
        SetCol D-1
        Accept D-B, 0, 0
        Ext2 27, 0
ASM
typed TWOC 22 cd sleep sleep sleep -lab Enter sleep mid -lcd Enter
ok_if "a control ACCEPT waits for its window while the other thread's field takes \"ab\"" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c1-4)\" = 'ab  ' ]"
ok_if "then \"cd\" reaches the control of the waiting thread" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c6-9)\" = cd ] && grep -q rc=0 '$d/rc'"

# A called subprogram's windows: SUB makes W1 with its procedure EP and W2
# with an ACCEPT. EP notes "P" and performs EXIT PROGRAM: that ends the
# nested run only; the activation ends SUB's ACCEPT, SUB goes on behind it
# (row 20 shows the note and "S") and returns to CALLER ("M"). STAY is the
# same without the ACCEPT: CANCELS cancels it and waits in an ACCEPT of its
# own; the procedure, whose program is gone, runs nothing at the event.
sub_program() { # NAME WAIT
  asm "$1.zak" <<ASM
        .program $1
        .stackwords 8
        .data
RC:     .value x"0000"
H1:     .value x"00000000"
H2:     .value x"00000000"
ITEM:   .value "    "
P:      .value "P"
Q:      .value "Q"
MARK:   .value " "
S:      .value "S"
V1:     .value "0001"
V3:     .value "0003"
V5:     .value "0005"
V12:    .value "0012"
V20:    .value "0020"
V40:    .value "0040"
        .desc
        .word 0
PEP:    .para EP, 1
D-H1:   .descriptor type=10, size=4, at=H1
D-H2:   .descriptor type=10, size=4, at=H2
D-ITEM: .descriptor type=10, size=4, at=ITEM
D-MARK: .descriptor type=10, size=1, at=MARK
D-S:    .descriptor type=10, size=1, at=S
D-1:    .descriptor type=16, size=4, at=V1, digits=4
D-3:    .descriptor type=16, size=4, at=V3, digits=4
D-5:    .descriptor type=16, size=4, at=V5, digits=4
D-12:   .descriptor type=16, size=4, at=V12, digits=4
D-20:   .descriptor type=16, size=4, at=V20, digits=4
D-40:   .descriptor type=16, size=4, at=V40, digits=4
        .code
        SetRow D-3
        SetCol D-5
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        TermDirect PEP, 2
        Window D-H1, 2, 0, 4, 0x0E
        SetRow D-12
        SetCol D-40
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-H2, 2, 0, 4, 0x0E
$2
        Ext 4
EP:     Mov P, MARK, 1
        Ext 4
        Mov Q, MARK, 1
        ParaEndNR 1
ASM
}
sub_program SUB '        SetRow D-1
        SetCol D-1
        Accept D-ITEM, 0, 0
        CloseWindow D-H2
        CloseWindow D-H1
        SetRow D-20
        SetCol D-1
        Display D-MARK, 0
        SetCol D-3
        Display D-S, 0'
sub_program STAY ''
main_program() { # NAME SUBPROGRAM BODY
  asm "$1.zak" <<ASM
        .program $1
        .data
RC:     .value x"0000"
NAME:   .value "$2"
M:      .value "M"
X:      .value "-"
V1:     .value "0001"
V5:     .value "0005"
V20:    .value "0020"
V24:    .value "0024"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=${#2}, at=NAME
D-M:    .descriptor type=10, size=1, at=M
D-X:    .descriptor type=10, size=1, at=X
D-1:    .descriptor type=16, size=4, at=V1, digits=4
D-5:    .descriptor type=16, size=4, at=V5, digits=4
D-20:   .descriptor type=16, size=4, at=V20, digits=4
D-24:   .descriptor type=16, size=4, at=V24, digits=4
        .code
        SetRow D-24
        SetCol D-1
        Display D-X, 0
        Call D-NAME
$3
        SetRow D-20
        SetCol D-5
        Display D-M, 0
        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0
        Stop 0
ASM
}
main_program CALLER SUB ''
typed CALLER 20 M F1 Enter
ok_if "EXIT PROGRAM in the event procedure ends the nested run; SUB goes on behind its ACCEPT and returns" \
  sh -c "[ \"\$(sed -n 20p '$d/screen' | cut -c1-5)\" = 'P S M' ] && grep -q rc=0 '$d/rc'"
main_program CANCELS STAY '        Cancel D-NAME
        SetRow D-1
        SetCol D-1
        Accept D-X, 0, 0'
typed CANCELS 20 M F1 Enter
ok_if "the procedure of a cancelled program does not run and the run goes on" \
  sh -c "grep -q M '$d/screen' && ! grep -q P '$d/screen' && grep -q rc=0 '$d/rc'"

# Message interrupts: the initial thread ACCEPTs with a message source (any
# sender) while the started one sleeps a second, SENDs to it and stops. The
# SEND ends the waiting ACCEPT with CRT STATUS "5" and key 95 and the
# exception; row 22 shows "EXC" (or "NOX"), the status and the item.
asm MSG.zak <<'ASM'
        .program MSG
        .crtstatus D-CRT
        .data
RC:     .value x"0000"
MAINH:  .value x"00000000"
NEWH:   .value x"00000000"
ITEM:   .value "    "
CRT:    .value "..."
TEXT:   .value "hello"
SECS:   .value "1"
NAME:   .value "C$SLEEP"
EXC:    .value "EXC"
NOX:    .value "NOX"
X:      .value "-"
V1:     .value "0001"
V5:     .value "0005"
V10:    .value "0010"
V22:    .value "0022"
V24:    .value "0024"
        .desc
        .word 0
D-MAINH: .descriptor type=10, size=4, at=MAINH
D-NEWH: .descriptor type=10, size=4, at=NEWH
D-ITEM: .descriptor type=10, size=4, at=ITEM
D-CRT:  .descriptor type=10, size=3, at=CRT
D-CRTS: .descriptor type=10, size=2, at=CRT
D-TEXT: .descriptor type=10, size=5, at=TEXT
D-SECS: .descriptor type=16, size=1, at=SECS, digits=1
D-NAME: .descriptor type=10, size=7, at=NAME
D-EXC:  .descriptor type=10, size=3, at=EXC
D-NOX:  .descriptor type=10, size=3, at=NOX
D-X:    .descriptor type=10, size=1, at=X
D-1:    .descriptor type=16, size=4, at=V1, digits=4
D-5:    .descriptor type=16, size=4, at=V5, digits=4
D-10:   .descriptor type=16, size=4, at=V10, digits=4
D-22:   .descriptor type=16, size=4, at=V22, digits=4
D-24:   .descriptor type=16, size=4, at=V24, digits=4
        .code
        SetRow D-24
        SetCol D-1
        Display D-X, 0
        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEWH
        Ext2 8, 2
        CmpBEqA D-MAINH
        JmpNC OTHER
        SetRow D-1
        SetCol D-1
        TermDirect 0, 6
        Accept D-ITEM, 0, 0
        JmpC GOTEXC
        SetRow D-22
        SetCol D-1
        Display D-NOX, 0
        Jmp SHOW
GOTEXC: SetRow D-22
        SetCol D-1
        Display D-EXC, 0
SHOW:   SetCol D-5
        Display D-CRTS, 0
        SetCol D-10
        Display D-ITEM, 0
        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0
        Stop 0
OTHER:  Param D-SECS, 0
        Call D-NAME
        TermDirect 1, 6
        AlphaTermAttr D-MAINH, 6
        Ext2 29, D-TEXT
        Ext2 27, 0
ASM
typed MSG 22 X
ok_if "a SEND from the other thread ends the waiting ACCEPT: CRT STATUS 5, the exception, the item untouched" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c1-6)\" = 'EXC 5' ] && grep -q rc=0 '$d/rc'"

# A procedure runs on the thread that attached it: the initial thread makes
# W1 with EP and waits to RECEIVE; the started one makes W2 and ACCEPTs in
# it. Activating W1 runs EP on the initial thread (it notes the thread it
# runs on) with action 3; the started thread's ACCEPT goes on, takes "ok",
# SENDs it and stops. Row 22: "A" when EP ran on the initial thread, then
# the message.
asm ONA.zak <<'ASM'
        .program ONA
        .stackwords 8
        .eventstatus D-EVT
        .data
RC:     .value x"0000"
MAINH:  .value x"00000000"
NEWH:   .value x"00000000"
RUNNER: .value x"00000000"
H1:     .value x"00000000"
H2:     .value x"00000000"
EVT:    .space 25
ITEM:   .value "    "
BUF:    .value "...."
YES:    .value "A"
NO:     .value "B"
X:      .value "-"
V1:     .value "0001"
V3:     .value "0003"
V5:     .value "0005"
V12:    .value "0012"
V20:    .value "0020"
V22:    .value "0022"
V24:    .value "0024"
V40:    .value "0040"
        .desc
        .word 0
PEP:    .para EP, 1
D-MAINH: .descriptor type=10, size=4, at=MAINH
D-NEWH: .descriptor type=10, size=4, at=NEWH
D-RUN:  .descriptor type=10, size=4, at=RUNNER
D-H1:   .descriptor type=10, size=4, at=H1
D-H2:   .descriptor type=10, size=4, at=H2
D-EVT:  .descriptor type=10, size=25, at=EVT
D-ITEM: .descriptor type=10, size=4, at=ITEM
D-BUF:  .descriptor type=10, size=4, at=BUF
D-YES:  .descriptor type=10, size=1, at=YES
D-NO:   .descriptor type=10, size=1, at=NO
D-X:    .descriptor type=10, size=1, at=X
D-1:    .descriptor type=16, size=4, at=V1, digits=4
D-3:    .descriptor type=16, size=4, at=V3, digits=4
D-5:    .descriptor type=16, size=4, at=V5, digits=4
D-12:   .descriptor type=16, size=4, at=V12, digits=4
D-20:   .descriptor type=16, size=4, at=V20, digits=4
D-22:   .descriptor type=16, size=4, at=V22, digits=4
D-24:   .descriptor type=16, size=4, at=V24, digits=4
D-40:   .descriptor type=16, size=4, at=V40, digits=4
        .code
        SetRow D-24
        SetCol D-1
        Display D-X, 0
        SetRow D-3
        SetCol D-5
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        TermDirect PEP, 2
        Window D-H1, 2, 0, 4, 0x0E
        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEWH
        Ext2 8, 2
        CmpBEqA D-MAINH
        JmpNC OTHER
        TermDirect 1, 6
        AlphaTermAttr D-NEWH, 7
        Ext2 30, D-BUF
        CloseWindow D-H1
        SetRow D-22
        SetCol D-1
        LdB D-RUN
        CmpBEqA D-MAINH
        JmpNC ONB
        Display D-YES, 0
        Jmp SHOW
ONB:    Display D-NO, 0
SHOW:   SetCol D-3
        Display D-BUF, 0
        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0
        Stop 0
OTHER:  SetRow D-12
        SetCol D-40
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-H2, 2, 0, 4, 0x0E
        SetRow D-1
        SetCol D-1
        Accept D-ITEM, 0, 0
        CloseWindow D-H2
        TermDirect 1, 6
        AlphaTermAttr D-MAINH, 6
        Ext2 29, D-ITEM
        Ext2 27, 0
EP:     Ext2 8, 2
        StBA D-RUN
        Fill1 EVT + 24, 3
        ParaEndNR 1
ASM
typed ONA 22 ok F1 Enter sleep -lok Enter
ok_if "W1's procedure runs on the thread that made W1 while the other thread waits in ACCEPT, which goes on" \
  sh -c "[ \"\$(sed -n 22p '$d/screen' | cut -c1-5)\" = 'A ok' ] && grep -q rc=0 '$d/rc'"

e2e_finish
