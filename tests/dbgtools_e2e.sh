#!/bin/sh
# End-to-end checks of the debugger's menus, tool commands and settings
# file: "cobexec -d" in a tmux pane (80 x 24) on programs assembled with
# debug information. The menu bar and its Run, Breakpoints and File items,
# the confirmation boxes, the traces, memory use, help, the key recorder
# and its playback, the shell, the PERFORM stack window, a mouse press that
# highlights a data name, the threads, and the settings file kept from one
# run to the next.
# usage: dbgtools_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
. "$here/tmux_lib.sh"
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT

# DBGT: P1 performed twice, then the DISPLAY of GREETING and an ACCEPT.
asm DBGT.zak <<'EOF'
        .program DBGT
        .stackwords 4
        .convflags 0x0002
        .data
RC:     .value x"0000"
GREET:  .value "HELLO     "
XK:     .value " "
        .desc
        .word 0
        .word 0, 0, 0, 0, 0, 0, 0, 0
D-GREET: .descriptor type=10, size=10, at=GREET
D-XK:   .descriptor type=10, size=1, at=XK
PP1:    .para P1, 1
        .code
        DbgEnterPara
S1:     DbgStatement
        PerformDbgR PP1
S2:     DbgStatement
        PerformDbgR PP1
S3:     DbgStatement
        Display D-GREET, 0
S4:     DbgStatement
        Accept D-XK, 0, 0
S5:     DbgStatement
        Stop 0
P1:     DbgEnterPara
S6:     DbgStatement
        NOP
        ParaEndR 1
        .dbgdata "WORKING-STORAGE SECTION", level=0
        .dbgdata "GREETING", D-GREET, level=1, quals=1
        .dbgpara "P1", S6
        .dbgfile "dbgt.cbl"
        .dbgline S1, 4
        .dbgline S2, 5
        .dbgline S3, 6
        .dbgline S4, 7
        .dbgline S5, 8
        .dbgline S6, 10
        .dbgsrc 1, "       PROCEDURE DIVISION."
        .dbgsrc 2, "      * THE PARAGRAPH RUNS TWICE."
        .dbgsrc 3, "       MAIN-PARA."
        .dbgsrc 4, "           PERFORM P1.", S1
        .dbgsrc 5, "           PERFORM P1.", S2
        .dbgsrc 6, "           DISPLAY GREETING.", S3
        .dbgsrc 7, "           ACCEPT X.", S4
        .dbgsrc 8, "           STOP RUN.", S5
        .dbgsrc 9, "       P1.", P1
        .dbgsrc 10, "           DISPLAY GREETING.", S6
        .end
EOF
# THR: the initial thread starts a second one; both then wait in an ACCEPT.
asm THR.zak <<'EOF'
        .program THR
        .data
RC:     .value x"0000"
MAINH:  .value x"00000000"
NEWH:   .value x"00000000"
XK:     .value " "
        .desc
        .word 0
D-MAINH: .descriptor type=10, size=4, at=MAINH
D-NEWH: .descriptor type=10, size=4, at=NEWH
D-XK:   .descriptor type=10, size=1, at=XK
        .code
        DbgEnterPara
R1:     DbgStatement
        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEWH
R2:     DbgStatement
        Accept D-XK, 0, 0
R3:     DbgStatement
        Stop 0
        .dbgfile "thr.cbl"
        .dbgline R1, 2
        .dbgline R2, 3
        .dbgline R3, 4
        .dbgsrc 1, "       PROCEDURE DIVISION."
        .dbgsrc 2, "           START THREAD.", R1
        .dbgsrc 3, "           ACCEPT X.", R2
        .dbgsrc 4, "           STOP RUN.", R3
        .end
EOF

