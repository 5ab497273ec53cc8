#!/bin/sh
# End-to-end checks of the window statements on a terminal (tmux, 80 x 24):
# a boxed pop-up window over a screen of "#" gives the screen back when
# closed, and a floating window is centred with its frame and title and
# takes the DISPLAY that follows it. Each ACCEPT lets the script capture.
# usage: windows_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

program() {
  name=$1
  code=$(cat)
  {
    echo "        .program $name"
    [ -n "${version:-}" ] && echo "        .version $version"
    echo "        .data"
    echo 'RC:     .value x"0000"'
    echo 'H:      .value x"00000000"'
    echo 'H2:     .value x"00000000"'
    for n in 1 2 3 5 9 10 20 24 40; do printf 'V%s:     .value "%04d"\n' $n $n; done
    printf 'THASH:  .value "%s"\n' "################################################################################"
    echo 'TEDIT:  .value "Edit"'
    echo 'TABC:   .value "ABC"'
    echo 'TIN:    .value "inside"'
    for t in ONE TWO A B C SAME; do printf 'T%s:   .value "%s"\n' $t $t; done
    echo 'X:      .value "x"'
    echo '        .desc'
    echo '        .word 0'
    echo 'D-H:    .descriptor type=10, size=4, at=H'
    echo 'D-H2:   .descriptor type=10, size=4, at=H2'
    for n in 1 2 3 5 9 10 20 24 40; do echo "D-$n:    .descriptor type=16, size=4, at=V$n, digits=4"; done
    echo 'D-HASH: .descriptor type=10, size=80, at=THASH'
    echo 'D-EDIT: .descriptor type=10, size=4, at=TEDIT'
    echo 'D-ABC:  .descriptor type=10, size=3, at=TABC'
    echo 'D-IN:   .descriptor type=10, size=6, at=TIN'
    for t in ONE TWO A B C SAME; do echo "D-$t:  .descriptor type=10, size=${#t}, at=T$t"; done
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    echo '        .code'
    echo "$code"
    echo '        Stop 0'
  } | asm "$name.zak"
}

wait_at_bottom='        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0'

