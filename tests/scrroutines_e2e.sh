#!/bin/sh
# End-to-end checks of the routines through which a program drives the
# screen itself: the CBL_ screen-buffer routines on a 24 x 80 tmux screen,
# single keys from the keyboard buffer, key maps, bitmaps, text sizes,
# fonts, local printing (the bytes the pane received), the ruled-line
# routines and the standard objects of ACCEPT FROM ENVIRONMENT.
# usage: scrroutines_e2e.sh COBEXEC OBJASM MSGFILE
cobexec=$1
objasm=$2
msgfile=$3
. "$(dirname "$0")/e2e_lib.sh"

# The routines' names as N-<tag> items, and the data every program shares.
names='SYSID:SYSID SEL:KEISEN-SELECT KEIS:KEISEN KB:W$KEYBUF GETC:W$GETC KM:C$KEYMAP BMP:W$BITMAP
TS:W$TEXTSIZE FONT:W$FONT LP:C$LOCALPRINT RSC:CBL_READ_SCR_CHARS WSC:CBL_WRITE_SCR_CHARS
TTY:CBL_WRITE_SCR_TTY CLR:CBL_CLEAR_SCR GCP:CBL_GET_CSR_POS SCP:CBL_SET_CSR_POS GSS:CBL_GET_SCR_SIZE'
data() {
  echo '        .data'
  echo 'RC:     .value x"0000"'
  for p in $names; do printf 'N%s: .value "%s"\n' "${p%%:*}" "${p#*:}"; done
  for n in 0 1 2 3 4 5 8 10 12 20 21 24 101; do printf 'V%s: .value "%s"\n' $n $n; done
  cat <<'EOF'
ITEM:   .value "ZZ"
B2:     .value x"02"
B3:     .value x"03"
FIX:    .value "FIXED_FONT"
NONE:   .value "NONE"
EXC:    .value "exception"
NUM:    .value "00000"
P2375:  .value x"174B"
P200:   .value x"00C8"
P3000:  .value x"1E00"
P2300:  .value x"1700"
P1010:  .value x"0A0A"
LEN:    .value x"000A"
LEN2:   .value x"000A"
LEN3:   .value x"000A"
L100:   .value x"0064"
L80:    .value x"0050"
BUF:    .value "ABCDEFGHIJ"
WTXT:   .value "abcdefghij"
ROWS:   .value x"00"
COLS:   .value x"00"
CSR:    .value x"00"
CSR2:   .value x"00"
STAR:   .value "*"
A20:    .value x"20"
SPACE:  .value " "
AB:     .value "AB"
K1:     .value "??"
K2:     .value "??"
KR:     .value x"0000"
PIC:    .value "pic.bmp"
TXT:    .value "ab   "
TR0:    .value x"0000000000000000"
TRW:    .value x"0000000000000000"
TRC:    .value x"00000000"
TRH:    .value x"000000000000"
TRF:    .value x"01"
FH:     .value x"00000000"
HELLO:  .value "HELLO   "
WORLD:  .value "WORLD"
X:      .value "x"
EOF
  # The font description: kind 0, a 41-byte name, style and chosen bytes,
  # the angle 90 (54 bytes).
  echo 'FD:     .value x"00000000"'
  printf 'FDN:    .value "%-41s"\n' Courier
  echo 'FDS:    .value x"00000000000000"'
  echo 'FDA:    .value x"005A"'
  printf 'ROW24:  .value "%s"\n' "$(printf '0123456789%.0s' 1 2 3 4 5 6 7 8)"
  printf 'TLONG:  .value "%s%s"\n' "$(printf 'X%.0s' $(seq 80))" "$(printf '0123456789%.0s' $(seq 192))"
  echo 'L2000:  .value x"07D0"'
  echo 'P0000:  .value x"0000"'
  printf 'T100:   .value "%s%s"\n' "$(printf 'A%.0s' $(seq 80))" "$(printf 'B%.0s' $(seq 20))"
  echo '        .desc'
  echo '        .word 0'
  for p in $names; do t=${p%%:*} v=${p#*:}; echo "D-N$t: .descriptor type=10, size=${#v}, at=N$t"; done
  for n in 0 1 2 3 4 5 8 10 12 20 21 24 101; do echo "D-$n: .descriptor type=16, size=${#n}, at=V$n, digits=${#n}"; done
  cat <<'EOF'
D-RC:   .descriptor type=21, size=2, at=RC, digits=4
D-IT:   .descriptor type=10, size=2, at=ITEM
D-ITN:  .descriptor type=21, size=1, at=ITEM, digits=3
D-B2:   .descriptor type=10, size=1, at=B2
D-B3:   .descriptor type=10, size=1, at=B3
D-FIX:  .descriptor type=10, size=10, at=FIX
D-NONE: .descriptor type=10, size=4, at=NONE
D-EXC:  .descriptor type=10, size=9, at=EXC
D-NUM:  .descriptor type=16, size=5, at=NUM, digits=5
D-P2375: .descriptor type=10, size=2, at=P2375
D-P200: .descriptor type=10, size=2, at=P200
D-P3000: .descriptor type=10, size=2, at=P3000
D-P2300: .descriptor type=10, size=2, at=P2300
D-P1010: .descriptor type=10, size=2, at=P1010
D-LEN:  .descriptor type=10, size=2, at=LEN
D-LENN: .descriptor type=21, size=2, at=LEN, digits=5
D-LEN2: .descriptor type=10, size=2, at=LEN2
D-LEN2N: .descriptor type=21, size=2, at=LEN2, digits=5
D-LEN3: .descriptor type=10, size=2, at=LEN3
D-L100: .descriptor type=10, size=2, at=L100
D-L80:  .descriptor type=10, size=2, at=L80
D-BUF:  .descriptor type=10, size=10, at=BUF
D-WTXT: .descriptor type=10, size=10, at=WTXT
D-ROWS: .descriptor type=21, size=1, at=ROWS, digits=3
D-COLS: .descriptor type=21, size=1, at=COLS, digits=3
D-CSR:  .descriptor type=10, size=2, at=CSR
D-CSR1: .descriptor type=21, size=1, at=CSR, digits=3
D-CSR2: .descriptor type=21, size=1, at=CSR2, digits=3
D-STAR: .descriptor type=10, size=1, at=STAR
D-A20:  .descriptor type=10, size=1, at=A20
D-SPACE: .descriptor type=10, size=1, at=SPACE
D-AB:   .descriptor type=10, size=2, at=AB
D-K1:   .descriptor type=10, size=2, at=K1
D-K2:   .descriptor type=10, size=2, at=K2
D-KR:   .descriptor type=21, size=2, at=KR, digits=1
D-PIC:  .descriptor type=10, size=7, at=PIC
D-TXT:  .descriptor type=10, size=5, at=TXT
D-TREC: .descriptor type=10, size=27, at=TR0
D-TRW:  .descriptor type=21, size=8, at=TRW, digits=5
D-TRC:  .descriptor type=21, size=4, at=TRC, digits=3
D-FH:   .descriptor type=10, size=4, at=FH
D-FD:   .descriptor type=10, size=54, at=FD
D-HELLO: .descriptor type=10, size=8, at=HELLO
D-WORLD: .descriptor type=10, size=5, at=WORLD
D-X:    .descriptor type=10, size=1, at=X
D-ROW24: .descriptor type=10, size=80, at=ROW24
D-T100: .descriptor type=10, size=100, at=T100
D-TLONG: .descriptor type=10, size=2000, at=TLONG
D-L2000: .descriptor type=10, size=2, at=L2000
D-P0000: .descriptor type=10, size=2, at=P0000
EOF
  echo '        .code'
}
program() { # NAME: the code from standard input
  code=$(cat)
  { echo "        .program $1"; data; echo "$code"; echo '        Stop 0'; echo '        .std 0, NUM, 5, 16, 5, 0'; } |
    asm "$1.zak"
}
show() { echo "        Ext 120, 0xC0, $1 >> 8, $1 & 255"; }
# call NAME ARG...: the CALL with its arguments by reference.
call() {
  n=$1
  shift
  for a in "$@"; do echo "        Param $a, 0"; done
  echo "        Call D-N$n"
}

# ---- Ruled lines, SYSID and the standard objects (no screen needed) ----
{
  call SYSID D-IT; show D-ITN
  call SEL D-B2; show D-RC
  echo '        Ext 70, D-FIX, 1'; echo '        StNumBA 1'; show D-NUM
  echo '        Ext 70, D-NONE, 1'; echo '        StNumBA 1'; show D-NUM
  echo '        JmpNC DONE'; show D-EXC
  echo 'DONE:   Stop 0'
} | program RULED
run "$cobexec" RULED
font=$(out_line 3)
if [ "$rc" -eq 0 ] && [ "$(out_line 1)" = 0 ] && [ "$(out_line 2)" = 0 ] && [ "$font" != 00000 ] &&
  [ "$(out_line 4)" = 00000 ] && [ "$(out_line 5)" = exception ]; then
  echo "ok   SYSID stores 0, KEISEN-SELECT 2 gives 0, FIXED_FONT a handle, NONE 0 with the exception"
else fail "SYSID, KEISEN-SELECT and the standard objects"; fi

call SEL D-B3 | program SEL3
check "KEISEN-SELECT 3 gives -1 (the run ends with 255)" 255 "" "" -- "$cobexec" SEL3
call SYSID | program NOARG
check "SYSID without an argument stops the run" 255 "" 'Invalid or missing parameter to "SYSID"' -- "$cobexec" NOARG
# The message file's text of that stop is never a printf format: %s, %n,
# %x and the %d without arguments print as they stand, %1 is the name.
printf '813 %%s%%n%%x [%%1] %%d %%d %%d %%2\\n\n' >hostile.list
"$msgfile" hostile.list hostile.msg
check "a message file's %s and %n in that stop print as text" 255 "" '%s%n%x [SYSID] %d %d %d %2' -- \
  env A_MESSAGE="$work/hostile.msg" "$cobexec" NOARG

# ---- Keys, key maps, bitmaps, text sizes ----
{ call KB D-1 D-AB; call GETC D-K1; call GETC D-K2; show D-K1; show D-K2; } | program KEYS
check "W\$KEYBUF pushes AB, W\$GETC reads a space and each key" 0 " A${nl} B" "" -- "$cobexec" KEYS

{ for i in 1 2 3 4 5 6 7 8 9 10 11; do call KM D-1 D-KR; show D-KR; done; } | program KEYMAP
check "C\$KEYMAP: ten pushes give 1, the eleventh 0" 0 "$(printf '1\n1\n1\n1\n1\n1\n1\n1\n1\n1\n0')" "" -- "$cobexec" KEYMAP

call BMP D-1 D-PIC D-0 D-1 | program BITMAP0
check "W\$BITMAP display at line 0 stops the run" 255 "" 'Invalid or missing parameter to "W$BITMAP"' -- "$cobexec" BITMAP0
call BMP D-1 D-PIC D-1 D-1 | program BITMAP1
check "W\$BITMAP display on a terminal: no bitmap, 0" 0 "" "" -- "$cobexec" BITMAP1

{ call TS D-TXT D-TREC; show D-TRW; show D-TRC; } | program TEXTSIZE
check "W\$TEXTSIZE leaves trailing spaces out: 2 cells, 200 hundredths" 0 "200${nl}2" "" -- "$cobexec" TEXTSIZE

# ---- On the screen (tmux) ----
. "$(dirname "$0")/tmux_lib.sh"

wait_here='        SetRow D-10
        SetCol D-5
        Accept D-X, 0, 0'
at() { printf '        SetRow D-%s\n        SetCol D-%s\n' "$1" "$2"; }
shown() { at "$1" "$2"; echo "        Display $3, 0"; }
# A binary number shown as five digits.
shownum() { echo "        MovNum $3, D-NUM"; shown "$1" "$2" D-NUM; }

# Captures the screen at each ACCEPT ($d/s1, $d/s2, ...) and lets it go.
run_captures() { # NAME COUNT
  name=$1 count=$2
  start_pane "$work/run-$name" "$name" tmux "$A_TERMCAP"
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
line_of() { sed -n "${2}p" "$d/$1"; }

{
  call WSC D-P2300 D-ROW24 D-L80
  call RSC D-P2375 D-BUF D-LEN; shownum 2 1 D-RC; shownum 2 10 D-LENN; shown 2 20 D-BUF
  call WSC D-P2375 D-WTXT D-LEN2; shownum 3 1 D-RC; shownum 3 10 D-LEN2N
  call RSC D-P200 D-BUF D-LEN3; shownum 4 1 D-RC
  call WSC D-P200 D-WTXT D-LEN3; shownum 4 10 D-RC
  call WSC D-P3000 D-WTXT D-LEN3; shownum 4 20 D-RC
  call GSS D-ROWS D-COLS; shownum 5 1 D-ROWS; shownum 5 10 D-COLS
  echo "$wait_here"
} | program SCRBUF
run_captures SCRBUF 1
row24="$(printf '0123456789%.0s' 1 2 3 4 5 6 7)01234abcde"
ok_if "read from row 23 column 75: 5 cells, length 00 05" [ "$(line_of s1 2)" = "00001    00005     56789FGHIJ" ]
ok_if "write there: 5 cells written, the length stays 10" [ "$(line_of s1 3)" = "00001    00010" ]
ok_if "the row holds the 5 written cells" [ "$(line_of s1 24)" = "$row24" ]
ok_if "a column byte of 200 or a row past the screen: 0" [ "$(line_of s1 4)" = "00000    00000     00000" ]
ok_if "CBL_GET_SCR_SIZE: 24 and 80" [ "$(line_of s1 5)" = "00024    00080" ]

{
  shown 1 1 D-EXC
  shown 2 1 D-NONE
  call SCP D-P2300
  call TTY D-T100 D-L100
  call GCP D-CSR
  shownum 5 1 D-CSR1; shownum 5 10 D-CSR2
  echo "$wait_here"
} | program SCRTTY
run_captures SCRTTY 1
ok_if "CBL_WRITE_SCR_TTY scrolls once" [ "$(line_of s1 1)" = "NONE" ]
ok_if "the text fills the last two lines" [ "$(line_of s1 23)" = "$(printf 'A%.0s' $(seq 80))" ] &&
  [ "$(line_of s1 24)" = "$(printf 'B%.0s' $(seq 20))" ]
ok_if "the cursor is at row 23 column 20" [ "$(line_of s1 5)" = "00023    00020" ]

# A text longer than the whole screen: only its last screenful is written.
{
  call SCP D-P0000
  call TTY D-TLONG D-L2000
  echo "$wait_here"
} | program TTYLONG
run_captures TTYLONG 1
ok_if "CBL_WRITE_SCR_TTY of 2000 characters writes the last 1920" \
  [ "$(sed -n '1,9p;11,24p' "$d/s1" | sort -u)" = "$(printf '0123456789%.0s' 1 2 3 4 5 6 7 8)" ]

{
  shown 5 1 D-HELLO
  call SCP D-P1010
  call CLR D-STAR D-A20
  call GCP D-CSR
  shownum 1 1 D-CSR1; shownum 1 10 D-CSR2
  echo "$wait_here"
} | program SCRFILL
run_captures SCRFILL 1
stars=$(printf '*%.0s' $(seq 80))
ok_if "CBL_CLEAR_SCR with * fills every cell" [ "$(sed -n '2,9p;11,24p' "$d/s1" | sort -u)" = "$stars" ]
ok_if "and leaves the cursor (10, 10)" [ "$(line_of s1 1 | cut -c1-14)" = "00010****00010" ]

# With a space and a space the window is cleared and the cursor homed: the
# exit status is the cursor's row (RUNHOME) or column (COLHOME).
for part in ROW:D-CSR1 COL:D-CSR2; do
  {
    shown 5 1 D-HELLO
    call SCP D-P1010
    call CLR D-SPACE D-SPACE
    call GCP D-CSR
    echo "        MovNum ${part#*:}, D-RC"
    echo "$wait_here"
  } | program "${part%%:*}HOME"
  run_captures "${part%%:*}HOME" 1
  ok_if "CBL_CLEAR_SCR with spaces clears the screen (${part%%:*})" [ -z "$(sed -n '1,9p;11,24p' "$d/s1" | tr -d ' \n')" ]
  ok_if "and homes the cursor (${part%%:*} 0)" [ "$(cat "$d/rc")" = "rc=0" ]
done
# A DISPLAY after the clear shows, in the window's own colours.
{
  shown 5 1 D-HELLO
  call CLR D-SPACE D-SPACE
  shown 8 1 D-WORLD
  echo "$wait_here"
} | program CLRSHOW
run_captures CLRSHOW 1
ok_if "after CBL_CLEAR_SCR with spaces a DISPLAY shows" \
  sh -c "[ \"\$(sed -n 8p '$d/s1')\" = WORLD ] && ! grep -q HELLO '$d/s1'"

# ---- Fonts: an angled screen font warns as WARNINGS asks ----
{
  call FONT D-101 D-FH D-FD
  shownum 2 1 D-RC
  echo "$wait_here"
} | program ANGLED
printf 'WARNINGS 1\n' >"$work/warn.cfg"
start_pane "$work/run-ANGLED" ANGLED tmux "$A_TERMCAP" A_CONFIG="$work/warn.cfg"
sleep 1
tm capture-pane -p >"$d/s1"
tm send-keys Enter
sleep 0.8
tm capture-pane -p >"$d/s2"
tm send-keys Enter
wait_file "$d/rc"
tm kill-server 2>/dev/null
cp "$d/s1" "$d/screen"
ok_if "W\$FONT create with angle 90 shows the warning box" grep -q "Angled fonts should only be used with" "$d/s1"
ok_if "the box is titled by message 262" grep -q "Warning:" "$d/s1"
cp "$d/s2" "$d/screen"
ok_if "and still makes the font (1)" [ "$(line_of s2 2)" = "00001" ]

# ---- Local printing: the bytes the pane received ----
{ cat "$A_TERMCAP"; echo 'zt-print|printer test:EP=<EP>:DP=<DP>:AC@:tc=ansi-colour'; } >"$work/printcaps"
printed() { # NAME: runs the program, its output bytes in $d/tee with CR, LF, FF as R, N, F
  d="$work/run-$1"
  rm -rf "$d"
  mkdir -p "$d"
  {
    echo "sleep 0.5"
    echo "cd '$work'"
    echo "env LC_ALL=C TERM=zt-print A_TERMCAP='$work/printcaps' '$cobexec' $1 2>'$d/err'"
    echo "echo rc=\$? > '$d/rc'"
    echo "sleep 30"
  } >"$d/run.sh"
  fresh_server
  tm new-session -d -x 80 -y 24 "sh '$d/run.sh'"
  tm pipe-pane -o "cat >> '$d/raw'"
  wait_file "$d/rc" || echo "FAIL $1 did not end: $(cat "$d/err")"
  sleep 0.3
  tm kill-server 2>/dev/null
  tr '\r\n\f' 'RNF' <"$d/raw" >"$d/tee"
  cp "$d/tee" "$d/findings"
}
call LP D-HELLO | program LP2
printed LP2
ok_if "C\$LOCALPRINT with one argument: text less its spaces, CR LF, printer off" grep -qF "<EP>HELLORN<DP>" "$d/tee"
call LP D-HELLO D-12 | program LP12
printed LP12
ok_if "mode 12: LF before the text, CR after it" grep -qF "<EP>NHELLOR<DP>" "$d/tee"
{ call LP D-HELLO D-21; call LP D-WORLD D-21; call LP D-HELLO D-8; } | program LP21
printed LP21
ok_if "mode 21 leaves printer output on until mode 8 (CR endings)" grep -qF "<EP>HELLORWORLDR<DP>" "$d/tee"
ok_if "and switches it on once" [ "$(grep -o '<EP>' "$d/tee" | wc -l)" -eq 1 ]

e2e_finish
