#!/bin/sh
# End-to-end checks of the held mouse on controls (tmux, 80 x 24, xterm
# mouse reports sent with send-keys -H): a push button that acts on the
# press follows the mouse until the release, the scroll column of a list
# scrolls it, a drag in a multi-line entry field selects across its lines
# for typing to replace, and a floating window moves by its title line.
# Row 20 shows the receiving item after the
# ACCEPT, row 21 the event flags (C a Cmd-Clicked, T its id 10).
# usage: mouse_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

caps="$work/termcap"
cat "$A_TERMCAP" >"$caps"

words="i0 i1 i2 i3 i4 i5 i6 i7 i8 i9"
program() {
  name=$1
  code=$(cat)
  {
    echo "        .program $name"
    echo '        .eventstatus D-EVT'
    echo "        .data"
    echo 'H:      .value x"00000000"'
    echo 'H2:     .value x"00000000"'
    for n in 0 1 2 3 5 6 7 8 10 12 20 21 24 65 224 4097; do printf 'V%s:     .value "%04d"\n' $n $n; done
    echo 'VPRESS: .value "4194304"'
    for w in $words; do printf 'T%s:     .value "%s"\n' "$w" "$w"; done
    echo 'EVT:    .value "                        "'
    echo 'TOK:    .value "OK"'
    echo 'BUF:    .value "**********"'
    echo 'LONG:   .value "aaaa bbbb cccc dddd eeee      "'
    echo 'X:      .value "x"'
    echo 'FLAGS:  .value "--"'
    echo 'TABC:   .value "ABC"'
    echo 'TIN:    .value "inside"'
    echo 'FOUR:   .value x"0004"'
    echo 'TEN:    .value x"000A"'
    echo '        .desc'
    echo '        .word 0'
    echo 'D-H:    .descriptor type=10, size=4, at=H'
    echo 'D-H2:   .descriptor type=10, size=4, at=H2'
    for n in 0 1 2 3 5 6 7 8 10 12 20 21 24 65 224 4097; do echo "D-$n:    .descriptor type=16, size=4, at=V$n, digits=4"; done
    echo 'D-PRESS: .descriptor type=16, size=7, at=VPRESS, digits=7'
    for w in $words; do echo "D-$w:    .descriptor type=10, size=${#w}, at=T$w"; done
    echo 'D-EVT:  .descriptor type=10, size=24, at=EVT'
    echo 'D-ETYPE: .descriptor type=10, size=2, at=EVT + 2'
    echo 'D-EID:  .descriptor type=10, size=2, at=EVT + 12'
    echo 'D-OK:   .descriptor type=10, size=2, at=TOK'
    echo 'D-BUF:  .descriptor type=10, size=10, at=BUF'
    echo 'D-LONG: .descriptor type=10, size=30, at=LONG'
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    echo 'D-FLAGS: .descriptor type=10, size=2, at=FLAGS'
    echo 'D-ABC:  .descriptor type=10, size=3, at=TABC'
    echo 'D-IN:   .descriptor type=10, size=6, at=TIN'
    echo 'D-FOUR: .descriptor type=10, size=2, at=FOUR'
    echo 'D-TEN:  .descriptor type=10, size=2, at=TEN'
    echo '        .code'
    echo "$code"
    echo '        LdB D-ETYPE'
    echo '        CmpBEqA D-FOUR'
    echo '        JmpNC NOTCLICK'
    echo "        Fill1 FLAGS, 'C'"
    echo 'NOTCLICK: LdB D-EID'
    echo '        CmpBEqA D-TEN'
    echo '        JmpNC NOTTEN'
    echo "        Fill1 FLAGS + 1, 'T'"
    echo 'NOTTEN: SetRow D-20'
    echo '        SetCol D-1'
    echo '        Display D-BUF, 0'
    echo '        SetRow D-21'
    echo '        SetCol D-1'
    echo '        Display D-FLAGS, 0'
    echo '        SetRow D-24'
    echo '        SetCol D-1'
    echo '        Accept D-X, 0, 0'
    echo '        Stop 0'
  } | asm "$name.zak"
}

at() { printf '        NumTermAttr D-%s, 5\n        NumTermAttr D-%s, 6\n' "$1" "$2"; }
title() { printf '        Ext 0x80 | 32, D-%s >> 8, D-%s & 255, 2\n' "$1" "$1"; }
create() { printf '        Ext2 0x80 | 9, D-%s >> 8, D-%s & 255, %s\n' "$1" "$1" "$2"; }
accept() { printf '        Ext2 0x80 | 11, D-%s >> 8, D-%s & 255, D-%s >> 8, D-%s & 255, 0, 0\n' "$1" "$1" "$2" "$2"; }
add() {
  for i in "$@"; do
    printf '        LdB D-%s\n        Ext2 0x80 | 13, D-4097 >> 8, D-4097 & 255, 0, 0, 1\n' "$i"
  done
}

# xterm reports (press, move with the left button held, release) at a
# screen row and column counted from 1.
xy() { printf '%x %x' $(($2 + 32)) $(($1 + 32)); }
press() { echo "-H1b 5b 4d 20 $(xy "$1" "$2")"; }
drag() { echo "-H1b 5b 4d 40 $(xy "$1" "$2")"; }
release() { echo "-H1b 5b 4d 23 $(xy "$1" "$2")"; }

