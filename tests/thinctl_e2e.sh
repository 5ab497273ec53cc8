#!/bin/sh
# End-to-end checks of graphical programs run as the application host of
# thinpeer, the scripted display host: controls (their creation with the
# presence word and title, events for them by handle and tag, a value read
# back from the display host), bitmaps and fonts. The peer starts cobexec
# with one end of a socket pair in USE_SOCKET.
# usage: thinctl_e2e.sh OBJASM COBEXEC THINPEER
objasm=$1
cobexec=$2
peer=$3
. "$(dirname "$0")/e2e_lib.sh"

ok() {
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else
    echo "FAIL $1"
    echo "  log: $(cat "$work/log" 2>/dev/null)"
    echo "  stderr: $(cat "$work/err" 2>/dev/null)"
    failures=$((failures + 1))
  fi
}
has() { grep -qF -- "$1" "$work/log"; }
lacks() { ! grep -qF -- "$1" "$work/log"; }
# The messages of CODE/METHOD the runtime sent.
count() { grep -c "^<- $1 " "$work/log"; }
sent_last() { sed -n "s/^<- \([^/ ]*\).*/\1/p" "$work/log" | tail -1; }

# peer PEER-OPTIONS... -- PROGRAM: thinpeer starts the runtime on PROGRAM.
peer() {
  opts=""
  while [ "$1" != "--" ]; do opts="$opts $1"; shift; done
  shift
  # shellcheck disable=SC2086
  "$peer" --log "$work/log" $opts -- "$cobexec" --app-host "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
}

# program NAME: the code from standard input with the data all programs share.
program() {
  name=$1
  code=$(cat)
  {
    echo "        .program $name"
    echo "        .data"
    echo 'RC:     .value x"0000"'
    echo 'FIVE:   .value x"0005"'
    echo 'H:      .value x"00000000"'
    echo 'H2:     .value x"00000000"'
    for n in 0 1 2 3 4 5 7 10 12 24 101; do printf 'V%s:     .value "%04d"\n' $n $n; done
    echo 'TOK:    .value "OK"'
    echo 'TABC:   .value "abc"'
    echo 'BUF:    .value "----------"'
    echo 'X:      .value "x"'
    echo 'NBMP:   .value "W$BITMAP"'
    echo 'NFONT:  .value "W$FONT"'
    echo 'NMENU:  .value "W$MENU"'
    echo 'MENU:   .value x"00000000"'
    echo 'RES:    .value x"00000000"'
    echo 'MINUS1: .value x"FFFFFFFF"'
    echo 'TOPEN:  .value "&Open"'
    echo 'NPROG:  .value "W$PROGRESSDIALOG"'
    echo 'TCOPY:  .value "Copying"'
    echo 'DLG:    .value x"00000000"'
    echo 'PIC:    .value "pic.bmp"'
    echo 'DIR:    .value "."'
    echo 'PLOGO:  .value "LOGO   "'
    echo 'FH:     .value x"00000000"'
    echo 'NUM:    .value "00000"'
    # A font description: kind 0, a 41-byte name, style bytes, the angle.
    echo 'FD:     .value x"00000000"'
    printf 'FDN:    .value "%-41s"\n' Courier
    echo 'FDS:    .value x"00000000000000"'
    echo 'FDA:    .value x"0000"'
    echo '        .desc'
    echo '        .word 0'
    echo 'D-RC:   .descriptor type=21, size=2, at=RC, digits=4'
    echo 'D-H:    .descriptor type=10, size=4, at=H'
    echo 'D-H2:   .descriptor type=10, size=4, at=H2'
    for n in 0 1 2 3 4 5 7 10 12 24 101; do echo "D-$n:    .descriptor type=16, size=4, at=V$n, digits=4"; done
    echo 'D-OK:   .descriptor type=10, size=2, at=TOK'
    echo 'D-ABC:  .descriptor type=10, size=3, at=TABC'
    echo 'D-BUF:  .descriptor type=10, size=10, at=BUF'
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    echo 'D-NBMP: .descriptor type=10, size=8, at=NBMP'
    echo 'D-NFONT: .descriptor type=10, size=6, at=NFONT'
    echo 'D-NMENU: .descriptor type=10, size=6, at=NMENU'
    echo 'D-MENU: .descriptor type=21, size=4, at=MENU, digits=9'
    echo 'D-RES:  .descriptor type=21, size=4, at=RES, digits=9'
    echo 'D-M1:   .descriptor type=21, size=4, at=MINUS1, digits=9'
    echo 'D-OPEN: .descriptor type=10, size=5, at=TOPEN'
    echo 'D-NPROG: .descriptor type=10, size=16, at=NPROG'
    echo 'D-COPY: .descriptor type=10, size=7, at=TCOPY'
    echo 'D-DLG:  .descriptor type=21, size=4, at=DLG, digits=9'
    echo 'D-PIC:  .descriptor type=10, size=7, at=PIC'
    echo 'D-DIR:  .descriptor type=10, size=1, at=DIR'
    echo 'D-FH:   .descriptor type=10, size=4, at=FH'
    echo 'D-FHN:  .descriptor type=21, size=4, at=FH, digits=9'
    echo 'D-FD:   .descriptor type=10, size=54, at=FD'
    echo 'D-NUM:  .descriptor type=16, size=5, at=NUM, digits=5'
    echo '        .code'
    echo "$code"
    echo '        Stop 0'
    echo '        .std 0, NUM, 5, 16, 5, 0'
  } | asm "$name"
}
at() { printf '        NumTermAttr D-%s, 5\n        NumTermAttr D-%s, 6\n' "$1" "$2"; }
title() { printf '        Ext 0x80 | 32, D-%s >> 8, D-%s & 255, 2\n' "$1" "$1"; }
create() { printf '        Ext2 0x80 | 9, D-%s >> 8, D-%s & 255, %s\n' "$1" "$1" "$2"; }
call() {
  n=$1
  shift
  for a in "$@"; do echo "        Param $a, 0"; done
  echo "        Call D-N$n"
}
show() { echo "        Ext 120, 0xC0, $1 >> 8, $1 & 255"; }
wait_at_bottom='        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0
        JmpNC DONE
        Mov2NX FIVE, RC
