#!/bin/sh
# End-to-end checks of the screen manager on a terminal: cobexec's start of
# the terminal, and the fixture's scenes drawn inside tmux (its own
# terminal, so no terminal of the machine is needed) and compared with the
# captured screen, the tee file of the output and the terminal modes.
# usage: screen_e2e.sh COBEXEC OBJASM SCREEN_FIXTURE
cobexec=$1
objasm=$2
fixture=$3
. "$(dirname "$0")/e2e_lib.sh"

# ---- cobexec opens the terminal (standard output redirected) ----
asm HELLO.zak <<'ASM'
        .program HELLO
        .data
RC:     .value x"0000"
LIT:    .value "HELLO, WORLD"
        .desc
        .word 0
D-LIT:  .descriptor type=10, size=12, at=LIT
        .code
        Ext 120, 0xC0, D-LIT >> 8, D-LIT & 255
        Stop 0
ASM
check "no TERM" 255 "" "TERM not set in environment" -- env -u TERM "$cobexec" HELLO
check "unreadable description file" 255 "" "Can't open '$work/none'" -- \
  env A_TERMCAP="$work/none" "$cobexec" HELLO
check "unknown terminal" 255 "" "Can't find entry for 'zz' in '$A_TERMCAP'" -- \
  env TERM=zz "$cobexec" HELLO
check "entry without ce" 255 "" "Missing required termcap function \`ce' in entry for \`zt-noce'" -- \
  env TERM=zt-noce "$cobexec" HELLO
check "a good entry runs the program" 0 "HELLO, WORLD" "" -- env TERM=zt-ansi "$cobexec" HELLO

asm ASK.zak <<'ASM'
        .program ASK
        .data
RC:     .value x"0000"
NAME:   .value "xxxxxx"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=6, at=NAME
        .code
        Accept D-NAME, 0, 0
        Ext 120, 0xC0, D-NAME >> 8, D-NAME & 255
        Stop 0
ASM

# ---- Scenes in tmux ----
. "$(dirname "$0")/tmux_lib.sh"

# scene NAME SCENE TERM [VARIABLE=VALUE...]: starts the fixture's scene in
# a new 80x24 tmux session; $d is its directory. Then the caller looks, and
# finish lets the fixture stop.
scene() {
  name=$1 what=$2 term=$3
  shift 3
  d="$work/$name"
  mkdir -p "$d"
  {
    echo "cd '$d'"
    echo "stty -a > before"
    echo "env LC_ALL=C TERM=$term A_TERMCAP='$A_TERMCAP' $* '$fixture' $what '$d' 2>err"
    echo "stty -a > after"
    echo "touch exited"
    echo "sleep 30"
  } >"$d/run.sh"
  fresh_server
  tm new-session -d -x 80 -y 24 "sh '$d/run.sh'"
  if ! wait_file "$d/ready"; then
    echo "FAIL $name: the scene did not start: $(cat "$d/findings" "$d/err" 2>/dev/null)"
    failures=$((failures + 1))
    return 1
  fi
  return 0
}
screen_now() { tm capture-pane -p >"$d/screen"; }
# screen_shows CONDITION: captures the screen until the shell condition
# holds, at most 3 seconds (tmux may be slow to draw on a busy machine).
screen_shows() {
  i=0
  while :; do
    screen_now
    eval "$1" && return 0
    [ $i -ge 30 ] && return 1
    sleep 0.1
    i=$((i + 1))
  done
}
finish() {
  touch "$d/go"
  wait_file "$d/exited" || { echo "FAIL $name: the fixture did not stop"; failures=$((failures + 1)); }
  tm kill-server 2>/dev/null
}
has_word() { grep -Eq "(^| )$1(;| |\$)" "$2"; }

