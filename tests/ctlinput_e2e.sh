#!/bin/sh
# End-to-end checks of input into controls on a terminal (tmux, 80 x 24):
# ACCEPT of an entry field with the editing keys and insert mode, the
# default and cancel push buttons, a check box pressed with the space bar,
# and the ACCEPT time-out. Programs assembled with objasm, keys sent with
# send-keys; row 20 shows the receiving item, row 21 the event status and
# the CRT STATUS after the ACCEPT.
# usage: ctlinput_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

# The test terminal with the End key (tmux sends \E[4~ for it).
caps="$work/termcap"
cat "$A_TERMCAP" >"$caps"
printf 'zt-edit|keys for editing:KE=\\E[4~:tc=zt-keys\n' >>"$caps"

program() {
  name=$1
  code=$(cat)
  {
    echo "        .program $name"
    echo '        .eventstatus D-EVT'
    echo '        .crtstatus D-CRT'
    echo "        .data"
    echo 'H:      .value x"00000000"'
    echo 'H2:     .value x"00000000"'
    echo 'H3:     .value x"00000000"'
    for n in 0 1 2 3 5 8 10 20 21 24 30 352; do printf 'V%s:     .value "%04d"\n' $n $n; done
    echo 'EVT:    .value "                        "'
    echo 'CRT:    .value "   "'
    echo 'TABCDE: .value "ABCDE"'
    echo 'TOK:    .value "OK"'
    echo 'TCAN:   .value "Cancel"'
    echo 'TCHK:   .value "Check"'
    echo 'BUF:    .value "**********"'
    echo 'LONG:   .space 30'
    echo 'NUM:    .value "0"'
    echo 'X:      .value "x"'
    echo 'FLAGS:  .value "---"'
    echo 'FOUR:   .value x"0004"'
    echo 'TEN:    .value x"000A"'
    echo 'TWENTY: .value x"0014"'
    echo '        .desc'
    echo '        .word 0'
    echo 'D-H:    .descriptor type=10, size=4, at=H'
    echo 'D-H2:   .descriptor type=10, size=4, at=H2'
    echo 'D-H3:   .descriptor type=10, size=4, at=H3'
    for n in 0 1 2 3 5 8 10 20 21 24 30 352; do echo "D-$n:    .descriptor type=16, size=4, at=V$n, digits=4"; done
    echo 'D-EVT:  .descriptor type=10, size=24, at=EVT'
    echo 'D-ETYPE: .descriptor type=10, size=2, at=EVT + 2'
    echo 'D-EID:  .descriptor type=10, size=2, at=EVT + 12'
    echo 'D-CRT:  .descriptor type=10, size=3, at=CRT'
    echo 'D-ABCDE: .descriptor type=10, size=5, at=TABCDE'
    echo 'D-OK:   .descriptor type=10, size=2, at=TOK'
    echo 'D-CAN:  .descriptor type=10, size=6, at=TCAN'
    echo 'D-CHK:  .descriptor type=10, size=5, at=TCHK'
    echo 'D-BUF:  .descriptor type=10, size=10, at=BUF'
    echo 'D-LONG: .descriptor type=10, size=30, at=LONG'
    echo 'D-NUM:  .descriptor type=16, size=1, at=NUM, digits=1'
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    echo 'D-FLAGS: .descriptor type=10, size=3, at=FLAGS'
    echo 'D-FOUR: .descriptor type=10, size=2, at=FOUR'
    echo 'D-TEN:  .descriptor type=10, size=2, at=TEN'
    echo 'D-TWENTY: .descriptor type=10, size=2, at=TWENTY'
    echo '        .code'
    echo "$code"
    # FLAGS: C for a Cmd-Clicked in the event status, T for id 10, W for 20.
    echo '        LdB D-ETYPE'
    echo '        CmpBEqA D-FOUR'
    echo '        JmpNC NOTCLICK'
    echo "        Fill1 FLAGS, 'C'"
    echo 'NOTCLICK: LdB D-EID'
    echo '        CmpBEqA D-TEN'
    echo '        JmpNC NOTTEN'
    echo "        Fill1 FLAGS + 1, 'T'"
    echo 'NOTTEN: LdB D-EID'
    echo '        CmpBEqA D-TWENTY'
    echo '        JmpNC NOTTWENTY'
    echo "        Fill1 FLAGS + 2, 'W'"
    echo 'NOTTWENTY: SetRow D-20'
    echo '        SetCol D-1'
    echo '        Display D-BUF, 0'
    echo '        SetRow D-21'
    echo '        SetCol D-1'
    echo '        Display D-FLAGS, 0'
    echo '        SetCol D-10'
    echo '        Display D-CRT, 0'
    echo '        SetRow D-24'
    echo '        SetCol D-1'
    echo '        Accept D-X, 0, 0'
    echo '        Stop 0'
  } | asm "$name.zak"
}