DONE:   Stop 0'

# The display host begins the entry (result 1, no text, cursor 0).
begin='answer 18 00000001 0000 0000'
# event TYPE WINDOW CONTROL TAG: a TC_QUEUE_EVENT record with no mouse and
# no termination part.
event() { echo "$1 $2 $3 0000 0000 00000000 00 00000000 00000000 $4 0000000000000000000000 00"; }

# ---- A push button with a title and colours ----

program BUTTON <<ASM
$(at 3 5)
        NumTermAttr D-10, 3
        NumTermAttr D-4, 58
        NumTermAttr D-1, 59
$(title OK)
$(create H 3)
$wait_at_bottom
ASM
{
  printf '%s\nwait 18\n' "$begin"
  echo "request 12 0 77 $(event 0001 MAIN CTL1 TAG1)"
} >"$work/button.script"
peer --script "$work/button.script" -- BUTTON
create_line=$(grep '^<- TC_W_CONTROL/100 ' "$work/log" | head -1)
presence=$(echo "$create_line" | sed -n 's/.* presence=0x\([0-9a-f]*\) .*/\1/p')
ok "a push button arrives as CONTROL_CREATE of kind 3 with its title" \
  $(echo "$create_line" | grep -qF 'kind=3 "OK" tag=' && [ "$(count TC_W_CONTROL/100)" -eq 1 ]; echo $?)
ok "its presence word has the colours (0x0010) and the title (0x1000)" \
  $([ -n "$presence" ] && [ $((0x$presence & 0x1010)) -eq $((0x1010)) ]; echo $?)
ok "an event for the button under its handle and tag is queued and ends the ACCEPT" \
  $([ "$rc" -eq 5 ] && grep -q '^<- TC_QUEUE_EVENT/0 id=77 flag=1 hdr=11 len=8 | [0-9]* 1 |' "$work/log"; echo $?)

{
  printf '%s\nwait 18\n' "$begin"
  echo "request 12 0 78 $(event 0001 MAIN CTL1 00000999)"
  echo "request 12 0 79 $(event 0001 MAIN CTL1 TAG1)"
} >"$work/stale.script"
peer --script "$work/stale.script" -- BUTTON
ok "an event with another tag is stale (action 3, not queued); the right tag still is" \
  $(grep -q '^<- TC_QUEUE_EVENT/0 id=78 flag=1 hdr=11 len=8 | 3 0 |' "$work/log" &&
    grep -q '^<- TC_QUEUE_EVENT/0 id=79 flag=1 hdr=11 len=8 | [0-9]* 1 |' "$work/log" && [ "$rc" -eq 5 ]; echo $?)

# ---- A value read back from the display host ----