# The modes in screen mode, and as before after the stop.
if scene modes modes zt-ansi; then
  finish
  for w in -icanon -echo -icrnl -onlcr isig; do
    ok_if "screen mode: $w" has_word "$w" "$d/during"
  done
  ok_if "screen mode: min 1, time 1" grep -q "min = 1; time = 1;" "$d/during"
  ok_if "the modes are given back" cmp -s "$d/before" "$d/after"
fi

# The scroll of lines 2 to the bottom up by 3: "dl" three times at line 2,
# or by copying without it; the screen is the same.
expected_lines() {
  printf 'line00\nline01\n'
  l=5
  while [ $l -lt 24 ]; do printf 'line%02d\n' $l; l=$((l + 1)); done
  printf '\n\n\n'
}
expected_lines >"$work/lines.want"
dl3=$(printf '\033[3;1H\033[M\033[M\033[M')
if scene scroll-dl lines zt-ansi; then
  screen_shows 'cmp -s "$work/lines.want" "$d/screen"'
  r=$?
  finish
  ok_if "scroll with dl: the screen" [ $r -eq 0 ]
  ok_if "scroll with dl: three dl at line 2" grep -qF "$dl3" "$d/tee"
fi
if scene scroll-copy lines zt-nodl; then
  screen_shows 'cmp -s "$work/lines.want" "$d/screen"'
  r=$?
  finish
  ok_if "scroll by copying: the screen" [ $r -eq 0 ]
  ok_if "scroll by copying: no dl sent" sh -c "! grep -qF '$(printf '\033[M')' '$d/tee'"
fi
if scene lines30 lines zt-ansi LINES=30; then
  finish
  ok_if "LINES overrides the window size" grep -q "^size 30 80$" "$d/findings"
fi

# The bottom-right cell: never written without NS.
if scene corner-nons corner zt-nons; then
  screen_shows 'head -n 1 "$d/screen" | grep -q "^A"'
  finish
  ok_if "without NS the last cell stays empty" sh -c "tail -n 1 '$d/screen' | grep -qv Z"
fi
if scene corner-ns corner zt-ansi; then
  screen_shows 'tail -n 1 "$d/screen" | grep -q Z'
  finish
  ok_if "with NS the last cell is written" sh -c "tail -n 1 '$d/screen' | grep -q '^ *Z\$'"
fi

