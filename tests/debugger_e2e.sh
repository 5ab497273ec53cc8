#!/bin/sh
# End-to-end checks of the debugger at a terminal: "cobexec -d" in a tmux
# pane (80 x 24, the tree's terminal description) on programs assembled with
# debug information, a listing and statement markers; stepping, the source
# view, the command area, macros and scripts.
# usage: debugger_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/fixtures
. "$here/e2e_lib.sh"
. "$here/tmux_lib.sh"
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT

asm DBGT.zak <"$fixtures/dbgstep.cas"
# DBGT without its debug information.
grep -v '^ *\.dbg' "$fixtures/dbgstep.cas" | sed 's/\.program DBGT/.program PLAIN/' | asm PLAIN.zak
# The program DBGT calls: one statement, then EXIT PROGRAM.
asm SUBP.zak <<'EOF'
        .program SUBP
        .data
RC:     .value x"0000"
        .code
        DbgEnterPara
T1:     DbgStatement
        NOP
T2:     DbgStatement
        Ext 4
        .dbgfile "subp.cbl"
        .dbgline T1, 3
        .dbgline T2, 4
        .dbgsrc 1, "       PROCEDURE DIVISION."
        .dbgsrc 2, "       MAIN-PARA."
        .dbgsrc 3, "           CONTINUE.", T1
        .dbgsrc 4, "           EXIT PROGRAM.", T2
        .end
EOF
# A loop of one statement, for the interrupt key.
asm LOOP.zak <<'EOF'
        .program LOOP
        .data
RC:     .value x"0000"
        .code
        DbgEnterPara
L1:     DbgStatement
        NOP
        Jmp L1
        .dbgfile "loop.cbl"
        .dbgline L1, 2
        .dbgsrc 1, "       PROCEDURE DIVISION."
        .dbgsrc 2, "           GO TO L1.", L1
        .end
EOF

# An index out of its bounds (TestIdx with register A 0).
asm IDX.zak <<'EOF'
        .program IDX
        .data
RC:     .value x"0000"
        .code
        DbgEnterPara
I1:     DbgStatement
        TestIdx 5
I2:     DbgStatement
        NOP
        Stop 0
        .dbgfile "idx.cbl"
        .dbgline I1, 2
        .dbgline I2, 3
        .dbgsrc 1, "       PROCEDURE DIVISION."
        .dbgsrc 2, "           MOVE T(I) TO X.", I1
        .dbgsrc 3, "           STOP RUN.", I2
        .end
EOF
# DBGT without its CALL and with a debug block of all ones: it never stops.
sed 's/^        Call D-NAME$/        NOP/; s/\.program DBGT/.program ONES/' "$fixtures/dbgstep.cas" | asm ONES.zak
printf '\377\377\377\377' | dd of=ONES.zak bs=1 seek=28 conv=notrunc 2>/dev/null

# debug NAME [OPTIONS]: starts "cobexec -d OPTIONS NAME" and waits for the
# first prompt.
debug() {
  name=$1
  shift
  opts="-d $*"
  start_pane "$work/run-$name-$$" "$name" zt-keys "$A_TERMCAP"
  wait_prompt
}
screen() { tm capture-pane -p 2>/dev/null; }
# wait_text TEXT: at most 10 seconds for the screen to show TEXT.
wait_text() {
  i=0
  while ! screen | grep -qF -- "$1" && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  screen >"$d/screen"
  grep -qF -- "$1" "$d/screen"
}
# The last prompt is the last non-empty line of the command area.
last_line() { screen | grep -v '^ *$' | tail -1; }
wait_prompt() {
  i=0
  while ! last_line | grep -q ' [0-9A-F]\{6\}: *$' && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  screen >"$d/screen"
}
# cmd TEXT: types a command and Enter, then waits for the next prompt.
cmd() {
  tm send-keys -l "$1"
  tm send-keys Enter
  sleep 0.2
  wait_prompt
}
# last TEXT: a command that ends the run (no prompt follows).
last() {
  tm send-keys -l "$1"
  tm send-keys Enter
}
# The row of the "@" marker, counted below the menu bar (the top line).
at_row() { screen | awk '/^@/ { print NR - 1 }'; }
ended() { wait_file "$d/rc"; }
rc_is() { ended && [ "$(cat "$d/rc")" = "rc=$1" ]; }