at() { printf '        NumTermAttr D-%s, 5\n        NumTermAttr D-%s, 6\n' "$1" "$2"; }
title() { printf '        Ext 0x80 | 32, D-%s >> 8, D-%s & 255, 2\n' "$1" "$1"; }
create() { printf '        Ext2 0x80 | 9, D-%s >> 8, D-%s & 255, %s\n' "$1" "$1" "$2"; }
# accept ITEM HANDLE: ACCEPT ITEM FROM the control (Ext2 11, options 0).
accept() { printf '        Ext2 0x80 | 11, D-%s >> 8, D-%s & 255, D-%s >> 8, D-%s & 255, 0, 0\n' "$1" "$1" "$2" "$2"; }
# An entry field of 5 holding ABCDE at line 5, column 10, declared length 5.
entry='        NumTermAttr D-5, 3
        AlphaTermAttr D-ABCDE, 2'
declared='        Ext2 0x80 | 14, D-H >> 8, D-H & 255
        LdB D-5
        Ext2 0x80 | 13, D-3 >> 8, D-3 & 255, 0, 0, 1'

# keys NAME KEYS...: runs NAME, sends the keys, waits for row 20 to change
# and captures the screen.
keys() {
  name=$1
  shift
  start_pane "$work/keys-$name" "$name" zt-edit "$caps" ${envs:-}
  sleep 0.8
  tm capture-pane -p >"$d/before"
  for k in "$@"; do
    case $k in
      -l*) tm send-keys -l "${k#-l}" ;;
      sleep) sleep 1 ;;
      *) tm send-keys "$k" ;;
    esac
    sleep 0.3
  done
  i=0
  while :; do
    tm capture-pane -p >"$d/screen"
    if sed -n 20p "$d/screen" | grep -q '[^ ]'; then
      # Row 21 is written just after row 20.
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

program EDIT <<ASM
$(at 5 10)
$entry
$(create H 2)
$declared
$(accept BUF H)
ASM

keys EDIT End x Enter
ok_if "the entry field shows its value in brackets" sh -c "row() { sed -n \"\$1p\" '$d/before'; }; row 5 | cut -c10-16 | grep -q 'ABCDE'"
ok_if "End and x overwrite the last cell: ABCDx" [ "$(row screen 20)" = "ABCDx" ]
ok_if "Enter ends the ACCEPT with CRT STATUS 0" [ "$(row screen 21 | cut -c1-11)" = "---      00" ]

keys EDIT Home Right Right -lx Enter
ok_if "overwrite at C gives ABxDE" [ "$(row screen 20)" = "ABxDE" ]

envs="INSERT_MODE=1" keys EDIT Home Right Right -lx Enter
ok_if "insert mode refuses a key at C of the full field" [ "$(row screen 20)" = "ABCDE" ]

envs="INSERT_MODE=1" keys EDIT End DC Home Right Right -lx Enter
ok_if "after Delete of E, x at C gives ABxCD" [ "$(row screen 20)" = "ABxCD" ]

