#!/bin/sh
# End-to-end checks of the debugger's breakpoints, conditions, data display
# and change, monitors, configuration values and the symbol dump: "cobexec
# -d" in a tmux pane (80 x 24) on programs assembled with debug information.
# usage: dbgcmds_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
. "$here/tmux_lib.sh"
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT

# DBGC: COUNT takes 1 to 4, each followed by a PERFORM of P1; then the CALL
# of LIB, the DISPLAY of GREETING and an ACCEPT that holds the screen.
asm DBGC.zak <<'EOF'
        .program DBGC
        .stackwords 4
        .convflags 0x0002
        .data
RC:     .value x"0000"
GREET:  .value "HELLO     "
CNT:    .value "0000"
DIG:    .value "1234"
REC1:   .value "0005"
REC2:   .value "0007"
BIGI:   .value "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ"
HUGE:   .space 20000
XK:     .value " "
NAME:   .value "LIB "
        .desc
        .word 0
        .word 0, 0, 0, 0, 0, 0, 0, 0
D-GREET: .descriptor type=10, size=10, at=GREET
D-CNT:  .descriptor type=16, size=4, at=CNT, digits=4
D-R1:   .descriptor type=12, size=4, at=REC1
D-T1:   .descriptor type=16, size=4, at=REC1, digits=4
D-R2:   .descriptor type=12, size=4, at=REC2
D-T2:   .descriptor type=16, size=4, at=REC2, digits=4
D-BIGI: .descriptor type=10, size=100, at=BIGI
D-HUGE: .descriptor type=10, size=20000, at=HUGE
D-MAXI: .descriptor type=10, size=16383, at=HUGE
D-XK:   .descriptor type=10, size=1, at=XK
D-NAME: .descriptor type=10, size=3, at=NAME
PP1:    .para P1, 1
        .code
        DbgEnterPara
S1:     DbgStatement
        Mov DIG, CNT + 3, 1
S2:     DbgStatement
        PerformDbgR PP1
S3:     DbgStatement
        Mov DIG + 1, CNT + 3, 1
S4:     DbgStatement
        PerformDbgR PP1
S5:     DbgStatement
        Mov DIG + 2, CNT + 3, 1
S6:     DbgStatement
        PerformDbgR PP1
S7:     DbgStatement
        Mov DIG + 3, CNT + 3, 1
S8:     DbgStatement
        PerformDbgR PP1
S9:     DbgStatement
        Call D-NAME
S10:    DbgStatement
        Display D-GREET, 0
S11:    DbgStatement
        Accept D-XK, 0, 0
S12:    DbgStatement
        Stop 0
P1:     DbgEnterPara
S13:    DbgStatement
        NOP
        ParaEndR 1
        .dbgdata "WORKING-STORAGE SECTION", level=0
        .dbgdata "GREETING", D-GREET, level=1, quals=1
        .dbgdata "COUNT", D-CNT, level=1, quals=1
        .dbgdata "REC-ONE", D-R1, level=1, quals=1
        .dbgdata "TOTAL", D-T1, level=5, quals=2, parent=3
        .dbgdata "REC-TWO", D-R2, level=1, quals=1
        .dbgdata "TOTAL", D-T2, level=5, quals=2, parent=5
        .dbgdata "BIG-ITEM", D-BIGI, level=1, quals=1
        .dbgdata "HUGE", D-HUGE, level=1, quals=1
        .dbgdata "MAXI", D-MAXI, level=1, quals=1
        .dbgpara "P1", S13
        .dbgfile "dbgc.cbl"
        .dbgline S1, 7
        .dbgline S2, 8
        .dbgline S3, 9
        .dbgline S4, 10
        .dbgline S5, 11
        .dbgline S6, 12
        .dbgline S7, 13
        .dbgline S8, 14
        .dbgline S9, 15
        .dbgline S10, 16
        .dbgline S11, 17
        .dbgline S12, 18
        .dbgline S13, 20
        .dbgsrc 1, "       IDENTIFICATION DIVISION."
        .dbgsrc 2, "       PROGRAM-ID. DBGC."
        .dbgsrc 3, "       DATA DIVISION."
        .dbgsrc 4, "       WORKING-STORAGE SECTION."
        .dbgsrc 5, "       PROCEDURE DIVISION."
        .dbgsrc 6, "      * COUNT RUNS FROM 1 TO 4."
        .dbgsrc 7, "           MOVE 1 TO COUNT.", S1
        .dbgsrc 8, "           PERFORM P1.", S2
        .dbgsrc 9, "           MOVE 2 TO COUNT.", S3
        .dbgsrc 10, "           PERFORM P1.", S4
        .dbgsrc 11, "           MOVE 3 TO COUNT.", S5
        .dbgsrc 12, "           PERFORM P1.", S6
        .dbgsrc 13, "           MOVE 4 TO COUNT.", S7
        .dbgsrc 14, "           PERFORM P1.", S8
        .dbgsrc 15, "           CALL \"LIB\".", S9
        .dbgsrc 16, "           DISPLAY GREETING.", S10
        .dbgsrc 17, "           ACCEPT X.", S11
        .dbgsrc 18, "           STOP RUN.", S12
        .dbgsrc 19, "       P1.", P1
        .dbgsrc 20, "           DISPLAY COUNT GREETING.", S13
        .end