# The first stop: the listing, "@" on the first statement, the prompt with
# six hex digits, the bordered window's title over the command area.
debug DBGT
ok_if "listing shown" grep -q "MOVE 1 TO TOTAL" "$d/screen"
ok_if "first statement marked" [ "$(at_row)" = 7 ]
ok_if "prompt" grep -q '^DBGT [0-9A-F]\{6\}:\( \)*$' "$d/screen"
ok_if "window title" grep -q "ZAKCOBOL-NX Debugger" "$d/screen"
cmd s
ok_if "s steps one statement" [ "$(at_row)" = 8 ]
cmd "p"
ok_if "p steps over the PERFORM" [ "$(at_row)" = 9 ]
cmd "vl"
ok_if "vl" grep -q "^File: dbgt.cbl, Line: 9$" "$d/screen"
cmd "s"
ok_if "s into the called program" grep -q "^SUBP [0-9A-F]\{6\}: s$" "$d/screen"
cmd "ge"
ok_if "ge stops at the caller's next statement" [ "$(at_row)" = 10 ]
ok_if "back in DBGT" grep -q "^DBGT [0-9A-F]\{6\}:\( \)*$" "$d/screen"
last "g"
ok_if "g runs to the end with RETURN-CODE" rc_is 7
tm kill-server 2>/dev/null

# "s 3" and then Enter: only the letter comes back, one statement.
debug DBGT
cmd "s 3"
ok_if "s 3" [ "$(at_row)" = 14 ]
tm send-keys Enter
sleep 0.2
wait_prompt
ok_if "Enter after s 3 steps one" [ "$(at_row)" = 9 ]
last "q!"
ok_if "q! exits 254" rc_is 254
tm kill-server 2>/dev/null

debug DBGT
cmd "s 2"
cmd "l"
ok_if "l" grep -q "^in P1$" "$d/screen"
last "q!"
ok_if "q! exits 254" rc_is 254
tm kill-server 2>/dev/null

# "gp" inside the performed paragraph stops after its return; "e" lets
# the program run on.
debug DBGT
cmd "s 2"
cmd "gp"
ok_if "gp stops after the PERFORM" [ "$(at_row)" = 9 ]
last "e"
ok_if "e runs on to the end" rc_is 7
tm kill-server 2>/dev/null

# "v" shows the program's own screen until a key, then the debugger's
# again. VIEWP displays a line before its first statement.
asm VIEWP.zak <<'EOF'
        .program VIEWP
        .data
RC:     .value x"0000"
SHOWN:  .value "PROGRAM-SCREEN"
V5:     .value "005"
        .desc
        .word 0
D-SHOWN: .descriptor type=10, size=14, at=SHOWN
D-5:    .descriptor type=16, size=3, at=V5, digits=3
        .code
        SetRow D-5
        Display D-SHOWN, 0
        DbgEnterPara
T1:     DbgStatement
        NOP
T2:     DbgStatement
        NOP
T3:     DbgStatement
        Stop 0
        .dbgfile "viewp.cbl"
        .dbgline T1, 3
        .dbgline T2, 4
        .dbgline T3, 5
        .dbgsrc 1, "       PROCEDURE DIVISION."
        .dbgsrc 2, "       MAIN-PARA."
        .dbgsrc 3, "           DISPLAY SHOWN LINE 5.", T1
        .dbgsrc 4, "           CONTINUE.", T2
        .dbgsrc 5, "           STOP RUN.", T3
        .end
EOF
debug VIEWP
tm send-keys -l v
tm send-keys Enter
sleep 0.6
screen >"$d/screen"
ok_if "v shows the program's own screen" \
  sh -c "sed -n 5p '$d/screen' | grep -q '^PROGRAM-SCREEN' && ! grep -q 'ZAKCOBOL-NX Debugger' '$d/screen'"
tm send-keys Space
sleep 0.3
wait_prompt
ok_if "a key brings the debugger back" sh -c "grep -q 'ZAKCOBOL-NX Debugger' '$d/screen' && ! grep -q 'Nothing to view' '$d/screen'"
last "q!"
ok_if "q! exits 254" rc_is 254
tm kill-server 2>/dev/null