# An entry field whose value the program inquires and shows on line 20.
program VALUE <<ASM
$(at 5 10)
        NumTermAttr D-10, 3
        AlphaTermAttr D-ABC, 2
$(create H 2)
        Ext2 0x80 | 14, D-H >> 8, D-H & 255
        Ext2 0x80 | 24, D-BUF >> 8, D-BUF & 255, 106
        Display D-BUF, 0
ASM
# GET_VALUE's answer: the number, the text "typed" (a text value of 6), the
# result.
printf 'answer 5/106 00000000 06 7479706564 00000001\n' >"$work/value.script"
peer --script "$work/value.script" -- VALUE
ok "the entry field goes with its value (0x0200)" \
  $(grep '^<- TC_W_CONTROL/100 ' "$work/log" | grep -q 'kind=2 '; echo $?)
ok "INQUIRE of the value asks the display host once and gets its text" \
  $([ "$rc" -eq 0 ] && [ "$(count TC_W_CONTROL/106)" -eq 1 ] && has '"typed     "'; echo $?)

# A grid's value is never asked of the display host; property 7 of a
# kind-15 control naming a directory goes with time 0 and size 0 and waits.
program GRID <<ASM
$(at 5 10)
        NumTermAttr D-10, 3
$(create H 12)
        Ext2 0x80 | 14, D-H >> 8, D-H & 255
        Ext2 0x80 | 24, D-BUF >> 8, D-BUF & 255, 106
$(at 10 10)
        NumTermAttr D-10, 3
$(create H2 15)
        Ext2 0x80 | 14, D-H2 >> 8, D-H2 & 255
        LdB D-DIR
        Ext2 0x80 | 13, D-7 >> 8, D-7 & 255, 0, 0, 1
ASM
printf 'answer 5/115 00000001\n' >"$work/grid.script"
peer --script "$work/grid.script" -- GRID
ok "CONTROL_GET_VALUE of a grid sends nothing" \
  $([ "$rc" -eq 0 ] && grep -q '^<- TC_W_CONTROL/100 .*kind=12 ' "$work/log" && [ "$(count TC_W_CONTROL/106)" -eq 0 ]; echo $?)
ok "property 7 of a kind-15 control naming a directory sends 0 and 0 and waits" \
  $(grep -q '^<- TC_W_CONTROL/115 id=[1-9][0-9]* flag=0 .*0000000000000000$' "$work/log" &&
    grep -q '^-> TC_W_CONTROL/115 id=[1-9][0-9]* flag=1 ' "$work/log"; echo $?)

# ---- Bitmaps and fonts ----

{
  call BMP D-3 D-PIC D-2; show D-RC
  call BMP D-3 D-PIC; show D-RC
} | program BITMAP
head -c 1234 /dev/zero >"$work/pic.bmp"
printf 'answer 16/3 01\n' >"$work/bitmap.script"
peer --script "$work/bitmap.script" -- BITMAP
first=$(grep '^<- TC_W_BITMAP/3 ' "$work/log" | head -1)
second=$(grep '^<- TC_W_BITMAP/3 ' "$work/log" | sed -n 2p)
ok "W\$BITMAP load with flag 2 goes out without waiting for an answer" \
  $(echo "$first" | grep -q ' id=0 flag=0 '; echo $?)
ok "a load without the flag waits for the display host's byte" \
  $(echo "$second" | grep -q ' id=[1-9][0-9]* flag=0 ' &&
    grep -q '^-> TC_W_BITMAP/3 id=[1-9][0-9]* flag=1 ' "$work/log"; echo $?)
ok "a load names the new bitmap's handle, the file of this side with no library, its time and its size" \
  $(echo "$first" | grep -q "| 2 \"pic.bmp\" $(out_line 1) <none> [1-9][0-9]* 1234 |" &&
    echo "$second" | grep -q "| 0 \"pic.bmp\" $(out_line 2) <none> "; echo $?)
# The return code is the last load's result: the handle.
ok "both loads give a bitmap handle" \
  $([ "$(sed -n 1p "$work/out")" -gt 0 ] && [ "$(sed -n 2p "$work/out")" -gt 0 ] &&
    [ "$(sed -n 1p "$work/out")" != "$(sed -n 2p "$work/out")" ]; echo $?)

printf 'answer 16/3 00\n' >"$work/nobitmap.script"
peer --script "$work/nobitmap.script" -- BITMAP
ok "a load the display host refuses gives its 0" \
  $([ "$rc" -eq 0 ] && [ "$(sed -n 2p "$work/out")" = 0 ]; echo $?)

