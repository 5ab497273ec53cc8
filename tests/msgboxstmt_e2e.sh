#!/bin/sh
# End-to-end checks of the message-box statement (tmux, 80 x 24): type 2
# shows "Yes" and "No" and answers 1 for Enter and 2 for Escape; type 5 is
# the plain box with only "OK".
# usage: msgboxstmt_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

boxprog() { # FILE TYPE
  asm "$1" <<EOF
        .program BOXES
        .data
RC:     .value x"0000"
TEXT:   .value "Go on?"
TYPE:   .value "$2"
ANS:    .value "-"
R24:    .value "0024"
C1:     .value "0001"
C40:    .value "0040"
X:      .value " "
        .desc
        .word 0
D-TEXT: .descriptor type=10, size=6, at=TEXT
D-TYPE: .descriptor type=16, size=1, at=TYPE, digits=1
D-ANS:  .descriptor type=10, size=1, at=ANS
D-R24:  .descriptor type=16, size=4, at=R24, digits=4
D-C1:   .descriptor type=16, size=4, at=C1, digits=4
D-C40:  .descriptor type=16, size=4, at=C40, digits=4
D-X:    .descriptor type=10, size=1, at=X
        .code
        AlphaTermAttr D-TEXT, 8
        Ext2 38, D-TYPE
        StNumBA 1
        SetRow D-R24
        SetCol D-C1
        Display D-ANS, 0
        SetCol D-C40
        Accept D-X, 0, 0
        Stop 0
        .std 0, ANS, 1, 16, 1, 0
EOF
}
boxprog YESNO.zak 2
boxprog PLAIN.zak 5

answer() { # NAME KEY: the box's screen in $d/box, the answer in $d/after
  start_pane "$work/$1" "$3" zt-keys "$A_TERMCAP"
  sleep 0.8
  tm capture-pane -p >"$d/box"
  tm send-keys "$2"
  sleep 0.8
  tm capture-pane -p >"$d/after"
  end_pane
}

answer enter Enter YESNO
ok_if "type 2 shows Yes and No" sh -c "grep -q 'Go on?' '$d/box' && grep -q 'Yes' '$d/box' && grep -q 'No' '$d/box'"
ok_if "Enter answers 1" [ "$(sed -n 24p "$d/after" | cut -c1)" = 1 ]
answer escape Escape YESNO
ok_if "Escape answers 2" [ "$(sed -n 24p "$d/after" | cut -c1)" = 2 ]
answer plain Enter PLAIN
ok_if "type 5 shows only OK" sh -c "grep -qi '<ok>' '$d/box' && ! grep -q 'Yes\\|Cancel' '$d/box'"
ok_if "its OK answers 1" [ "$(sed -n 24p "$d/after" | cut -c1)" = 1 ]

e2e_finish