# Breakpoint marks stand in the marker column, the line's text whole; on
# the cursor line the mark is "B" rather than ">".
debug DBGT
cmd "b dbgt.cbl:10"
ok_if "a breakpoint line shows B in the marker column" grep -q "^B           MOVE 7 TO RETURN-CODE\." "$d/screen"
tm send-keys Down Down Down
sleep 0.3
screen >"$d/screen"
ok_if "the cursor on the breakpoint line shows B" \
  sh -c "grep -q '^B           MOVE 7 TO RETURN-CODE\.' '$d/screen' && ! grep -q '^>' '$d/screen'"
tm send-keys Down
sleep 0.3
screen >"$d/screen"
ok_if "the cursor moving on leaves the B behind" \
  sh -c "grep -q '^B           MOVE 7 TO RETURN-CODE\.' '$d/screen' && grep -q '^>           STOP RUN\.' '$d/screen'"
# The saved settings keep breakpoints for the next run: this one goes.
cmd "ca"
last "q!"
ok_if "q! exits 254" rc_is 254
tm kill-server 2>/dev/null

# The source view: the markers' colours, the cursor keys, the view and
# search commands.
debug DBGT
tm capture-pane -p -e >"$d/escreen"
ok_if "@ in its colour" grep -q "$(printf '\033')\[[0-9;]*m@" "$d/escreen"
tm send-keys Down
ok_if "Down moves > one line" wait_text ">           PERFORM P1."
ok_if "the prompt stays" [ "$(last_line)" = "DBGT 000002:" ]
cmd "ff move"
ok_if "ff finds the next line holding move" wait_text ">           MOVE 7 TO RETURN-CODE."
cmd "ff MOVE"
ok_if "ff wraps with message 1320" grep -q "^Search passed bottom of file$" "$d/screen"
ok_if "the wrapped hit is the execution line" sh -c "[ \"\$(grep -n '^@' '$d/screen' | cut -d: -f1)\" = 8 ] && ! grep -q '^>' '$d/screen'"
cmd "ff NOWHERE"
ok_if "search text not found" grep -q "^Search text not found$" "$d/screen"
cmd "wb"
ok_if "wb: the last line is the cursor line" grep -q "^>           ADD 2 TO TOTAL." "$d/screen"
cmd "wt"
ok_if "wt: the first line is the cursor line" grep -q "^>       IDENTIFICATION DIVISION." "$d/screen"
cmd "w@"
ok_if "w@: the execution line" [ "$(at_row)" = 7 ]
cmd "ws 15"
ok_if "ws 15 is refused" grep -q "^Invalid size$" "$d/screen"
cmd "zyz"
ok_if "unknown command" grep -q "^Unknown command: z$" "$d/screen"
cmd "s 1 2"
ok_if "trailing text is a command error" grep -q "^Command error: 2$" "$d/screen"
cmd "!!"
ok_if "!! prints the process id" grep -q "^PID: [0-9][0-9]*$" "$d/screen"
last "q!"
tm kill-server 2>/dev/null

# Macros: "A=s 2" and "$A" step two statements, "$a" names the same one.
debug DBGT
cmd "A=s 2"
cmd '$A'
ok_if "a macro steps two statements" [ "$(at_row)" = 13 ]
cmd '$a'
ok_if "lower case names the same macro" [ "$(at_row)" = 9 ]
cmd '$1'
ok_if "a digit is no macro name" grep -q "^Illegal variable name$" "$d/screen"
cmd '$B'
ok_if "an unset macro" grep -q "^Empty macro$" "$d/screen"
cmd "A=\$A"
cmd '$A'
ok_if "an expansion is not expanded again" grep -q "^Illegal variable name$\|^Empty macro$\|^Unknown command: \\$" "$d/screen"
last "q!"
tm kill-server 2>/dev/null

# The command area: after 60 lines "ws 10" shows the last ten.
debug DBGT
i=0
while [ $i -lt 30 ]; do
  tm send-keys -l "n"
  tm send-keys Enter
  i=$((i + 1))
done
sleep 0.5
cmd "ws 10"
ok_if "ws 10 shows ten lines" [ "$(screen | sed -n '14,24p' | grep -c '^DBGT [0-9A-F]\{6\}:\|^Unknown command: n$')" -ge 9 ]
last "q!"
tm kill-server 2>/dev/null