# W$FONT create: the display host's byte says whether the font was made.
{ call FONT D-101 D-FH D-FD; show D-FHN; } | program FONT
printf 'answer 7/101 01\n' >"$work/font.script"
peer --script "$work/font.script" -- FONT
sent_handle=$(sed -n 's/^<- TC_W_FONT\/101 id=[1-9][0-9]* flag=0 .* | \([0-9a-f]\{8\}\).*/\1/p' "$work/log")
# The handle item holds the machine's byte order; it is shown as a
# big-endian number.
stored=$(echo "$sent_handle" | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/')
ok "W\$FONT create waits for the display host and the program keeps the handle it sent" \
  $([ -n "$sent_handle" ] && [ "$(out_line 1)" -eq $((0x$stored)) ] && [ "$(out_line 1)" -gt 0 ] &&
    grep -q '^-> TC_W_FONT/101 id=[1-9][0-9]* flag=1 ' "$work/log"; echo $?)
printf 'answer 7/101 00\n' >"$work/nofont.script"
peer --script "$work/nofont.script" -- FONT
ok "a font the display host cannot make gives no handle" $([ "$(out_line 1)" = 0 ]; echo $?)

# A member of a program library goes as the library's file with the
# member's time and size.
mkdir -p lib
asm lib/pics.lib <<'EOF'
        .program LOGO
        .code
        Stop 0
EOF
{ echo '        Mov PLOGO, PIC, 7'; call BMP D-3 D-PIC D-2; } | program BITMAPLIB
peer --script "$work/bitmap.script" -- -y lib/pics.lib BITMAPLIB
ok "a bitmap named after a library member goes with the library, the member's time and size" \
  $(grep -q '^<- TC_W_BITMAP/3 .*| 2 "LOGO" [0-9]* "[^"]*lib/pics.lib" -*[0-9]* [1-9][0-9]* |' "$work/log"; echo $?)

# ---- Menus ----

# A menu with one item: its handle is this side's; a change of item -1 is
# refused here; the choice comes from the display host.
{
  call MENU D-1; echo '        Ext2 2, D-MENU'; show D-MENU
  call MENU D-3 D-MENU D-0 D-0 D-OPEN D-101
  call MENU D-4 D-MENU D-M1 D-0 D-OPEN; echo '        Ext2 2, D-RES'; show D-RES
  call MENU D-4 D-MENU D-101 D-0 D-OPEN
  call MENU D-12 D-MENU D-0; echo '        Ext2 2, D-RES'; show D-RES
  call MENU D-2 D-MENU
} | program MENUS
printf 'answer 29/12 00000065\n' >"$work/menu.script"
peer --script "$work/menu.script" -- MENUS
menu_sent=$(sed -n 's/^<- TC_W_MENU\/3 .* | \([0-9a-f]\{8\}\).*/\1/p' "$work/log")
ok "WMENU_NEW makes the menu here: items go out under its handle" \
  $([ -n "$menu_sent" ] && [ "$(out_line 1)" -eq $((0x$menu_sent)) ] && [ "$(count TC_W_MENU/1)" -eq 1 ] &&
    grep -q '^<- TC_W_MENU/1 id=0 ' "$work/log"; echo $?)
ok "WMENU_CHANGE with item -1 sends nothing and gives 0; another item goes out" \
  $([ "$(out_line 2)" = 0 ] && [ "$(count TC_W_MENU/4)" -eq 1 ] && grep -q '^<- TC_W_MENU/4 .*00000065' "$work/log"; echo $?)
ok "WMENU_INPUT waits for the display host's choice" \
  $([ "$(out_line 3)" = 101 ] && grep -q '^<- TC_W_MENU/12 id=[1-9]' "$work/log"; echo $?)
ok "WMENU_DESTROY goes out and the run ends normally" \
  $([ "$(count TC_W_MENU/2)" -eq 1 ] && [ "$(sent_last)" = TC_QUIT ]; echo $?)

# ---- Progress dialogs ----

# The dialog is made by the display host; asking whether it was cancelled
# costs no traffic, before and after the display host says so (the notice
# arrives while a font creation waits).
{
  call PROG D-1 D-COPY D-COPY D-0 D-0 D-COPY D-0; echo '        Ext2 2, D-DLG'; show D-DLG
  call PROG D-4 D-DLG; echo '        Ext2 2, D-RES'; show D-RES
  call FONT D-101 D-FH D-FD
  call PROG D-4 D-DLG; echo '        Ext2 2, D-RES'; show D-RES
  call PROG D-2 D-DLG
} | program PROGRESS
{
  echo 'answer 119/1 00001234'
  echo 'answer 7/101 01'
  echo 'defer 7'
  echo 'wait 7'
  echo 'send 120 0 00001234'
  echo 'release'
} >"$work/progress.script"
peer --script "$work/progress.script" -- PROGRESS
ok "PROGRESS_DIALOG_CREATE waits for the display host's handle" \
  $([ "$(out_line 1)" -eq $((0x1234)) ] && grep -q '^<- TC_W_PROGRESS_DIALOG/1 id=[1-9]' "$work/log"; echo $?)
ok "PROGRESS_DIALOG_QUERY_CANCEL sends nothing and answers 1 after TC_PROGRESS_DIALOG_CANCELLED" \
  $([ "$(out_line 2)" = 0 ] && [ "$(out_line 3)" = 1 ] && [ "$(count TC_W_PROGRESS_DIALOG/4)" -eq 0 ] &&
    [ "$(count TC_W_PROGRESS_DIALOG/2)" -eq 1 ]; echo $?)

# ---- Line values of a value table ----

# LINES: a multi-line entry field in a screen section whose ACCEPT takes a
# table of three values (16 bytes apart; the control's slot follows the
# first); the program ACCEPTs the screen N times and shows the values.
lines_program() {
  {
    cat <<'ASM'
        .program LINES
        .accepts 4
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x83, DCV, 0, l14=2, w2=500, w3=1000, w4=300, l26=0, extra=0x00030010
SCREND:
CV:     .value "-----"
        .value x"000000"
SLOT:   .value x"0000000000000000"
CV2:    .value "-----"
        .space 11
CV3:    .value "-----"
        .space 11
        .desc
        .word 0
DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR
DCV:    .descriptor type=10, size=5, at=CV
DCV2:   .descriptor type=10, size=5, at=CV2
DCV3:   .descriptor type=10, size=5, at=CV3
        .code
        Ext 57, DSCR, 0, 0, 0, 1
ASM
    i=0
    while [ "$i" -lt "$1" ]; do echo '        Ext 58, DSCR, 0, 0, 0, 1'; i=$((i + 1)); done
    cat <<'ASM'
        Display DCV, 0
        Display DCV2, 0
        Display DCV3, 0
        Stop 0
ASM
  } | asm LINES
}
# report CODE: a termination report with the key CODE and no termination
# part; each ACCEPT of the screen begins with TC_SEND_FIELD_INFO.
report() { echo "send 8 0 $(printf '%08x' "$1") 01 0000 00 00 00 01 0000 0004 000c 00 0000000000000000000000 00"; }
accepts() {
  echo "lines $1"
  i=0
  while [ "$i" -lt "$2" ]; do echo 'wait 121'; report 13; i=$((i + 1)); done
}
# The texts the program DISPLAYed, in order, each followed by "|".
shown() { [ "$(sed -n 's/^<- TC_W_XDISPLAY\/0 [^|]*| "\([^"]*\)".*/\1|/p' "$work/log" | tr -d '\n')" = "$1" ]; }

lines_program 1
accepts '1:one 2:two 3:three' 1 >"$work/lines.script"
peer --script "$work/lines.script" -- LINES
ok "the three lines of a value table cost one CONTROL_GET_LINE_VALUE" \
  $([ "$rc" -eq 0 ] && [ "$(count TC_W_CONTROL/107)" -eq 1 ] &&
    grep -q '^<- TC_W_CONTROL/107 id=[1-9][0-9]* flag=0 .* | 00000[0-9a-f]\{3\}0000000006' "$work/log"; echo $?)
ok "each line of the block lands in its entry of the table" $(shown "one  |two  |three|"; echo $?)

accepts '1:one 2:two' 1 >"$work/short.script"
peer --script "$work/short.script" -- LINES
ok "a block with fewer lines than the table ends the cache: the last entry is empty, nothing more is asked" \
  $([ "$rc" -eq 0 ] && [ "$(count TC_W_CONTROL/107)" -eq 1 ] && shown "one  |two  |     |"; echo $?)

lines_program 2
accepts '1:one 2:two 3:three' 2 >"$work/twice.script"
peer --script "$work/twice.script" -- LINES
ok "the control operations between two ACCEPTs end the sequence: each ACCEPT asks once" \
  $([ "$rc" -eq 0 ] && [ "$(count TC_W_CONTROL/107)" -eq 2 ] &&
    [ "$(sed -n '/^<- TC_W_CONTROL\/107 /,$p' "$work/log" | grep -c '^<- TC_W_CONTROL/136 ')" -ge 1 ]; echo $?)

# ---- Tree-view items ----

# TREE: a tree view; 4097 inserts "abc" twice, 4100 deletes the value 5
# (no item of this tree) and then the item the display host names in its
# answer to an INQUIRE of property 6 (the first item), and a third 4097
# follows.
asm TREE <<'ASM'
        .program TREE
        .data
RC:     .value x"0000"
H:      .value x"00000000"
TABC:   .value "abc"
N:      .value "000000000"
P4097:  .value "4097"
P4100:  .value "4100"
P6:     .value "00006"
V5:     .value "5"
V3:     .value "3"
V10:    .value "10"
        .desc
        .word 0
D-RC:   .descriptor type=21, size=2, at=RC, digits=4
D-H:    .descriptor type=10, size=4, at=H
D-ABC:  .descriptor type=10, size=3, at=TABC
D-N:    .descriptor type=16, size=9, at=N, digits=9
D-4097: .descriptor type=16, size=4, at=P4097, digits=4
D-4100: .descriptor type=16, size=4, at=P4100, digits=4
D-6:    .descriptor type=16, size=5, at=P6, digits=5
D-5:    .descriptor type=16, size=1, at=V5, digits=1
D-3:    .descriptor type=16, size=1, at=V3, digits=1
D-10:   .descriptor type=16, size=2, at=V10, digits=2
        .code
        NumTermAttr D-5, 5
        NumTermAttr D-10, 6
        NumTermAttr D-10, 3
        Ext2 0x80 | 9, D-H >> 8, D-H & 255, 14
        Ext2 0x80 | 14, D-H >> 8, D-H & 255
        LdB D-ABC
        Ext2 0x80 | 13, D-4097 >> 8, D-4097 & 255, 0, 0, 1
        LdB D-5
        Ext2 0x80 | 13, D-4100 >> 8, D-4100 & 255, 0, 0, 1
        LdB D-ABC
        Ext2 0x80 | 13, D-4097 >> 8, D-4097 & 255, 0, 0, 1
        LdB D-6
        Ext2 0x80 | 25, D-N >> 8, D-N & 255, 0, 0
        LdB D-N
        Ext2 0x80 | 13, D-4100 >> 8, D-4100 & 255, 0, 0, 1
        LdB D-ABC
        Ext2 0x80 | 13, D-4097 >> 8, D-4097 & 255, 0, 0, 1
        Stop 0
ASM
printf 'answer 5/116 00000001 ITEM1 00\nanswer 5/115 00000001\n' >"$work/tree.script"
peer --script "$work/tree.script" -- TREE
inserts=$(grep '^<- TC_W_CONTROL/115 ' "$work/log" | grep ' 4097 ')
items=$(echo "$inserts" | sed -n 's/.* item=\([0-9]*\) .*/\1/p' | tr '\n' ' ')
set -- $items
ok "tree property 4097 goes without waiting and names a new local item each time" \
  $([ "$rc" -eq 0 ] && [ "$(echo "$inserts" | grep -c ' id=0 flag=0 ')" -eq 3 ] && [ $# -eq 3 ] &&
    [ "$1" -gt 0 ] && [ "$1" != "$2" ] && [ "$2" != "$3" ] && [ "$1" != "$3" ]; echo $?)
ok "4100 of a value that is no item of the tree goes as it is and waits" \
  $(grep -q '^<- TC_W_CONTROL/115 id=[1-9][0-9]* flag=0 [^|]*| [0-9]* 4100 1 0 5 <none> |' "$work/log"; echo $?)
ok "4100 of the tree's item names that item" \
  $(grep -q "^<- TC_W_CONTROL/115 id=[1-9][0-9]* flag=0 [^|]*| [0-9]* 4100 1 0 $1 <none> |" "$work/log"; echo $?)

# ---- Objects ----

# OBJCTL: a screen's object control with a class, a creation text and two
# constructor arguments (a text and a number).
asm OBJCTL <<'ASM'
        .program OBJCTL
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x80, DCTL, 0, l14=16, w2=300, w3=500, w4=1000, D45=D-CLS, D60=D-ONE, l70=3, D0=DARG, l70=5, D0=DNUM
SCREND:
SCR2:
        .sitem 0x80, DCTL2, 0, l14=16, w2=300, w3=500, w4=1000, D45=D-CLS
SCR2END:
CTL2:   .space 8
CTL:    .space 8
SLOT:   .value x"0000000000000000"
CLS:    .value "My.Control"
ONE:    .value "first"
ARG:    .value "xyz"
NUM:    .value "0042"
        .desc
        .word 0
DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR
DCTL:   .descriptor type=10, size=6, at=CTL
DSCR2:  .descriptor type=10, size=SCR2END - SCR2, at=SCR2
DCTL2:  .descriptor type=10, size=6, at=CTL2
D-CLS:  .descriptor type=10, size=10, at=CLS
D-ONE:  .descriptor type=10, size=5, at=ONE
DARG:   .descriptor type=10, size=3, at=ARG
DNUM:   .descriptor type=16, size=4, at=NUM, digits=4
        .code
        Ext 57, DSCR, 0, 0, 0, 1
        Ext 57, DSCR2, 0, 0, 0, 1
        Stop 0
ASM
peer -- OBJCTL
ctor_at=$(grep -n '^-> TC_SETORGETPROP/0 id=[1-9][0-9]* flag=1 ' "$work/log" | head -1 | cut -d: -f1)
create_at=$(grep -n '^<- TC_W_CONTROL/100 .* kind=19 ' "$work/log" | head -1 | cut -d: -f1)
ok "an object control's constructor goes first: object 0, flags 129, \"CTOR\", the number described as 17" \
  $([ "$rc" -eq 0 ] &&
    grep -qF '<- TC_SETORGETPROP/0 id=' "$work/log" &&
    grep '^<- TC_SETORGETPROP/0 ' "$work/log" | grep -qF '| object=0 flags=129 member=0 count=2 [10/10 "xyz"] [16/17 "0042"] values=0,0 name="CTOR" |'; echo $?)
ok "only after the constructor's answer the control goes with its creation block" \
  $([ -n "$ctor_at" ] && [ -n "$create_at" ] && [ "$ctor_at" -lt "$create_at" ] &&
    sed -n "${create_at}p" "$work/log" | grep -qF 'kind=19 block: "first" <none> <none> <none> <none> <none> <none> <none> <none> ctor=2 tag=1'; echo $?)
ok "a second object control takes nothing of the first one's creation texts" \
  $([ "$(grep -c 'kind=19 block: "first"' "$work/log")" = 1 ] && [ "$(grep -c '^<- TC_W_CONTROL/100 ' "$work/log")" -ge 2 ]; echo $?)

# OBJ: an object made with a class and a creation text, its handle shown,
# then released.
asm OBJ <<'ASM'
        .program OBJ
        .data
RC:     .value x"0000"
H:      .value x"00000000"
CLS:    .value "My.Object"
ONE:    .value "first"
        .desc
        .word 0
D-RC:   .descriptor type=21, size=2, at=RC, digits=4
D-H:    .descriptor type=17, size=4, at=H, digits=9
D-CLS:  .descriptor type=10, size=9, at=CLS
D-ONE:  .descriptor type=10, size=5, at=ONE
        .code
        Ext2 0x80 | 45, D-CLS >> 8, D-CLS & 255
        Ext2 0x80 | 70, D-ONE >> 8, D-ONE & 255
        Ext2 0x80 | 53, D-H >> 8, D-H & 255, 0
        Ext 120, 0xC0, D-H >> 8, D-H & 255
        Ext2 0x80 | 53, D-H >> 8, D-H & 255, 0
        Ext 120, 0xC0, D-H >> 8, D-H & 255
        Ext2 0x80 | 52, D-H >> 8, D-H & 255
        Stop 0
ASM
peer -- OBJ
ok "an object CREATE sends its class and its creation block, and keeps the display host's number" \
  $([ "$rc" -eq 0 ] && [ "$(count TC_OBJECT_CREATE/0)" -eq 2 ] &&
    grep '^<- TC_OBJECT_CREATE/0 ' "$work/log" | head -1 | grep -qF '| "My.Object" <none> <none> <none> 0 0 block: "first" <none>' &&
    [ "$(out_line 1)" = 1 ] && [ "$(out_line 2)" = 2 ]; echo $?)
ok "the next CREATE, with its class used up and no creation texts, sends an empty class and no block" \
  $(grep '^<- TC_OBJECT_CREATE/0 ' "$work/log" | sed -n 2p | grep -qF '| "" <none> <none> <none> 0 0 block=none |'; echo $?)
ok "the release names the object" $(grep -q '^<- TC_FINAL_OBJECT_RELEASE/0 .*| 00000002$' "$work/log"; echo $?)

# ---- The grid cache of a rendering display host ----

# GRIDC: a grid whose cell X 2, Y 5 the program sets to "abc" and reads
# back twice into a ten-character item, which it shows.
asm GRIDC <<'ASM'
        .program GRIDC
        .data
RC:     .value x"0000"
H:      .value x"00000000"
TABC:   .value "abc"
BUF:    .value "----------"
P11:    .value "0011"
P12:    .value "0012"
P4099:  .value "4099"
V2:     .value "2"
V5:     .value "5"
V10:    .value "10"
        .desc
        .word 0
D-RC:   .descriptor type=21, size=2, at=RC, digits=4
D-H:    .descriptor type=10, size=4, at=H
D-ABC:  .descriptor type=10, size=3, at=TABC
D-BUF:  .descriptor type=10, size=10, at=BUF
D-11:   .descriptor type=16, size=4, at=P11, digits=4
D-12:   .descriptor type=16, size=4, at=P12, digits=4
D-4099: .descriptor type=16, size=4, at=P4099, digits=4
D-2:    .descriptor type=16, size=1, at=V2, digits=1
D-5:    .descriptor type=16, size=1, at=V5, digits=1
D-10:   .descriptor type=16, size=2, at=V10, digits=2
        .code
        NumTermAttr D-5, 5
        NumTermAttr D-10, 6
        NumTermAttr D-10, 3
        Ext2 0x80 | 9, D-H >> 8, D-H & 255, 12
        Ext2 0x80 | 14, D-H >> 8, D-H & 255
        LdB D-2
        Ext2 0x80 | 13, D-12 >> 8, D-12 & 255, 0, 0, 0
        LdB D-5
        Ext2 0x80 | 13, D-11 >> 8, D-11 & 255, 0, 0, 0
        LdB D-ABC
        Ext2 0x80 | 13, D-4099 >> 8, D-4099 & 255, 0, 0, 0
        LdB D-4099
        Ext2 0x80 | 25, D-BUF >> 8, D-BUF & 255, 0, 0
        Display D-BUF, 0
        Mov TABC, BUF, 3
        LdB D-4099
        Ext2 0x80 | 25, D-BUF >> 8, D-BUF & 255, 0, 0
        Display D-BUF, 0
        Stop 0
ASM
# Checking mode and its stop are on unless the configuration says otherwise.
printf 'PG_ZAKTHIN_TYPE rendering\nORX_GRID_CACHE 1\nORX_GRID_CACHE_CHECK 0\n' >"$work/cache.cfg"
peer --rendering -- -c "$work/cache.cfg" GRIDC
ok "a rendering display host: the cell set is read back from the cache without traffic" \
  $([ "$rc" -eq 0 ] && [ "$(count TC_W_CONTROL/116)" -eq 0 ] && shown "abc       |abc       |"; echo $?)
printf 'PG_ZAKTHIN_TYPE rendering\nORX_GRID_CACHE 1\nORX_GRID_CACHE_HALTONERR 0\n' >"$work/cache.cfg"
peer --rendering -- -c "$work/cache.cfg" GRIDC
ok "checking mode asks the display host every time, which answers the cell it keeps" \
  $([ "$rc" -eq 0 ] && [ "$(count TC_W_CONTROL/116)" -eq 2 ] && shown "abc       |abc       |"; echo $?)
printf 'PG_ZAKTHIN_TYPE rendering\nORX_GRID_CACHE 1\n' >"$work/cache.cfg"
printf 'answer 5/116 00000001 00000000 04 78797a\n' >"$work/other.script"
peer --script "$work/other.script" -- -c "$work/cache.cfg" GRIDC
ok "a different answer with HALTONERR stops the run through the error procedures (message 2056)" \
  $([ "$rc" -eq 255 ] &&
    grep '^<- TC_W_MESSAGE_BOX/0 ' "$work/log" | grep -qF '"Grid cache data mismatch Prop.Type (4099) (X,Y)=2,5 cached_value=abc get_value=xyz'; echo $?)
printf 'PG_ZAKTHIN_TYPE thin\nORX_GRID_CACHE 1\n' >"$work/thin.cfg"
peer --rendering -- -c "$work/thin.cfg" GRIDC
ok "another kind of display host: nothing is cached" \
  $([ "$rc" -eq 0 ] && [ "$(count TC_W_CONTROL/116)" -eq 2 ]; echo $?)

e2e_finish
