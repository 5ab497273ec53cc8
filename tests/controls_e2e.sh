#!/bin/sh
# End-to-end checks of controls on a terminal (tmux, 80 x 24): what push
# buttons, check boxes, radio buttons, labels and entry fields show, DESTROY
# of a button, a control past the window, MODIFY and INQUIRE of a value
# through the property statements, and the screen trace of creation.
# usage: controls_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

program() {
  name=$1
  code=$(cat)
  {
    echo "        .program $name"
    echo "        .data"
    echo 'H:      .value x"00000000"'
    echo 'H2:     .value x"00000000"'
    for n in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 20 21 22 24 40 81 100 105 200 1024 4097; do printf 'V%s:     .value "%04d"\n' $n $n; done
    echo 'TOK:    .value "OK"'
    echo 'TPRINT: .value "Print"'
    echo 'TONE:   .value "One"'
    echo 'TTWO:   .value "Two"'
    echo 'TSAVE:  .value "Save &As"'
    echo 'TCUST:  .value "Customer name field"'
    echo 'TABC:   .value "abc"'
    echo 'TNEW:   .value "changed"'
    echo 'BUF:    .value "          "'
    echo 'LINE:   .value "000000"'
    echo 'X:      .value "x"'
    echo '        .desc'
    echo '        .word 0'
    echo 'D-H:    .descriptor type=10, size=4, at=H'
    echo 'D-H2:   .descriptor type=10, size=4, at=H2'
    for n in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 20 21 22 24 40 81 100 105 200 1024 4097; do echo "D-$n:    .descriptor type=16, size=4, at=V$n, digits=4"; done
    echo 'D-OK:   .descriptor type=10, size=2, at=TOK'
    echo 'D-PRINT: .descriptor type=10, size=5, at=TPRINT'
    echo 'D-ONE:  .descriptor type=10, size=3, at=TONE'
    echo 'D-TWO:  .descriptor type=10, size=3, at=TTWO'
    echo 'D-SAVE: .descriptor type=10, size=8, at=TSAVE'
    echo 'D-CUST: .descriptor type=10, size=19, at=TCUST'
    echo 'D-ABC:  .descriptor type=10, size=3, at=TABC'
    echo 'D-NEW:  .descriptor type=10, size=7, at=TNEW'
    echo 'D-BUF:  .descriptor type=10, size=10, at=BUF'
    echo 'D-LINE: .descriptor type=16, size=6, at=LINE, digits=6, scale=-2'
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    echo '        .code'
    echo "$code"
    echo '        Stop 0'
  } | asm "$name.zak"
}

# at LINE COLUMN: the control's position in whole lines and columns.
at() { printf '        NumTermAttr D-%s, 5\n        NumTermAttr D-%s, 6\n' "$1" "$2"; }
title() { printf '        Ext 0x80 | 32, D-%s >> 8, D-%s & 255, 2\n' "$1" "$1"; }
create() { printf '        Ext2 0x80 | 9, D-%s >> 8, D-%s & 255, %s\n' "$1" "$1" "$2"; }
wait_at_bottom='        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0'

run_captures() { # NAME COUNT [VARIABLE=VALUE...]
  name=$1 count=$2
  shift 2
  start_pane "$work/run-$name" "$name" tmux "$A_TERMCAP" "$@"
  i=1
  while [ $i -le "$count" ]; do
    sleep 0.8
    tm capture-pane -p >"$d/s$i"
    cp "$d/s$i" "$d/screen"
    tm send-keys Enter
    i=$((i + 1))
  done
  wait_file "$d/rc" || echo "FAIL $name did not end: $(cat "$d/err")"
  tm kill-server 2>/dev/null
}
# The cells of a captured row (tmux drops the blanks at a row's end).
cut_row() { sed -n "${2}p" "$d/$1" | cut -c"$3"; }

program KINDS <<ASM
$(at 3 5)
        NumTermAttr D-10, 3
$(title OK)
$(create H 3)
$(at 4 5)
        NumTermAttr D-10, 3
        NumTermAttr D-4, 7
$(create H2 3)
$(at 5 5)
        NumTermAttr D-10, 3
        NumTermAttr D-2, 7
        NumTermAttr D-1, 9
$(title PRINT)
$(create H2 4)
$(at 6 5)
        NumTermAttr D-1, 9
$(title ONE)
$(create H2 5)
$(at 7 5)
        NumTermAttr D-0, 9
$(title TWO)
$(create H2 5)
$(at 8 5)
$(title SAVE)
$(create H2 1)
$(at 9 5)
        NumTermAttr D-10, 3
        NumTermAttr D-2, 4
$(title CUST)
$(create H2 1)
$(at 12 5)
        NumTermAttr D-1024, 7
        AlphaTermAttr D-ABC, 2
        NumTermAttr D-8, 3