# keys NAME KEYS...: runs NAME, sends the keys (-lTEXT literally, -H...
# as bytes, "mid" captures the screen into $d/mid), waits for row 20 and
# captures the screen.
keys() {
  name=$1
  shift
  start_pane "$work/keys-$name" "$name" zt-keys "$caps" MOUSE_FLAGS=1 ${envs:-}
  sleep 0.8
  tm capture-pane -p >"$d/before"
  for k in "$@"; do
    case $k in
      -l*) tm send-keys -l "${k#-l}" ;;
      -H*) tm send-keys -H ${k#-H} ;;
      mid) sleep 0.5; tm capture-pane -p >"$d/mid" ;;
      *) tm send-keys "$k" ;;
    esac
    sleep 0.3
  done
  i=0
  while :; do
    tm capture-pane -p >"$d/screen"
    if sed -n 20p "$d/screen" | grep -q '[^ ]'; then
      sleep 0.3
      tm capture-pane -p >"$d/screen"
      break
    fi
    [ $i -ge 60 ] && break
    sleep 0.1
    i=$((i + 1))
  done
  end_pane
}
row() { sed -n "${2}p" "$d/$1"; }

# An entry field at line 5, column 10, and a push button that acts on the
# press (style 0x400000, id 10) at line 8, column 10.
program BUTTON <<ASM
$(at 5 10)
        NumTermAttr D-5, 3
$(create H 2)
$(at 8 10)
        NumTermAttr D-PRESS, 7
        NumTermAttr D-10, 8
$(title OK)
$(create H2 3)
$(accept BUF H)
ASM
keys BUTTON "$(press 8 12)" "$(drag 12 40)" "$(release 12 40)" Enter
ok_if "a press dragged off the button and released elsewhere clicks nothing" [ "$(row screen 21)" = "--" ]
ok_if "the button is drawn released again" [ "$(row screen 8)" = "$(row before 8)" ]
keys BUTTON "$(press 8 12)" "$(drag 12 40)" "$(drag 8 13)" "$(release 8 13)"
ok_if "dragged back onto the button before the release, it is clicked" [ "$(row screen 21)" = "CT" ]

# A list box of ten items at line 5, column 10 (12 x 6): its scroll column
# is the column after the text, the arrows on its first and last rows.
program LIST <<ASM
$(at 5 10)
        NumTermAttr D-12, 3
        NumTermAttr D-6, 4
        NumTermAttr D-1, 7
$(create H 7)
        Ext2 0x80 | 14, D-H >> 8, D-H & 255
$(add $words)
$(accept BUF H)
ASM
keys LIST "$(press 10 23)" "$(release 10 23)" "$(press 10 23)" "$(release 10 23)" mid Enter
ok_if "two presses on the down arrow scroll the list by two lines" [ "$(row mid 5 | cut -c11-12)" = "i2" ]
ok_if "the thumb follows" [ "$(row mid 8 | cut -c23)" = "#" ]
keys LIST "$(press 6 23)" "$(drag 8 23)" "$(drag 9 23)" "$(release 9 23)" mid Enter
ok_if "the thumb dragged to the last track row shows the last items" \
  [ "$(row mid 5 | cut -c11-12)$(row mid 10 | cut -c11-12)" = "i4i9" ]

# A multi-line entry field of three lines of ten (styles 0x20, 0x40 and
# 0x80) holding words: a drag from the second cell of the first line to
# the second cell of the third selects across the lines, and x replaces
# the selection.
program MULTI <<ASM
$(at 5 10)
        NumTermAttr D-10, 3
        NumTermAttr D-3, 4
        NumTermAttr D-224, 7
        AlphaTermAttr D-LONG, 2
$(create H 2)
$(accept LONG H)
        Mov LONG, BUF, 10
ASM
envs="MOUSE_CURRENT_SHAPE=1" keys MULTI "$(press 5 12)" "$(drag 6 15)" "$(drag 7 12)" "$(release 7 12)" mid -lx Tab
ok_if "the field shows its three lines while the mouse selects" [ "$(row mid 6 | cut -c11-19)" = "cccc dddd" ]
ok_if "x replaces the text selected across the lines" [ "$(row screen 20)" = "axee" ]
# A boxed floating window with a title line and a system menu (window
# options 0x41), centred: its frame's top line is row 9 from column 30.
# The title line dragged two lines down and five columns right moves the
# window there.
program FLOAT <<ASM
        SetRow D-24
        Display D-X, 0
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        NumTermAttr D-65, 2
        Ext 0x80 | 32, D-ABC >> 8, D-ABC & 255, 2
        Window D-H, 2, 0, 0, 0
        SetRow D-1
        SetCol D-1
        Display D-IN, 0
        Accept D-X, 0, 0
ASM
keys FLOAT mid "$(press 9 36)" "$(drag 10 38)" "$(drag 11 41)" "$(release 11 41)" mid Enter
frame=$(row before 9 | cut -c30-51)
ok_if "the window's frame starts at row 9, column 30 with the system menu's corner" \
  sh -c "[ -z \"\$(sed -n 9p '$d/before' | cut -c1-29 | tr -d ' ')\" ] && [ \"\$(sed -n 9p '$d/before' | cut -c30)\" = '*' ]"
ok_if "the title line dragged moves the frame two lines down, five columns right" \
  [ "$(row mid 11 | cut -c35-56)" = "$frame" ]
ok_if "its content moved with it" [ "$(row mid 12 | cut -c36-41)" = "inside" ]
ok_if "the screen under its old place is blank again" [ -z "$(row mid 9 | tr -d ' ')" ]
e2e_finish