# Without source information: message 739; the interrupt key in a loop
# stops at the next statement.
debug PLAIN
cmd "wt"
ok_if "no source information" grep -q "^Compile with '-Gd' for source debugging$" "$d/screen"
last "q!"
tm kill-server 2>/dev/null
debug LOOP
tm send-keys g Enter
sleep 0.5
tm send-keys C-c
sleep 0.3
wait_prompt
ok_if "the interrupt key stops the loop" grep -q "^LOOP [0-9A-F]\{6\}:\( \)*$" "$d/screen"
last "q!"
tm kill-server 2>/dev/null

# A script: "#" lines are not echoed, "^6" moves the cursor line.
printf 's\n# a comment line\n^6\nvl\n' >"$work/script.txt"
debug DBGT -r "$work/script.txt"
wait_text "File: dbgt.cbl"
ok_if "script ran" grep -q "^File: dbgt.cbl, Line: 8$" "$d/screen"
ok_if "# line not echoed" sh -c "! grep -q 'a comment line' '$d/screen'"
ok_if "^6 moves the cursor" grep -q "^>           CALL" "$d/screen"
tm capture-pane -p -e >"$d/escreen"
ok_if "> in its colour" grep -q "$(printf '\033')\[[0-9;]*m>" "$d/escreen"
last "q!"
tm kill-server 2>/dev/null

# Auto-step: "3" changes the speed without stopping, space stops.
debug DBGT
tm send-keys -l "sa"
tm send-keys Enter
ok_if "auto-step message" wait_text "Press '1' - '9' for speed, space to stop [4]:"
tm send-keys 3
ok_if "3 changes the speed" wait_text "Press '1' - '9' for speed, space to stop [3]:"
tm send-keys Space
sleep 0.3
wait_prompt
ok_if "space stops auto-stepping" grep -q "^DBGT [0-9A-F]\{6\}: s$" "$d/screen"
last "q!"
tm kill-server 2>/dev/null

# Moving the program counter: inside the code it moves, outside it is
# refused and the prompt comes back.
debug DBGT
cmd "@# .FFFF"
ok_if "@# outside the code is refused" grep -q "^Command error: .FFFF$" "$d/screen"
ok_if "the position stays" [ "$(at_row)" = 7 ]
cmd "@# .8"
ok_if "@# moves the program counter" [ "$(at_row)" = 9 ]
cmd "@x"
ok_if "@ needs ! or #" grep -q "^Use '@!' to move the program counter$" "$d/screen"
# A macro whose expansion passes the command buffer is refused.
cmd "A=$(printf 'x%.0s' $(seq 1 70))"
cmd '$A$A$A$A'
ok_if "an expansion too long is refused" grep -qF 'Command error: $A$A$A$A' "$d/screen"
last "q!"
tm kill-server 2>/dev/null

# A script line longer than 200 bytes is refused whole; "r" reads another
# script.
{
  printf 's %0201d\n' 0
  echo "r $work/second.txt"
} >"$work/long.txt"
printf 'vl\n' >"$work/second.txt"
debug DBGT -r "$work/long.txt"
wait_text "File: dbgt.cbl"
ok_if "a long script line is a command error" grep -q "^Command error: s 0000" "$d/screen"
ok_if "it did not step" grep -q "^File: dbgt.cbl, Line: 7$" "$d/screen"
last "q!"
tm kill-server 2>/dev/null

# An index error while debugging stops in the debugger with its message.
debug IDX
cmd "g"
ok_if "index error stops with its message" grep -q "^Index out of bounds" "$d/screen"
ok_if "at the next statement" [ "$(at_row)" = 3 ]
last "g"
ok_if "the run goes on" rc_is 0
tm kill-server 2>/dev/null

# A debug block of all ones: the program never stops.
start_pane "$work/run-ones" ONES zt-keys "$A_TERMCAP"
ok_if "all ones never stops" rc_is 7
tm kill-server 2>/dev/null

# A script that cannot be opened: the system's error, and the program runs
# without the debugger, with its own exit code.
check_output "missing script" 7 "*" "missing.txt: No such file or directory" -- \
  env TERM=tmux "$cobexec" -r "$work/missing.txt" DBGT

e2e_finish
