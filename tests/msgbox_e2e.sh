#!/bin/sh
# End-to-end checks of the terminal's message box (tmux, 80 x 24): an entry
# error of a REQUIRED field shown in a centred box with a shadow and an OK
# button, the covered screen given back, and stop messages that still reach
# the error output when nobody can answer a box.
# usage: msgbox_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

rows="1 6 7 8 9 10 11 12 13 14 15 16 17 18 20 24"
{
  echo '        .program REQ'
  echo '        .data'
  echo 'PAD:    .value "  "'
  for n in $rows; do printf 'V%s:     .value "%04d"\n' $n $n; done
  echo 'FILL:   .value "'"$(printf '%80s' | tr ' ' '.')"'"'
  echo 'BUF:    .value "    "'
  echo 'X:      .value "x"'
  echo '        .desc'
  echo '        .word 0'
  for n in $rows; do echo "D-$n:    .descriptor type=16, size=4, at=V$n, digits=4"; done
  echo 'D-FILL: .descriptor type=10, size=80, at=FILL'
  echo 'D-BUF:  .descriptor type=10, size=4, at=BUF'
  echo 'D-X:    .descriptor type=10, size=1, at=X'
  echo '        .code'
  for r in 6 7 8 9 10 11 12 13 14 15 16 17 18; do
    printf '        SetRow D-%s\n        SetCol D-1\n        Display D-FILL, 0\n' "$r"
  done
  cat <<'ASM'
        SetRow D-20
        SetCol D-10
        Accept D-BUF, 0, 0x40
        SetRow D-24
        SetCol D-1
        Display D-BUF, 0
        SetCol D-10
        Accept D-X, 0, 0
        Stop 0
ASM
} >"$work/req.in"
asm REQ.zak <"$work/req.in"

start_pane "$work/req" REQ tmux "$A_TERMCAP"
sleep 0.8
tm capture-pane -p >"$d/before"
tm send-keys Enter
sleep 0.8
tm capture-pane -p >"$d/box"
tm capture-pane -p -e >"$d/ebox"
tm send-keys Enter
sleep 0.8
tm capture-pane -p >"$d/after"
tm send-keys -l ab
tm send-keys Enter
sleep 0.8
tm capture-pane -p >"$d/typed"
end_pane

# The box: 24 x 5 cells of content inside its frame, with a shadow on the
# right and below; 26 + 24 + 2 + 1 + 27 columns centre it.
line=$(grep -n 'Entry required' "$d/box" | head -1 | cut -d: -f1)
ok_if "a REQUIRED field left empty shows the entry error in a box" [ -n "$line" ]
line=${line:-1}
top=$((line - 2))
box_row() { sed -n "$(($top + 1 + $1))p" "$d/box"; }
ok_if "the text is at the box's line 1, column 2" [ "$(box_row 1 | cut -c28-51)" = "  Entry required        " ]
ok_if "the frame holds 24 columns, centred" sh -c "[ \"\$(sed -n $line'p' '$d/box' | cut -c27)\" != . ] && [ \"\$(sed -n $line'p' '$d/box' | cut -c52)\" != . ] && [ \"\$(sed -n $line'p' '$d/box' | cut -c26)\" = . ]"
ok_if "the OK button is on line 3" sh -c "sed -n \"$(($top + 4))p\" '$d/box' | cut -c28-51 | grep -q '<Ok>\\|<OK>'"
ok_if "five lines of content: the frame closes below line 4" sh -c "sed -n \"$(($top + 6))p\" '$d/box' | cut -c27-52 | grep -qv '[.]'"
ok_if "a shadow right of the frame and below it" sh -c "[ \"\$(sed -n $line'p' '$d/box' | cut -c53)\" = ' ' ] && sed -n \"$(($top + 7))p\" '$d/box' | cut -c28-53 | grep -q '^ *\$'"
ok_if "the error line shows nothing" sh -c "! grep -q 'Entry required -' '$d/box'"
ok_if "Enter closes it and the screen comes back byte for byte" cmp -s "$d/before" "$d/after"
ok_if "the field takes input again" [ "$(sed -n 24p "$d/typed" | cut -c1-2)" = "ab" ]

# A runtime error with the output in a file and no terminal input still
# writes the stop message to the error output, though SHUTDOWN_MESSAGE_BOX
# asks for a box.
SHUTDOWN_MESSAGE_BOX=1 TERM=tmux "$cobexec" NOSUCHPROGRAM </dev/null >"$work/out" 2>"$work/err"
ok_if "the stop message of a missing program reaches the error output" [ -s "$work/err" ]

e2e_finish
