#!/bin/sh
# End-to-end checks of list boxes and combo boxes on a terminal (tmux,
# 80 x 24): items added in sorted and appended order, the current line
# moved with Down, typed search, a drop-list combo box taking a typed
# letter, a mouse click on a line, and the current item set and read
# through property 4103. Row 20 shows the receiving item after the ACCEPT.
# usage: lists_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

# The test terminal with the keys as tmux sends them and the mouse report
# prefix.
caps="$work/termcap"
cat "$A_TERMCAP" >"$caps"
printf 'zt-list|keys for lists:KE=\\E[4~:tc=zt-keys\n' >>"$caps"

words="apple banana berry cherry a b c i0 i1 i2 i3 i4 i5 i6 i7 i8 i9"
program() {
  name=$1
  code=$(cat)
  {
    echo "        .program $name"
    echo "        .data"
    echo 'H:      .value x"00000000"'
    for n in 0 1 2 3 4 5 6 7 8 9 10 12 20 24 4097 4103; do printf 'V%s:     .value "%04d"\n' $n $n; done
    for w in $words; do printf 'T%s:     .value "%s"\n' "$w" "$w"; done
    echo 'BUF:    .value "**********"'
    echo 'X:      .value "x"'
    echo '        .desc'
    echo '        .word 0'
    echo 'D-H:    .descriptor type=10, size=4, at=H'
    for n in 0 1 2 3 4 5 6 7 8 9 10 12 20 24 4097 4103; do echo "D-$n:    .descriptor type=16, size=4, at=V$n, digits=4"; done
    for w in $words; do echo "D-$w:    .descriptor type=10, size=${#w}, at=T$w"; done
    echo 'D-BUF:  .descriptor type=10, size=10, at=BUF'
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    echo '        .code'
    echo "$code"
    echo '        SetRow D-20'
    echo '        SetCol D-1'
    echo '        Display D-BUF, 0'
    echo '        SetRow D-24'
    echo '        SetCol D-1'
    echo '        Accept D-X, 0, 0'
    echo '        Stop 0'
  } | asm "$name.zak"
}

# box KIND STYLE: a control of 12 x 6 at line 5, column 10.
box() {
  printf '        NumTermAttr D-5, 5\n        NumTermAttr D-10, 6\n        NumTermAttr D-12, 3\n'
  printf '        NumTermAttr D-6, 4\n        NumTermAttr D-%s, 7\n' "$2"
  printf '        Ext2 0x80 | 9, D-H >> 8, D-H & 255, %s\n' "$1"
  printf '        Ext2 0x80 | 14, D-H >> 8, D-H & 255\n'
}
# add ITEM...: MODIFY property 4097 (add an item) with each item.
add() {
  for i in "$@"; do
    printf '        LdB D-%s\n        Ext2 0x80 | 13, D-4097 >> 8, D-4097 & 255, 0, 0, 1\n' "$i"
  done
}
accept='        Ext2 0x80 | 11, D-BUF >> 8, D-BUF & 255, D-H >> 8, D-H & 255, 0, 0'

# keys NAME KEYS...: runs NAME, sends the keys (-lTEXT literally, -H... as
# hexadecimal bytes), waits for row 20 and captures the screen.
keys() {
  name=$1
  shift
  start_pane "$work/keys-$name" "$name" zt-list "$caps" ${envs:-}
  sleep 0.8
  tm capture-pane -p >"$d/before"
  for k in "$@"; do
    case $k in
      -l*) tm send-keys -l "${k#-l}" ;;
      -H*) tm send-keys -H ${k#-H} ;;
      *) tm send-keys "$k" ;;
    esac
    sleep 0.3
  done
  i=0
  while :; do
    tm capture-pane -p >"$d/screen"
    sed -n 20p "$d/screen" | grep -q '[^ ]' && break
    [ $i -ge 60 ] && break
    sleep 0.1
    i=$((i + 1))
  done
  end_pane
}
row() { sed -n "${2}p" "$d/$1"; }
# cell FILE ROW: the list's first text cell and the next two.
cells() { row "$1" "$2" | cut -c11; }

program SORTED <<ASM
$(box 7 0)
$(add b a c)
$accept
ASM
keys SORTED Enter
ok_if "added b, a, c show sorted: a, b, c" [ "$(cells before 5)$(cells before 6)$(cells before 7)" = "abc" ]

program APPEND <<ASM
$(box 7 1)
$(add b a c)
$accept
ASM
keys APPEND Enter
ok_if "with style 1 they show as added: b, a, c" [ "$(cells before 5)$(cells before 6)$(cells before 7)" = "bac" ]

program TEN <<ASM
$(box 7 1)
$(add i0 i1 i2 i3 i4 i5 i6 i7 i8 i9)
$accept
ASM
keys TEN Down Down Enter
ok_if "the first Down highlights item 0, the second and Enter return item 1" [ "$(row screen 20)" = "i1" ]

program FRUIT <<ASM
$(box 7 0)
$(add cherry apple berry banana)
$accept
ASM
keys FRUIT -lb -lb Enter
ok_if "typing b twice and Enter returns berry" [ "$(row screen 20)" = "berry" ]
# An xterm press and release on the third line (row 7, column 12; the
# report counts from 1 plus 32).
envs="MOUSE_FLAGS=1 MOUSE_CURRENT_SHAPE=1" keys FRUIT -H'1b 5b 4d 20 2c 27' -H'1b 5b 4d 23 2c 27' Enter
ok_if "a click on the third line and Enter return it" [ "$(row screen 20)" = "berry" ]

program DROP <<ASM
$(box 8 4)
$(add apple banana cherry)
$accept
ASM
keys DROP -lc Enter
ok_if "a drop-list combo box takes c and Enter returns cherry" [ "$(row screen 20)" = "cherry" ]

program SELECT <<ASM
$(box 7 0)
$(add apple banana cherry)
        LdB D-2
        Ext2 0x80 | 13, D-4103 >> 8, D-4103 & 255, 0, 0, 1
        LdB D-4103
        Ext2 0x80 | 25, D-BUF >> 8, D-BUF & 255, 0, 0
ASM
run_to_wait SELECT
ok_if "INQUIRE of 4103 after MODIFY 4103 with 2 gives 2" [ "$(row screen 20)" = "2" ]
ok_if "the second item is highlighted" sh -c "sed -n 6p '$d/escreen' | grep -q '47m.\\{0,1\\}banana'"
e2e_finish
