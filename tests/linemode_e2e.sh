#!/bin/sh
# Line-mode DISPLAY and ACCEPT (UPON and FROM devices): open and ended
# lines, the error output, the punch file of the card format, ACCEPT padding.
# usage: linemode_e2e.sh COBEXEC OBJASM
cobexec=$1 objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# prog FILE NAME FLAGS CODE...: a program with a 100-character text T, a
# 5-character item A followed by the guard byte G, and the given code.
prog() {
  f=$1 name=$2 flags=$3
  shift 3
  {
    printf '        .program %s\n        .flags %s\n        .data\nRC:     .value x"0000"\n' "$name" "$flags"
    printf 'T:      .value "%s"\n' "$(printf '%0100d' 0 | tr 0 x | sed 's/^x/A/; s/x$/Z/')"
    printf 'A:      .value "....."\nG:      .value "!"\nS:      .value "ab  "\n'
    printf '        .desc\n        .word 0\n'
    printf 'D-T:    .descriptor type=10, size=100, at=T\n'
    printf 'D-A:    .descriptor type=10, size=5, at=A\n'
    printf 'D-G:    .descriptor type=10, size=1, at=G\n'
    printf 'D-S:    .descriptor type=10, size=4, at=S\n'
    printf 'D-J:    .descriptor type=11, size=5, at=A\n        .code\n'
    for i in "$@"; do printf '        %s\n' "$i"; done
    printf '        Stop 0\n'
  } | asm "$f"
}
disp() { echo "Ext 120, $1, $2 >> 8, $2 & 255"; }

prog OPEN.zak OPEN 0 "$(disp 0x40 D-S)" "$(disp 0xC0 D-S)" "$(disp 0xC0 D-G)"
check_output "an open line goes on; an ended one loses its trailing spaces" 0 "ab  ab${nl}!" "" -- "$cobexec" OPEN

prog ERR.zak ERR 0 "$(disp 0xC4 D-S)" "$(disp 0xC0 D-G)"
check_output "device 4 writes to the error output only" 0 "!" "" -- "$cobexec" ERR
[ "$(cat "$work/err")" = "ab" ] && echo "ok   the error output has the line" || fail "device 4: error output"

# ACCEPT of "ab" into the 5-character item: "ab" and three spaces, the byte
# behind it kept.
prog ACC.zak ACC 0 "Ext 121, 0x80, D-A >> 8, D-A & 255" "$(disp 0x40 D-A)" "$(disp 0xC0 D-G)"
printf 'ab\n' >"$work/in"
"$cobexec" ACC <"$work/in" >"$work/out" 2>"$work/err"
[ "$(cat "$work/out")" = "ab   !" ] && echo "ok   ACCEPT pads with spaces and keeps the next byte" || fail "ACCEPT padding"
printf 'abcdefgh\n' >"$work/in"
"$cobexec" ACC <"$work/in" >"$work/out" 2>"$work/err"
[ "$(cat "$work/out")" = "abcde!" ] && echo "ok   a longer line fills the item only" || fail "ACCEPT of a longer line"

# HP COBOL compatibility: a justified item gets the text at its right end.
prog HPACC.zak HPACC 0x04 "Ext 121, 0x80, D-J >> 8, D-J & 255" "$(disp 0x40 D-J)" "$(disp 0xC0 D-G)"
printf 'ab  \n' >"$work/in"
"$cobexec" HPACC <"$work/in" >"$work/out" 2>"$work/err"
[ "$(cat "$work/out")" = "   ab!" ] && echo "ok   HP: a justified item takes the text at its right" || fail "HP justified ACCEPT"

# The punch file: 100 characters with the card format give a card of 72
# characters and the program name, then 28 characters padded to 72.
prog PUNCH.zak PUNCH 0x01 "$(disp 0xC5 D-T)"
card1="A$(printf '%071d' 0 | tr 0 x)PUNCH   "
card2="$(printf '%027d' 0 | tr 0 x)Z$(printf '%44s' '')PUNCH   "
check_output "a punch line writes nothing on the screen" 0 "" "" -- env SYSPUNCH="$work/cards" "$cobexec" PUNCH
[ "$(cat "$work/cards")" = "$card1${nl}$card2" ] && echo "ok   100 characters make two cards" || fail "punch cards: $(cat "$work/cards")"
check_output "the default punch file" 0 "" "" -- "$cobexec" PUNCH
[ "$(sed -n 1p "$work/syspunch.txt")" = "$card1" ] && echo "ok   syspunch.txt" || fail "syspunch.txt"
# Without the card format device 5 is a line on the screen.
prog PLAIN.zak PLAIN 0 "$(disp 0xC5 D-S)"
check_output "device 5 without the card format" 0 "ab" "" -- "$cobexec" PLAIN
# The per-statement transaction flag (0x20) of the same header byte is not
# the card format.
prog TXN.zak TXN 0x20 "$(disp 0xC5 D-S)"
check_output "device 5 with the transaction flag only" 0 "ab" "" -- env SYSPUNCH="$work/txncards" "$cobexec" TXN
[ ! -e "$work/txncards" ] && echo "ok   no punch file without the card format" || fail "flag 0x20 punched cards"
# With the card format other devices break at 120 columns (100 for 6).
prog WIDE.zak WIDE 0x01 "$(disp 0x46 D-T)" "$(disp 0xC6 D-S)"
check_output "device 6 breaks at 100 columns and pads the ended line" 0 \
  "$(sed -n 1p "$work/cards" | cut -c1-72)$(printf '%027d' 0 | tr 0 x)Z${nl}ab$(printf '%98s' '')" "" -- "$cobexec" WIDE

# The numeric display text (flag 0x40) of every numeric kind that has one,
# with signs and scales: the point and the fraction are part of the line.
# Objects whose information block leaves the decimal-point byte 0 (as the
# assembler's does unless told) take ".". Each row: type size digits scale
# bytes expected [decimal-point byte].
numtext() {
  {
    printf '        .program NUM\n'
    [ -n "${7:-}" ] && printf '        .info 37, 1, %s\n' "$7"
    printf '        .data\nRC:     .value x"0000"\nX:      .value %s\n' "$5"
    printf '        .desc\n        .word 0\n'
    printf 'D-X:    .descriptor type=%s, size=%s, at=X, digits=%s, scale=%s\n' "$1" "$2" "$3" "$4"
    printf '        .code\n        %s\n        Stop 0\n' "$(disp 0xC0 D-X)"
  } | asm NUM.zak
  check_output "numeric text of type $1 $5 scale $4${7:+ point $7}" 0 "$6" "" -- "$cobexec" NUM
}
while read -r type size digits scale bytes want point; do
  numtext "$type" "$size" "$digits" "$scale" "$bytes" "$want" "$point"
done <<'ROWS'
26 3 5 -2 x"12345D" -123.45
26 3 5 -2 x"12345C" 123.45
26 3 5 0 x"12345D" -12345
26 3 5 2 x"12345D" -1234500
26 3 5 -5 x"00012D" -.00012
26 3 5 -2 x"12345D" -123,45 44
14 3 6 -2 x"123456" 1234.56
29 3 5 -1 x"12345F" 1234.5
20 5 5 -1 x"0102030405" 1234.5
22 6 5 -2 x"01020304050D" -123.45
22 6 5 -2 x"010203040513" 123.45
30 4 9 -2 x"FFFFCFC7" -123.45
30 4 9 -2 x"00000000" .00
21 2 5 -3 x"3039" 12.345
17 2 5 -2 x"3930" 123.45
31 4 9 -2 x"C7CFFFFF" -123.45
ROWS

e2e_finish