EOF
asm LIB.zak <"$here/fixtures/dbglib.cas"
# MONT calls SUBM, cancels it and calls it again; SUBM sets SV to 1.
asm MONT.zak <<'EOF'
        .program MONT
        .data
RC:     .value x"0000"
NAME:   .value "SUBM"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=4, at=NAME
        .code
        DbgEnterPara
M1:     DbgStatement
        Call D-NAME
M2:     DbgStatement
        Cancel D-NAME
M3:     DbgStatement
        Call D-NAME
M4:     DbgStatement
        Stop 0
        .dbgfile "mont.cbl"
        .dbgline M1, 2
        .dbgline M2, 3
        .dbgline M3, 4
        .dbgline M4, 5
        .dbgsrc 1, "       PROCEDURE DIVISION."
        .dbgsrc 2, "           CALL \"SUBM\".", M1
        .dbgsrc 3, "           CANCEL \"SUBM\".", M2
        .dbgsrc 4, "           CALL \"SUBM\".", M3
        .dbgsrc 5, "           STOP RUN.", M4
        .end
EOF
asm SUBM.zak <<'EOF'
        .program SUBM
        .data
RC:     .value x"0000"
SV:     .value "0"
ONE:    .value "1"
        .desc
        .word 0
        .word 0, 0, 0, 0, 0, 0, 0, 0
D-SV:   .descriptor type=10, size=1, at=SV
        .code
        DbgEnterPara
U1:     DbgStatement
        Mov ONE, SV, 1
U2:     DbgStatement
        Ext 4
        .dbgdata "WORKING-STORAGE SECTION", level=0
        .dbgdata "SV", D-SV, level=1, quals=1
        .dbgfile "subm.cbl"
        .dbgline U1, 3
        .dbgline U2, 4
        .dbgsrc 2, "       PROCEDURE DIVISION."
        .dbgsrc 3, "           MOVE 1 TO SV.", U1
        .dbgsrc 4, "           EXIT PROGRAM.", U2
        .end
EOF

# HIL: a paragraph SHOW-IT performed once, for the highlighted name.
asm HIL.zak <<'EOF'
        .program HIL
        .stackwords 4
        .data
RC:     .value x"0000"
OUT:    .value "AB"
        .desc
        .word 0
        .word 0, 0, 0, 0, 0, 0, 0, 0
D-OUT:  .descriptor type=10, size=2, at=OUT
PP1:    .para SH, 1
        .code
        DbgEnterPara
H1:     DbgStatement
        PerformDbgR PP1
H2:     DbgStatement
        Stop 0
SH:     DbgEnterPara
H3:     DbgStatement
        NOP
        ParaEndR 1
        .dbgdata "WORKING-STORAGE SECTION", level=0
        .dbgdata "OUT", D-OUT, level=1, quals=1
        .dbgpara "SHOW-IT", SH
        .dbgfile "hil.cbl"
        .dbgline H1, 2
        .dbgline H2, 3
        .dbgline H3, 5
        .dbgsrc 1, "       PROCEDURE DIVISION."
        .dbgsrc 2, "           PERFORM SHOW-IT.", H1
        .dbgsrc 3, "           STOP RUN.", H2
        .dbgsrc 4, "       SHOW-IT.", SH
        .dbgsrc 5, "           DISPLAY OUT.", H3
        .end
EOF

# The tree's terminal descriptions and one with function keys 3 to 8 as
# tmux sends them.
cp "$A_TERMCAP" "$work/a_termcap"
printf 'zt-dbg|test with function keys:k3=\\EOR:k4=\\EOS:k7=\\E[18~:tc=zt-keys\n' >>"$work/a_termcap"
debug() {
  name=$1
  shift
  opts="-d $*"
  start_pane "$work/run-$name-$$" "$name" zt-dbg "$work/a_termcap"
  wait_prompt
}
screen() { tm capture-pane -p 2>/dev/null; }
last_line() { screen | grep -v '^ *$' | tail -1; }
wait_prompt() {
  i=0
  while ! last_line | grep -q ' [0-9A-F]\{6\}: *$' && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  screen >"$d/screen"
}
cmd() {
  tm send-keys -l "$1"
  tm send-keys Enter
  sleep 0.2
  wait_prompt
}
key() {
  tm send-keys "$1"
  sleep 0.3
  wait_prompt
}
has() { grep -qF -- "$1" "$d/screen"; }
lacks() { ! grep -qF -- "$1" "$d/screen"; }
# The source line marked "@" (the next statement) holds TEXT.
at_line() { grep '^@' "$d/screen" | grep -qF -- "$1"; }
ended() { wait_file "$d/rc"; }