# Hidden text: foreground equal to background writes blanks.
if scene hidden hidden zt-ansi; then
  screen_shows 'grep -q "^shown" "$d/screen"'
  finish
  ok_if "hidden text shows blanks" sh -c "sed -n 2p '$d/screen' | grep -q '^shown\$' &&
    [ -z \"\$(sed -n 3p '$d/screen')\" ] && ! grep -q secret '$d/tee'"
fi

# A buffered screen shows its output within a second, and the program's
# alarm handler and timer are there afterwards.
if scene buffered buffered zt-ansi; then
  # The fixture flushes nothing more while it waits: only the timer can.
  screen_shows 'grep -q "buffered output" "$d/screen"'
  r=$?
  finish
  ok_if "buffered output appears after the timer" [ $r -eq 0 ]
  ok_if "the program's alarm handler is given back" grep -q "^handler kept$" "$d/findings"
  ok_if "the program's timer goes on" grep -q "^timer kept$" "$d/findings"
  ok_if "the program's handler was not called" grep -q "^alarms 0$" "$d/findings"
fi

# The bytes sent, as the tee file has them, phase by phase (zt-ansi: DL, so
# the normal attribute is 7 and high intensity a change).
same_bytes() { # PHASE EXPECTED (a printf format)
  [ "$(od -An -c "$d/tee.$1")" = "$(printf "$2" | od -An -c)" ]
}
if scene bytes bytes zt-ansi; then
  screen_shows '[ -z "$(tr -d " \n" < "$d/screen")" ]'
  finish
  # The main window's start hid the cursor and forgot the attribute.
  ok_if "a whole-screen erase is one cl" \
    same_bytes erase '\033[?25l\033[0m\033[37m\033[40m\033[H\033[2J'
  ok_if "mode 1 sends an unchanged cell again and addresses every move" \
    same_bytes mode1 '\033[6;11HA\033[6;11HA\033[6;13HB'
  ok_if "mode 0 sends nothing for unchanged cells" same_bytes mode0 ''
  # Two lines down and a carriage return are shorter than an address.
  ok_if "a colour cell sends the reset, then the C and B strings" \
    same_bytes colour '\n\n\r\033[0;1m\033[31m\033[44mC'
  ok_if "hidden text writes a blank" same_bytes hidden '\n\r\033[0m\033[37m\033[41m '
  ok_if "an erase in a background colour without AC writes blank lines" \
    sh -c "! grep -qF '$(printf '\033[2J')' '$d/tee.blue' && grep -qF '$(printf '\033[24;1H')' '$d/tee.blue'"
  ok_if "the blue erase leaves a blank screen" sh -c "[ -z \"\$(tr -d ' \n' < '$d/screen')\" ]"
fi
if scene oops oops zt-oops; then
  finish
  ok_if "an AT template ending in %[ sends OOPS" same_bytes oops '\033[?25l\033[2;2HOOPSX'
fi

# cobexec's line-mode DISPLAY on the terminal.
d="$work/cobexec"
mkdir -p "$d"
{
  echo "cd '$work'"
  echo "env LC_ALL=C TERM=tmux A_TERMCAP='$A_TERMCAP' '$cobexec' HELLO 2>'$d/err'"
  echo "echo rc=\$? > '$d/rc'"
  echo "sleep 30"
} >"$d/run.sh"
fresh_server
tm new-session -d -x 80 -y 24 "sh '$d/run.sh'"
if wait_file "$d/rc"; then
  # Without a window the line stays where the cursor was; the run's end
  # moves to the last line and may scroll it into the pane's history.
  tm capture-pane -p -S -24 >"$d/screen"
  ok_if "line-mode DISPLAY on the terminal" sh -c "grep -q 'HELLO, WORLD' '$d/screen' && grep -q rc=0 '$d/rc'"
else
  echo "FAIL cobexec in tmux did not end: $(cat "$d/err")"
  failures=$((failures + 1))
fi
tm kill-server 2>/dev/null

# cobexec's ACCEPT on the terminal: the field ACCEPT starts the screen and
# shows the typed text itself (the terminal's normal mode echoes nothing),
# then DISPLAY shows the item.
d="$work/accept"
mkdir -p "$d"
{
  echo "cd '$work'"
  echo "env LC_ALL=C TERM=tmux A_TERMCAP='$A_TERMCAP' '$cobexec' ASK 2>'$d/err'"
  echo "echo rc=\$? > '$d/rc'"
  echo "stty -a > '$d/after'"
  echo "sleep 30"
} >"$d/run.sh"
fresh_server
tm new-session -d -x 80 -y 24 "stty -a > '$d/before'; sleep 0.3; sh '$d/run.sh'"
tm pipe-pane -o "cat >> '$d/raw'"
sleep 0.8
tm send-keys -l "abc"
tm send-keys Enter
if wait_file "$d/rc"; then
  screen_shows 'grep -q "^abc" "$d/screen"'
  ok_if "field ACCEPT: the screen shows the typed text, the terminal does not echo it" \
    sh -c "grep -q abc '$d/raw' && [ \"\$(head -c 5 '$d/raw' | od -An -c)\" != \"\$(printf 'abc\\r\\n' | od -An -c)\" ]"
  ok_if "field ACCEPT: DISPLAY shows the item" sh -c \
    "grep -q '^abc' '$d/screen' && grep -q rc=0 '$d/rc'"
  wait_file "$d/after"
  ok_if "field ACCEPT gives the modes back" cmp -s "$d/before" "$d/after"
else
  echo "FAIL cobexec ACCEPT in tmux did not end: $(cat "$d/err")"
  failures=$((failures + 1))
fi
tm kill-server 2>/dev/null

e2e_finish