$(create H2 2)
$wait_at_bottom
        Ext2 0x80 | 20, D-H >> 8, D-H & 255
$(at 14 81)
        NumTermAttr D-10, 3
$(title OK)
$(create H 3)
$wait_at_bottom
ASM
run_captures KINDS 2
ok_if "a push button 10 wide titled OK" [ "$(cut_row s1 3 5-14)" = "<   OK   >" ]
ok_if "an OK-role button without a title shows the same" [ "$(cut_row s1 4 5-14)" = "<   OK   >" ]
ok_if "a check box with its title first and value 1" [ "$(cut_row s1 5 4-14)" = " Print  [*]" ]
ok_if "radio buttons show their marks" sh -c "[ \"\$(sed -n 6p '$d/s1' | cut -c5-11)\" = '(*) One' ] && [ \"\$(sed -n 7p '$d/s1' | cut -c5-11)\" = '( ) Two' ]"
ok_if "a label drops its key-letter mark" [ "$(cut_row s1 8 5-11)" = "Save As" ]
ok_if "a label 10 x 2 wraps its title at a blank" sh -c "[ \"\$(sed -n 9p '$d/s1' | cut -c5-)\" = 'Customer' ] && [ \"\$(sed -n 10p '$d/s1' | cut -c5-14)\" = 'name field' ]"
ok_if "an upper-case entry field shows ABC between its brackets" [ "$(cut_row s1 12 5-14)" = "[ABC     ]" ]
ok_if "DESTROY of the button blanks its cells" [ -z "$(cut_row s2 3 1-)" ]
ok_if "the OK-role button below it stays" [ "$(cut_row s2 4 5-14)" = "<   OK   >" ]
ok_if "a control one column past the window is not made" [ -z "$(cut_row s2 14 1-)" ]

# MODIFY of an entry field's value through a property, INQUIRE of it back,
# and of its line; the line goes into a number with two decimals.
program PROPS <<ASM
$(at 5 10)
        NumTermAttr D-10, 3
        AlphaTermAttr D-ABC, 2
$(create H 2)
        Ext2 0x80 | 14, D-H >> 8, D-H & 255
        LdB D-NEW
        Ext2 0x80 | 13, D-4097 >> 8, D-4097 & 255, 0, 0, 1
        AlphaTermAttr D-NEW, 2
        Ext2 0x80 | 15, D-105 >> 8, D-105 & 255
        Ext2 0x80 | 14, D-H >> 8, D-H & 255
        Ext2 0x80 | 24, D-BUF >> 8, D-BUF & 255, 106
        Ext2 0x80 | 24, D-LINE >> 8, D-LINE & 255, 1
        SetRow D-20
        SetCol D-1
        Display D-BUF, 0
        SetRow D-21
        SetCol D-1
        Display D-LINE, 0
        NumTermAttr D-7, 60
        NumTermAttr D-10, 6
$(create H2 3)
        Ext2 0x80 | 24, D-LINE >> 8, D-LINE & 255, 1
        SetRow D-22
        SetCol D-1
        Display D-LINE, 0
$wait_at_bottom
ASM
run_captures PROPS 1
ok_if "MODIFY of the value shows the new text" [ "$(cut_row s1 5 10-21)" = "[changed   ]" ]
ok_if "INQUIRE of the value reads it back" [ "$(cut_row s1 20 1-)" = "changed" ]
ok_if "INQUIRE of the line placed at 500 hundredths gives 5.00" [ "$(cut_row s1 21 1-6)" = "000500" ]
ok_if "INQUIRE of a line placed in cells gives the cell, 7" [ "$(cut_row s1 22 1-6)" = "000700" ]

# The screen trace names each creation and destruction.
program TRACE <<ASM
$(at 3 5)
$(title OK)
$(create H 3)
        Ext2 0x80 | 20, D-H >> 8, D-H & 255
$(at 3 81)
$(title OK)
$(create H2 3)
ASM
check "SCREEN_TRACE reports the creation" 0 "*" "create control type 3, handle = " -- \
  sh -c "TERM=tmux SCREEN_TRACE=1 '$cobexec' TRACE </dev/null >/dev/null"
check "SCREEN_TRACE reports the destruction" 0 "*" "destroy control " -- \
  sh -c "TERM=tmux SCREEN_TRACE=1 '$cobexec' TRACE </dev/null >/dev/null"
check "a control one column past the window fails" 0 "*" "!!!create control type 3 failed" -- \
  sh -c "TERM=tmux SCREEN_TRACE=1 '$cobexec' TRACE </dev/null >/dev/null"