# Breakpoints on a paragraph, with a condition, a skip count, addresses.
debug DBGC
cmd "b P1"
ok_if "b P1 is set" has "Breakpoint set at .00"
cmd "g"
ok_if "g stops at P1's first statement" at_line "DISPLAY COUNT GREETING"
ok_if "the stop is announced" has "Stopped at breakpoint"
cmd "d COUNT"
ok_if "COUNT is 1 at the first hit" grep -q '^1 *$' "$d/screen"
cmd "c P1"
cmd "c P1"
ok_if "c twice: Breakpoint not set" has "Breakpoint not set"
cmd "b P1,WHEN COUNT = 3"
cmd "g"
ok_if "WHEN COUNT = 3 stops in P1" at_line "DISPLAY COUNT GREETING"
cmd "d COUNT"
ok_if "with COUNT at 3" grep -q '^3 *$' "$d/screen"
cmd "b .1A0023,PROG2"
ok_if "an address in another program" has "Breakpoint set at .1A0023 of PROG2"
cmd "b .23,7"
ok_if ".23,7: the running program, 7 the skip count" has "Breakpoint set at .000023 of DBGC"
cmd "c .23"
cmd "b P1,WHEN"
ok_if "WHEN alone is a command error" has "Command error: WHEN"
cmd "c P1"
ok_if "and the breakpoint at P1 is gone" has "Breakpoint not set"
cmd "d GREETING"
ok_if "d shows the text in quotes" has '"HELLO     "'
cmd "d GREETING,X"
ok_if "d ,X shows its bytes" has "48454C4C4F2020202020"
cmd "d TOTAL"
ok_if "d of two items lists both" sh -c "grep -q '^TOTAL OF REC-ONE = 5' '$d/screen' && grep -q '^TOTAL OF REC-TWO = 7' '$d/screen'"
cmd "d BIG-ITEM"
ok_if "a 100-byte item in the command area" has "ABCDEFGHIJ\"" 
cmd "a GREETING,X"
tm send-keys -l "ZZ"
tm send-keys Enter
sleep 0.3
wait_prompt
ok_if "a bad hex digit" has "Invalid hex character Z found at offset 0"
ok_if "leaves the item" has "Variable was not changed"
cmd "a GREETING"
tm send-keys -l "WORLD"
tm send-keys Enter
sleep 0.3
wait_prompt
ok_if "a shows the new value" has '"WORLD     "'
cmd "b lib.cbl:5"
ok_if "a file no loaded program has" has "Unknown filename, breakpoint saved for future COBOL module"
ok_if "is kept for later" has "Breakpoint set at 5 of lib.cbl"
cmd "x syms.txt"
ok_if "x writes the symbol dump" grep -q "Data Division of Program DBGC" "$work/syms.txt"
cmd "D% ENCRYPTION_SEED"
ok_if "a secret setting is masked" has '"********"'
cmd "A% MY_VAR"
tm send-keys -l "typed text"
tm send-keys Enter
sleep 0.3
wait_prompt
cmd "D% MY_VAR"
ok_if "A% sets an unknown variable" grep -q '^typed text *$' "$d/screen"
cmd "g"
ok_if "the CALL of LIB stops at its line 5" grep -q '^LIB [0-9A-F]\{6\}:' "$d/screen"
ok_if "at a breakpoint" has "Stopped at breakpoint"
tm send-keys -l "e"
tm send-keys Enter
sleep 0.5
screen >"$d/screen"
ok_if "the program displays the changed GREETING" has "WORLD"
tm send-keys Enter
ok_if "the run ends" ended