keys EDIT -lz Enter
ok_if "typing over the selected text on entry replaces it" [ "$(row screen 20)" = "z" ]

# A default button (style 1, id 10) and a cancel button (style 2, id 20)
# beside the entry field: Enter and Escape click them.
program BUTTONS <<ASM
$(at 5 10)
$entry
$(create H 2)
$declared
$(at 8 10)
        NumTermAttr D-1, 7
        NumTermAttr D-10, 8
$(title OK)
$(create H2 3)
$(at 8 30)
        NumTermAttr D-2, 7
        NumTermAttr D-20, 8
$(title CAN)
$(create H3 3)
$(accept BUF H)
ASM
keys BUTTONS Enter
ok_if "Enter clicks the default button: Cmd-Clicked of id 10, exception 96" [ "$(row screen 21 | cut -c1-10)" = "CT-      4" ]
keys BUTTONS Escape
ok_if "Escape clicks the cancel button: Cmd-Clicked of id 20" [ "$(row screen 21 | cut -c1-3)" = "C-W" ]
keys BUTTONS Tab
ok_if "Tab leaves the entry field without a click" [ "$(row screen 21 | cut -c1-3)" = "---" ]

# ACCEPT_TIMEOUT 2 with no input: the ACCEPT ends after about 2 s with 99.
start=$(date +%s)
# The program's last ACCEPT ends the same way two seconds later: the
# screen is read as soon as the first one ended.
envs="ACCEPT_TIMEOUT=2" keys EDIT
took=$(($(date +%s) - start))
ok_if "the time-out ends the ACCEPT with 99" [ "$(row screen 21 | cut -c10-11)" = "3c" ]
ok_if "after about two seconds (took ${took}s)" [ "$took" -ge 2 ] && [ "$took" -le 12 ]

# A check box takes the space bar: its value changes, the ACCEPT goes on,
# and Tab leaves it.
program CHECK <<ASM
$(at 5 10)
$(title CHK)
$(create H 4)
$(accept NUM H)
        Mov NUM, BUF, 1
ASM
keys CHECK -l' ' Tab
ok_if "the space bar checks the box" sh -c "sed -n 5p '$d/screen' | grep -q '\\[\\*\\]'"
ok_if "its value reaches the item" [ "$(row screen 20)" = "1*********" ]
# A multi-line entry field of three lines of ten (styles 0x20, 0x40 and
# 0x100): Enter makes a new line, typing wraps at the last blank, and the
# lines reach the item with CR LF between them. At the end the field shows
# the item's value again (no prompts once it lost the focus).
program MULTI <<ASM
$(at 5 10)
        NumTermAttr D-10, 3
        NumTermAttr D-3, 4
        NumTermAttr D-352, 7
$(create H 2)
$(accept LONG H)
        Mov LONG, BUF, 10
ASM
# While the field takes input (no end key: the screen is read when the
# wait for row 20 gives up), rows 5 to 7 hold the lines from column 11,
# empty cells prompted.
keys MULTI -lab Enter -l'cd efgh ijk'
ok_if "the first line holds ab, its newline shown blank" sh -c "sed -n 5p '$d/screen' | cut -c11-20 | grep -qx 'ab _______'"
ok_if "Enter began the second line" sh -c "sed -n 6p '$d/screen' | cut -c11-20 | grep -qx 'cd efgh __'"
ok_if "the word that did not fit wrapped to the third line" sh -c "sed -n 7p '$d/screen' | cut -c11-20 | grep -qx 'ijk_______'"
keys MULTI -lab Enter -l'cd efgh ijk' Tab
ok_if "the item holds the lines, CR LF between them" sh -c "sed -n 20p '$d/screen' | cut -c1-2,5-10 | grep -qx 'abcd efg'"
ok_if "at the end the field shows the item's value, unprompted" sh -c "sed -n 7p '$d/screen' | cut -c11-20 | grep -qx 'ijk       '"
e2e_finish