cp "$A_TERMCAP" "$work/a_termcap"
debug() { # NAME DIR [VARIABLE=VALUE...]: the settings file goes into DIR
  name=$1 sdir=$2
  shift 2
  mkdir -p "$sdir"
  opts="-d ${extra:-}"
  start_pane "$work/run-$name-$$" "$name" zt-keys "$work/a_termcap" ZAK_USER_DIR="$sdir" "$@"
  wait_prompt
}
screen() { tm capture-pane -p 2>/dev/null; }
last_line() { screen | grep -v '^ *$' | tail -1; }
wait_prompt() {
  i=0
  while ! last_line | grep -q ' [0-9A-F]\{6\}: *$' && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  screen >"$d/screen"
}
wait_for() { # TEXT: the screen shows it (at most 5 seconds)
  i=0
  while ! screen | grep -qF -- "$1" && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  screen >"$d/screen"
}
cmd() {
  tm send-keys -l "$1"
  tm send-keys Enter
  sleep 0.2
  wait_prompt
}
keys() { # KEY...: sent one by one
  for k in "$@"; do
    tm send-keys "$k"
    sleep 0.3
  done
  screen >"$d/screen"
}
has() { grep -qF -- "$1" "$d/screen"; }
lacks() { ! grep -qF -- "$1" "$d/screen"; }
at_line() { grep '^@' "$d/screen" | grep -qF -- "$1"; }
ended() { wait_file "$d/rc"; }
user_file() { ls "$1"/*.adb 2>/dev/null | head -1; }

printf 'DEBUGGER HELP TEXT\nsecond line\n' >"$work/help.txt"

# The menu bar, its Run item, the boxes and the tools.
debug DBGT "$work/s1" CBLHELP="$work/help.txt" FILE_TRACE_FLUSH=0
ok_if "the menu bar on the top line" sh -c \
  "head -1 '$d/screen' | grep -q '^ *File  *View  *Run  *Source  *Data  *Breakpoints  *Selection  *Up  *Down *\$'"
cmd "b P1"
# Escape opens the bar at File; Right twice is Run, whose first item is
# Continue.
keys Escape Right Right
ok_if "the Run pull-down" has "Go until Program E"
keys Enter
wait_prompt
ok_if "Run, Continue runs on like g" at_line "DISPLAY GREETING"
ok_if "to the breakpoint" has "Stopped at breakpoint"
cmd "vp"
wait_for "Perform Stack"
ok_if "vp: the PERFORM stack window" has "Perform Stack"
ok_if "the performed paragraph first" sh -c "grep -q 'p1, \.[0-9A-F]* *(perform)' '$d/screen'"
ok_if "the program's entry last" grep -q '(program start)' "$d/screen"
keys Escape
wait_prompt
ok_if "Escape closes it" lacks "Perform Stack"
cmd "tp"
ok_if "tp" has "Paragraph trace ON"
cmd "t"
ok_if "t alone" has "Tracing off"
cmd "t flush"
ok_if "t flush" has "Trace file flush: TRUE"
cmd "t flush"
ok_if "t flush again" has "Trace file flush: FALSE"
cmd "t 3"
ok_if "t 3" has "Trace level changed"
cmd "t 0"
cmd "u"
ok_if "u: the memory line" grep -q 'Memory: [0-9]* Programs, [0-9]* Files, [0-9]* Windows, [0-9]* Dynamic, [0-9]* Overhead' "$d/screen"
ok_if "and its total" grep -q 'Total = [0-9]' "$d/screen"
tm send-keys -l "h"
tm send-keys Enter
wait_for "DEBUGGER HELP TEXT"
ok_if "h shows the help file" has "DEBUGGER HELP TEXT"
keys Enter
wait_prompt
ok_if "Enter ends the help" lacks "DEBUGGER HELP TEXT"
cmd "> keys.rec"
ok_if "the recorder starts" has "Recorder ON"
cmd "d GREETING"
cmd "l"
cmd ">"
ok_if "the recorder stops" has "Recorder OFF"
ok_if "the recording holds the two commands" grep -qx 'd GREETING{^M}l{^M}' "$work/keys.rec"
cmd ">"
ok_if "> again: not active" has "Recorder not active"
cmd "< keys.rec"
sleep 0.5
wait_prompt
ok_if "< plays them back" sh -c "grep -q '^DBGT [0-9A-F]*: d GREETING' '$d/screen' && grep -q '^in P1' '$d/screen'"
tm send-keys -l "! touch made.txt"
tm send-keys Enter
wait_for "Press return"
ok_if "! shows Press return" has "Press return"
keys Enter
wait_prompt
ok_if "and ran the command" [ -e "$work/made.txt" ]
ok_if "the debugger comes back" has "File"
# Data, Monitor, Set...: the dialog with its check box. Checked it sets a
# breaking monitor, cleared a watch.
monitor_dialog() { # KEYS...: typed in the check box before Enter
  keys Escape Right Right Right Right m s
  wait_for "Break when changed"
  tm send-keys -l "GREETING"
  keys Enter "$@" Enter
  wait_prompt
}
monitor_dialog
ok_if "the Monitor dialog's check box starts checked: m" has ": m GREETING"
ok_if "a breaking monitor" grep -q '^\[1\] greeting (break) *"HELLO' "$d/screen"
cmd "cma"
monitor_dialog Space
ok_if "cleared: wa" has ": wa GREETING"
ok_if "a watch" sh -c "grep -q '^\[1\] greeting *\"HELLO' '$d/screen' && ! grep -q '(break)' '$d/screen'"
cmd "cma"
ok_if "cma takes the watch window away" lacks "greeting"
# Breakpoints, Clear All: No keeps the breakpoint.
keys Escape Right Right Right Right Right
ok_if "the Breakpoints pull-down" has "Toggle at Cursor"
keys a
wait_for "Remove all breakpoints?"
ok_if "Clear All asks" has "Remove all breakpoints?"
keys Tab Enter
wait_prompt
# The Breakpoints dialog: its lines, Disable and Enable, Modify, New with
# the cursor line's address, Clear.
dialog_key() { # LETTER: typed in the dialog with Enter
  tm send-keys -l "$1"
  tm send-keys Enter
  sleep 0.4
  screen >"$d/screen"
}
tm send-keys -l "b"
tm send-keys Enter
wait_for "Modify"
ok_if "No keeps every breakpoint: the dialog lists it" grep -q '+\.[0-9a-f]\{6\}, dbgt (at p1)' "$d/screen"
dialog_key d
ok_if "Disable" grep -q ' \.[0-9a-f]\{6\}, dbgt (at p1)' "$d/screen"
ok_if "the button reads Enable" has "Enable"
dialog_key e
ok_if "Enable" grep -q '+\.[0-9a-f]\{6\}, dbgt (at p1)' "$d/screen"
dialog_key m
wait_for "Modify breakpoint"
ok_if "Modify shows the location" grep -q 'Location: *\.[0-9A-F]*,DBGT' "$d/screen"
keys Enter Enter
tm send-keys -l "2"
keys Enter
wait_for "skip 2"
ok_if "Modify sets the skip count" grep -q '+\.[0-9a-f]\{6\}, dbgt (at p1), skip 2' "$d/screen"
keys Escape
wait_prompt
# The cursor on the STOP RUN line: New takes its address.
keys Up Up
tm send-keys -l "b"
tm send-keys Enter
wait_for "Modify"
dialog_key n
wait_for "Set Breakpoint"
ok_if "New: the Set Breakpoint dialog with the cursor line's address" grep -q 'Location: *\.[0-9A-F]*,DBGT' "$d/screen"
keys Enter Enter Enter
wait_for "Modify"
ok_if "New adds a breakpoint" [ "$(grep -c '+\.[0-9a-f]\{6\}, dbgt' "$d/screen")" -eq 2 ]
keys Down
dialog_key c
ok_if "Clear removes it" [ "$(grep -c '+\.[0-9a-f]\{6\}, dbgt' "$d/screen")" -eq 1 ]
keys Escape
wait_prompt
ok_if "Escape closes the dialog" lacks "Modify"
# The Set Breakpoint dialog takes the highlighted paragraph (a mouse press
# on its name in a PERFORM highlights it).
press_on() { # TEXT WORD: a left press on WORD in the first line holding TEXT
  row=$(grep -n "$1" "$d/screen" | head -1 | cut -d: -f1)
  col=$(sed -n "${row}p" "$d/screen" | awk -v w="$2" '{ print index($0, w) }')
  # An xterm report: the left button, the cell's column and line plus 33.
  tm send-keys -H 1b 5b 4d 20 $(printf '%x' $((32 + col + 1))) $(printf '%x' $((32 + row)))
  sleep 0.4
}
screen >"$d/screen"
press_on 'PERFORM P1' P1
keys Escape Right Right Right Right Right s
wait_for "Set Breakpoint"
ok_if "Set: the highlighted paragraph as the location" grep -q 'Location: *P1 ' "$d/screen"
keys Escape
wait_prompt
cmd "c P1"
cmd "b P1"
# A press of the mouse on a data name highlights it.
screen >"$d/screen"
press_on 'DISPLAY GREETING' GREETING
tm capture-pane -p -e >"$d/escreen"
ok_if "a mouse press highlights the data name" grep -q '47mGREETING' "$d/escreen"
tm send-keys -l "e"
tm send-keys Enter
sleep 0.5
tm send-keys Enter
ok_if "the run ends" ended
f=$(user_file "$work/s1")
ok_if "e leaves the settings file" [ -n "$f" ]
size=$(wc -c <"$f")
ok_if "of 337 bytes ($size)" [ "$size" -eq 337 ]
ok_if "beginning DBGS, 3, 8" [ "$(head -c 6 "$f" | od -An -tx1 | tr -d ' \n')" = "444247530308" ]
ok_if "mode 0600" [ "$(stat -c %a "$f")" = "600" ]

# The next run stops at P1 after "g"; File, Quit: No returns, Yes ends
# with 254.
fresh_server
debug DBGT "$work/s1"
cmd "g"
ok_if "the saved breakpoint stops the next run" at_line "DISPLAY GREETING"
ok_if "as a breakpoint" has "Stopped at breakpoint"
keys Escape q
wait_for "Are you sure you want to quit?"
ok_if "Quit asks" has "Are you sure you want to quit?"
keys Tab Enter
wait_prompt
ok_if "No returns to the prompt" lacks "Are you sure"
keys Escape q
wait_for "Are you sure you want to quit?"
keys Enter
ok_if "Yes ends the run" ended
ok_if "with 254" grep -q 'rc=254' "$d/rc"

# A file whose fifth byte is 4 is ignored; --no-save-debug writes none.
fresh_server
f=$(user_file "$work/s1")
printf '\004' | dd of="$f" bs=1 seek=4 conv=notrunc 2>/dev/null
debug DBGT "$work/s1"
cmd "g"
ok_if "a file of another version is ignored" lacks "Stopped at breakpoint"
ended
fresh_server
extra="--no-save-debug" debug DBGT "$work/s2"
extra=
cmd "e"
sleep 0.5
tm send-keys Enter
ended
ok_if "--no-save-debug writes none" [ -z "$(user_file "$work/s2")" ]

# Threads.
fresh_server
debug THR "$work/s3"
cmd "s"
cmd "st 2"
ok_if "st 2 takes the second thread" lacks "No such thread"
cmd "st 3"
ok_if "st 3: no such thread" has "No such thread: 3"
cmd "ra 0"
ok_if "ra 0" has "Running one thread"
cmd "ra"
ok_if "ra toggles" has "Running all threads"
tm send-keys -l "q!"
tm send-keys Enter
ok_if "q! ends" ended
# "st" onto the second thread, waiting in its ACCEPT: "g" goes on through
# the scheduler, both ACCEPTs end and so does the run.
fresh_server
debug THR "$work/s3"
cmd "s"
cmd "st 2"
tm send-keys -l "g"
tm send-keys Enter
sleep 0.5
tm send-keys Enter
sleep 0.5
tm send-keys Enter
ok_if "after st 2 and g the run goes on to its end" ended
ok_if "normally" grep -q 'rc=0' "$d/rc"

tm kill-server 2>/dev/null
e2e_finish