# A screen section with a push-button item DISPLAYed twice makes one
# control and keeps it in the item's slot; DESTROY of the screen destroys it.
{
  echo '        .program SCRN'
  echo '        .data'
  echo 'RC:     .value x"0000"'
  echo 'SCR:'
  echo '        .sitem 0x80, DCTL, 0, l14=3, w2=300, w3=500, w4=1000, d15=D-OK'
  echo 'SCREND:'
  echo 'CTL:    .value x"0000000000000000"'
  echo 'SLOT:   .value x"0000000000000000"'
  echo 'TOK:    .value "OK"'
  echo '        .desc'
  echo '        .word 0'
  echo 'DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR'
  echo 'DCTL:   .descriptor type=10, size=6, at=CTL'
  echo 'D-OK:   .descriptor type=10, size=2, at=TOK'
  echo '        .code'
  echo '        Ext 57, DSCR, 0, 0, 0, 1'
  echo '        Ext 57, DSCR, 0, 0, 0, 1'
  echo '        Ext 21, DSCR, 0, 0, 0, 1'
  echo '        Stop 0'
} | asm SCRN.zak
TERM=tmux SCREEN_TRACE=1 "$cobexec" SCRN </dev/null >/dev/null 2>"$work/scrn.err"
made=$(sed -n 's/^ *create control type 3, handle = \([0-9]*\)$/\1/p' "$work/scrn.err")
ok_if "a screen's push button DISPLAYed twice is made once" \
  sh -c "[ \"\$(grep -c 'create control type' '$work/scrn.err')\" = 1 ] && [ -n '$made' ]"
ok_if "the second DISPLAY updates the same control" grep -q "update control $made\$" "$work/scrn.err"
ok_if "DESTROY of the screen destroys it" grep -q "^ *destroy control $made\$" "$work/scrn.err"

# MODIFY of a floating window's property goes to the window: its label
# offset (property 1, one line) moves a label made afterwards down a line.
program WPROP <<ASM
        SetRow D-24
        Display D-X, 0
        NumTermAttr D-10, 4
        NumTermAttr D-40, 3
        NumTermAttr D-1, 2
$(title OK)
        Window D-H, 2, 0, 0, 0
        Ext2 0x80 | 14, D-H >> 8, D-H & 255
        LdB D-100
        Ext2 0x80 | 13, D-1 >> 8, D-1 & 255, 0, 0, 1
$(at 2 2)
$(title SAVE)
$(create H2 1)
        SetRow D-9
        SetCol D-1
        Accept D-X, 0, 0
ASM
run_captures WPROP 1
# The label at the window's line 2 is two rows below the frame's top row
# without an offset; one line of label offset puts it three rows below.
top=$(grep -n ' OK ' "$d/s1" | head -1 | cut -d: -f1)
label=$(grep -n 'Save As' "$d/s1" | head -1 | cut -d: -f1)
ok_if "a window's label offset moves its label down one line" [ "${top:-0}:$((${label:-0} - ${top:-0}))" = "${top:-x}:3" ]

# MODIFY with a list of values sets each in turn (the last counts) and
# empties the list: a label's offset set from the list 100, 200 moves it
# two lines down; the next MODIFY takes its one value from the statement.
program MULTI <<ASM
$(at 3 5)
$(title SAVE)
$(create H 1)
        Ext2 0x80 | 14, D-H >> 8, D-H & 255
        LdB D-100
        Ext2 0x80 | 44, 0, 1, 0, 0, 0, 0, 0, 0
        LdB D-200
        Ext2 0x80 | 44, 0, 2, 0, 0, 0, 0, 0, 0
        LdB D-0
        Ext2 0x80 | 13, D-1 >> 8, D-1 & 255, 0, 0, 1
$wait_at_bottom
        LdB D-100
        Ext2 0x80 | 13, D-1 >> 8, D-1 & 255, 0, 0, 1
$wait_at_bottom
ASM
run_captures MULTI 2
ok_if "MODIFY with two values sets both, the last one counting" [ "$(cut_row s1 5 5-11)" = "Save As" ]
ok_if "the label left its first line" [ -z "$(cut_row s1 3 1-)" ]
ok_if "the next MODIFY takes its own value, the list emptied" [ "$(cut_row s2 4 5-11)" = "Save As" ]

# Object contexts: SET names one, PUSH saves it, USE takes the top back;
# RELEASE clears the handle item.
program OBJS <<ASM
        Ext2 0x80 | 51, D-5 >> 8, D-5 & 255
        Ext2 48, 0
        Ext2 50, 0
        Ext2 0x80 | 52, D-H >> 8, D-H & 255
ASM
check "SET of an object context is traced" 0 "*" "set object context, old 0x00000000, new 0x00000005" -- \
  sh -c "TERM=tmux SCREEN_TRACE=1 '$cobexec' OBJS </dev/null >/dev/null"
check "USE takes the pushed context back" 0 "*" "use object context, 0x00000005" -- \
  sh -c "TERM=tmux SCREEN_TRACE=1 '$cobexec' OBJS </dev/null >/dev/null"

e2e_finish