# Skip counts and file:line locations; the F keys.
fresh_server
debug DBGC
cmd "b P1,SKIP 2"
cmd "g"
cmd "d COUNT"
ok_if "SKIP 2 passes two hits" grep -q '^3 *$' "$d/screen"
cmd "g"
cmd "d COUNT"
ok_if "and stops at every later one" grep -q '^4 *$' "$d/screen"
cmd "ca"
fresh_server
debug DBGC
cmd "b dbgc.cbl:11"
cmd "g"
ok_if "b file:line stops at that line" at_line "MOVE 3 TO COUNT"
# The execution line's "@" takes the breakpoint's colour where one is; the
# text of the line stays whole.
at_colour() { tm capture-pane -p -e | grep 'MOVE 3 TO COUNT' | sed 's/@.*//'; }
marked=$(at_colour)
ok_if "its line is marked" grep -q '^@           MOVE 3 TO COUNT' "$d/screen"
key F4
ok_if "F4 removes it" has "Breakpoint removed"
plain=$(at_colour)
ok_if "and its mark" sh -c "grep -q '^@           MOVE 3 TO COUNT' '$d/screen' && [ '$marked' != '$plain' ]"
key F4
ok_if "F4 again sets it" sh -c "grep -q '^@           MOVE 3 TO COUNT' '$d/screen' && [ '$(at_colour)' = '$marked' ]"
key Up
key F4
ok_if "F4 on a statement above" grep -q '^B           PERFORM P1' "$d/screen"
key Down
key F7
ok_if "F7 displays the line's data name" has "COUNT = 2"
key Up
key Up
key Up
key Up
key Up
key F3
ok_if "F3 on a comment line" has "No verb on cursor line"
cmd "m COUNT"
cmd "m"
ok_if "the monitor listing" has "[1] count = 2"
cmd "m HUGE"
ok_if "a 20000-byte item" has "Item too large to monitor"
cmd "m MAXI"
cmd "wa GREETING"
# Row 1 is the menu bar: the watch window starts on row 2.
ok_if "the watch window at the top" sh -c "sed -n 2p '$d/screen' | grep -q '^\[1\] count (break)  *2'"
ok_if "a recording monitor in it" sh -c "sed -n 4p '$d/screen' | grep -q '^\[3\] greeting  *\"HELLO'"
ok_if "its separator row" sh -c "sed -n 5p '$d/screen' | grep -q '^-----'"
cmd "ww 2"
ok_if "ww 2: two watch lines" sh -c "sed -n 2p '$d/screen' | grep -q '^\[1\] count' && sed -n 4p '$d/screen' | grep -q '^-----'"
key C-n
ok_if "control-N scrolls the watch list one monitor down" sh -c "sed -n 2p '$d/screen' | grep -q '^\[2\] maxi' && sed -n 3p '$d/screen' | grep -q '^\[3\] greeting'"
key C-n
ok_if "not past the last monitor" sh -c "sed -n 2p '$d/screen' | grep -q '^\[2\] maxi'"
key C-p
ok_if "control-P scrolls it back up" sh -c "sed -n 2p '$d/screen' | grep -q '^\[1\] count'"
cmd "ww 4"
cmd "m"
ok_if "a 16383-byte item is taken" has "[2] maxi = "
cmd "g"
ok_if "a changed COUNT stops the program" has "[1] count = 3"
cmd "cma"
cmd "m"
ok_if "cma clears the monitors" has "No monitors set"
tm send-keys -l "q!"
tm send-keys Enter
ok_if "q! ends" ended

# A monitor of a program that is cancelled and called again.
fresh_server
debug MONT
cmd "b mont.cbl:4"
cmd "s"
ok_if "into SUBM" grep -q '^SUBM [0-9A-F]\{6\}:' "$d/screen"
cmd "m SV"
cmd "g"
ok_if "the monitor stops after SV changes" has "[1] sv = \"1\""
cmd "g"
ok_if "back in MONT after the CANCEL" grep -q '^MONT [0-9A-F]\{6\}:' "$d/screen"
cmd "m"
ok_if "the monitor waits for its program" has "[1] SV in SUBM"
cmd "g"
ok_if "and works again after the CALL loads it" grep -q '^SUBM [0-9A-F]\{6\}:' "$d/screen"
ok_if "with the new change" has "[1] sv = \"1\""
tm send-keys -l "g"
tm send-keys Enter
ok_if "the run ends" ended
# A view to a paragraph highlights its name on the cursor line (black on
# white); moving the cursor off that line takes the highlight away.
fresh_server
debug HIL
cmd "w SHOW-IT"
tm capture-pane -p -e >"$d/escreen"
highlighted() { grep -q '30m.*47mSHOW-IT' "$d/escreen"; }
ok_if "w to a paragraph makes its line the cursor line" grep -q '^> *SHOW-IT\.' "$d/screen"
ok_if "and highlights its name" highlighted
key Up
tm capture-pane -p -e >"$d/escreen"
ok_if "the cursor moves up" grep -q '^> *STOP RUN' "$d/screen"
ok_if "and the highlight goes" sh -c "! grep -q '47mSHOW-IT' '$d/escreen'"
cmd "w SHOW-IT"
cmd "w T"
tm capture-pane -p -e >"$d/escreen"
ok_if "a view to the top clears it too" sh -c "! grep -q '47mSHOW-IT' '$d/escreen'"
tm send-keys -l "q!"
tm send-keys Enter
ok_if "q! ends" ended

tm kill-server 2>/dev/null
e2e_finish