# Captures the screen at each ACCEPT (files $d/s1, $d/s2, ...), then lets
# it go with Enter.
run_captures() { # NAME COUNT [VARIABLE=VALUE...]
  name=$1 count=$2
  shift 2
  start_pane "$work/run-$name" "$name" "${pane_term:-tmux}" "$A_TERMCAP" "$@"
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

program POPUP <<ASM
        SetRow D-1
        Display D-HASH, 0
        SetRow D-3
        Display D-HASH, 0
        SetRow D-5
        Display D-HASH, 0
        SetRow D-10
        Display D-HASH, 0
$wait_at_bottom
        SetRow D-5
        SetCol D-10
        NumTermAttr D-20, 1
        SetLines D-5
        NumTermAttr D-1, 2
        Ext 0x80 | 32, D-EDIT >> 8, D-EDIT & 255, 2
        Window D-H, 0, 0
$wait_at_bottom
        CloseWindow D-H
$wait_at_bottom
        CloseWindow D-H
$wait_at_bottom
ASM
run_captures POPUP 4
ok_if "the pop-up's title is on its top line" sh -c "sed -n 4p '$d/s2' | grep -q Edit"
ok_if "the pop-up covers rows 5 to 9 from column 10 with its frame around" \
  sh -c "[ \"\$(sed -n 5p '$d/s2' | cut -c10-29)\" = '                    ' ] &&
    [ \"\$(sed -n 10p '$d/s2' | cut -c1-8)\" = '########' ] && [ \"\$(sed -n 10p '$d/s2' | cut -c10)\" != '#' ]"
ok_if "CLOSE WINDOW gives the screen back byte for byte" cmp -s "$d/s1" "$d/s3"
ok_if "a second CLOSE WINDOW does nothing" sh -c "cmp -s '$d/s1' '$d/s4' && grep -q rc=0 '$d/rc'"

program FLOAT <<ASM
        SetRow D-24
        Display D-X, 0
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        NumTermAttr D-1, 2
        Ext 0x80 | 32, D-ABC >> 8, D-ABC & 255, 2
        Window D-H, 2, 0, 0, 0
        SetRow D-1
        SetCol D-1
        Display D-IN, 0
        Accept D-X, 0, 0
ASM
pane_term=zt-nogm
run_captures FLOAT 1
pane_term=
ok_if "a floating window without LINE and COLUMN is centred: frame at row 8, column 29" \
  sh -c "[ \"\$(sed -n 9p '$d/s1' | cut -c30-51)\" = '+------- ABC --------+' ]"
ok_if "the frame is 7 lines high" \
  sh -c "[ \"\$(sed -n 15p '$d/s1' | cut -c30-51)\" = '+--------------------+' ]"
ok_if "DISPLAY at the window's line 1 column 1 writes inside the frame" \
  sh -c "[ \"\$(sed -n 10p '$d/s1' | cut -c30-37)\" = '|inside ' ]"

# The older instruction format (version 32) opens and closes the same
# pop-up window as the current format does.
popup_code='        SetRow D-1
        Display D-HASH, 0
        SetRow D-5
        Display D-HASH, 0
        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0
        SetRow D-5
        SetCol D-10
        NumTermAttr D-20, 1
        SetLines D-5
        NumTermAttr D-1, 2
        Window D-H, 0, 0
        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0
        CloseWindow D-H
        SetRow D-24
        SetCol D-1
        Accept D-X, 0, 0'
echo "$popup_code" | program NEWPOP
run_captures NEWPOP 3
new="$d"
echo "$popup_code" | version=32 program OLDPOP
run_captures OLDPOP 3
ok_if "an older-format program draws the same pop-up window" cmp -s "$new/s2" "$d/s2"
ok_if "an older-format program's CLOSE WINDOW gives the screen back" \
  sh -c "cmp -s '$d/s1' '$d/s3' && ! cmp -s '$d/s1' '$d/s2'"

# Positions in whole cells (style 0x40000): LINE 3 COLUMN 5 puts the content
# at 0-based row 2, column 4.
program CELLS <<ASM
        SetRow D-24
        Display D-X, 0
        SetRow D-3
        SetCol D-5
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-H, 2, 0, 4, 0
        SetRow D-1
        SetCol D-1
        Display D-IN, 0
        Accept D-X, 0, 0
ASM
run_captures CELLS 1
ok_if "style 0x40000: LINE 3 COLUMN 5 starts the content at row 2, column 4" \
  sh -c "[ \"\$(sed -n 3p '$d/s1' | cut -c5-10)\" = inside ] && [ \"\$(sed -n 3p '$d/s1' | cut -c1-4)\" = '    ' ]"

# A shadow in the DIM style shows the text under it.
program SHADOW <<ASM
        SetRow D-9
        Display D-HASH, 0
        SetRow D-10
        Display D-HASH, 0
        SetRow D-20
        Display D-HASH, 0
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        NumTermAttr D-3, 2
        Window D-H, 2, 0, 0, 0
        Accept D-X, 0, 0
ASM
printf 'SCRN_SHADOW_STYLE 1\n' >"$work/dim.cfg"
run_captures SHADOW 1 A_CONFIG="$work/dim.cfg"
# Frame 8 x 23 (box and shadow) centred: rows 8 to 15, columns 28 to 50.
ok_if "the DIM shadow's column keeps the text under it" \
  sh -c "[ \"\$(sed -n 10p '$d/s1' | cut -c51)\" = '#' ] && [ \"\$(sed -n 10p '$d/s1' | cut -c30)\" != '#' ]"

# Statements that name a window: with W2 current a DISPLAY naming W1 writes
# into W1 and the next plain DISPLAY into W2; nested names unwind in
# reverse order, nine deep too; AcptSpecReg 1 gives the current window.
nine_push=$(i=0; while [ $i -lt 9 ]; do printf '        Ext2 0x80 | 7, D-H >> 8, D-H & 255\n'; i=$((i + 1)); done)
nine_pop=$(i=0; while [ $i -lt 9 ]; do printf '        Ext2 7, 0\n'; i=$((i + 1)); done)
program NAMED <<ASM
        SetRow D-24
        Display D-X, 0
        SetRow D-2
        SetCol D-2
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-H, 2, 0, 4, 0
        SetRow D-2
        SetCol D-40
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-H2, 2, 0, 4, 0
        Ext2 8, 1
        CmpBEqA D-H2
        JmpNC NOTSAME
        SetRow D-5
        SetCol D-1
        Display D-SAME, 0
NOTSAME: Ext2 0x80 | 7, D-H >> 8, D-H & 255
        SetRow D-1
        SetCol D-1
        Display D-ONE, 0
        Ext2 7, 0
        SetRow D-1
        SetCol D-1
        Display D-TWO, 0
        Ext2 0x80 | 7, D-H >> 8, D-H & 255
        Ext2 0x80 | 7, D-H2 >> 8, D-H2 & 255
        Ext2 7, 0
        SetRow D-2
        SetCol D-1
        Display D-A, 0
        Ext2 7, 0
        SetRow D-2
        SetCol D-1
        Display D-B, 0
$nine_push
$nine_pop
        SetRow D-3
        SetCol D-1
        Display D-C, 0
        Accept D-X, 0, 0
ASM
run_captures NAMED 1
ok_if "AcptSpecReg 1 after W2's creation gives W2's handle" grep -q "SAME" "$d/s1"
ok_if "a DISPLAY naming W1 writes into W1, the next plain one into W2" \
  sh -c "[ \"\$(sed -n 2p '$d/s1' | cut -c2-4)\" = ONE ] && [ \"\$(sed -n 2p '$d/s1' | cut -c40-42)\" = TWO ]"
ok_if "two nested names unwind in reverse order" \
  sh -c "[ \"\$(sed -n 3p '$d/s1' | cut -c2)\" = A ] && [ \"\$(sed -n 3p '$d/s1' | cut -c40)\" = B ]"
ok_if "nine nested names come back to W2" sh -c "[ \"\$(sed -n 4p '$d/s1' | cut -c40)\" = C ]"

# Two floating windows before any plain DISPLAY: the ACCEPT takes place in
# the current one (W2, content from row 1, column 39), not in a main window
# made over them. Whole cells: LINE 3 COLUMN 5 is row 3, column 43.
program FLOATACC <<ASM
        SetRow D-2
        SetCol D-2
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-H, 2, 0, 4, 0
        SetRow D-2
        SetCol D-40
        NumTermAttr D-5, 4
        NumTermAttr D-20, 3
        Window D-H2, 2, 0, 4, 0
        SetRow D-3
        SetCol D-5
        Accept D-X, 0, 0
ASM
start_pane "$work/run-FLOATACC" FLOATACC tmux "$A_TERMCAP"
sleep 0.8
tm send-keys Q
sleep 0.4
tm capture-pane -p >"$d/screen"
end_pane
ok_if "an ACCEPT in the second floating window echoes at its place inside it" \
  sh -c "[ \"\$(sed -n 4p '$d/screen' | cut -c44)\" = Q ] && [ \"\$(sed -n 3p '$d/screen' | cut -c5)\" != Q ]"

e2e_finish
