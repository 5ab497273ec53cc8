#!/bin/sh
# End-to-end checks of the debugger's IDE link: "cobexec -dbgipc
# 127.0.0.1:PORT" in a tmux pane against idepeer, a scripted IDE listening on
# a loopback port chosen at run time. The peer logs every message decoded.
# usage: idelink_e2e.sh COBEXEC OBJASM IDEPEER
cobexec=$1
objasm=$2
idepeer=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
. "$here/tmux_lib.sh"
peer_pid=
trap '[ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null; tm kill-server 2>/dev/null; rm -rf "$work"' EXIT

# DBGT: COUNT takes 1, P1 is performed, COUNT takes 2, an index error, the
# CALL of LIB, the DISPLAY of GREETING. REC-ONE has TOTAL with an 88 below
# it, COUNT an 88 of its own.
asm DBGT.zak <<'EOF'
        .program DBGT
        .stackwords 4
        .convflags 0x0002
        .data
RC:     .value x"0000"
GREET:  .value "HELLO     "
CNT:    .value "0000"
DIG:    .value "1234"
REC1:   .value "0005"
NAME:   .value "LIB "
        .desc
        .word 0
        .word 0, 0, 0, 0, 0, 0, 0, 0
D-GREET: .descriptor type=10, size=10, at=GREET
D-CNT:  .descriptor type=16, size=4, at=CNT, digits=4
D-R1:   .descriptor type=12, size=4, at=REC1
D-T1:   .descriptor type=16, size=4, at=REC1, digits=4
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
        TestIdx 5
S5:     DbgStatement
        Call D-NAME
S6:     DbgStatement
        Display D-GREET, 0
S7:     DbgStatement
        Stop 0
P1:     DbgEnterPara
S8:     DbgStatement
        NOP
        ParaEndR 1
        .dbgdata "WORKING-STORAGE SECTION", level=0
        .dbgdata "GREETING", D-GREET, level=1, quals=1
        .dbgdata "COUNT", D-CNT, level=1, quals=1
        .dbgdata "COUNT-ONE", level=88, quals=2, parent=2
        .dbgdata "REC-ONE", D-R1, level=1, quals=1
        .dbgdata "TOTAL", D-T1, level=5, quals=2, parent=4
        .dbgdata "TOTAL-FIVE", level=88, quals=3, parent=5
        .dbgpara "P1", S8
        .dbgfile "dbgt.cbl"
        .dbgline S1, 7
        .dbgline S2, 8
        .dbgline S3, 9
        .dbgline S4, 10
        .dbgline S5, 11
        .dbgline S6, 12
        .dbgline S7, 13
        .dbgline S8, 15
        .dbgsrc 5, "       PROCEDURE DIVISION."
        .dbgsrc 7, "           MOVE 1 TO COUNT.", S1
        .dbgsrc 8, "           PERFORM P1.", S2
        .dbgsrc 9, "           MOVE 2 TO COUNT.", S3
        .dbgsrc 10, "           MOVE T(I) TO X.", S4
        .dbgsrc 11, "           CALL \"LIB\".", S5
        .dbgsrc 12, "           DISPLAY GREETING.", S6
        .dbgsrc 13, "           STOP RUN.", S7
        .dbgsrc 14, "       P1.", P1
        .dbgsrc 15, "           CONTINUE.", S8
        .end
EOF
# DBGN: DBGT without its index error, for the runs that lose the debugger.
cp "$work/asm.in" "$work/dbgt.src"
sed 's/^        TestIdx 5$/        NOP/; s/\.program DBGT/.program DBGN/' "$work/dbgt.src" | asm DBGN.zak
asm LIB.zak <"$here/fixtures/dbglib.cas"

# ide NAME PROGRAM [PEER OPTIONS]: idepeer with the script on standard
# input, then "cobexec -dbgipc 127.0.0.1:PORT PROGRAM" in a pane; $d/log is
# the peer's log. Waits for the run's end.
ide() {
  name=$1 program=$2
  shift 2
  peer="$work/peer-$name"
  rm -rf "$peer"
  mkdir -p "$peer"
  cat >"$peer/script"
  "$idepeer" --port-file "$peer/port" --script "$peer/script" --log "$peer/log" --limit 60 "$@" &
  peer_pid=$!
  wait_file "$peer/port"
  opts="-dbgipc 127.0.0.1:$(cat "$peer/port")"
  start_pane "$work/run-$name" "$program" tmux "$A_TERMCAP" ${ide_env:-}
  i=0
  while [ ! -e "$d/rc" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  tm capture-pane -p >"$d/screen" 2>/dev/null
  wait "$peer_pid"
  echo "peer=$?" >"$d/peer_rc"
  peer_pid=
  cp "$peer/log" "$d/log"
  cp "$peer/log" "$d/findings"
}
logged() { grep -qxF -- "$1" "$d/log"; }
# The log line after the one that is exactly $1.
after() { sed -n "/^$(printf '%s' "$1" | sed 's/[][\.*^$/]/\\&/g')\$/{n;p;q}" "$d/log"; }
rc_is() { grep -qx "rc=$1" "$d/rc"; }

ide main DBGT <<'EOF'
event
cmd s
event
cmd b P1
status
cmd g
event
cmd nv GREETING
record
cmd D H:$H
status
value
record
cmd D H:$H X
status
value
record
cmd AH:$H 5
raw 574F524C44
status
status
cmd d GREETING
value
record
cmd AH:$H 400
fill 400 41
status
cmdlen 300 d GREETING
status
cmd d GREETING
value
record
cmd nc H:$H
status
cmd nc H:$H
status
cmd nv COUNT
record
cmd nv REC-ONE
record
cmd nn H:$H 2
record
cmd nn H:$H 4
record
cmd nn H:$H 1
record
cmd nn H:$H 3
status
cmd nn H:$H 9
status
cmd nn H:$H
status
cmd nv ZERO
record
cmd nv NOSUCH
status
cmd query general
string
string
string
string
string
string
cmd query bogus
quiet 500
cmd query tp
status
cmd query t bench
status
cmd m COUNT
status
cmd c P1
status
cmd g
event
cmd m D
bytes 6
cmd cma
status
cmd g
event
cmd b lib.cbl:5
status
cmd g
event
cmd e
status
closed
EOF
ok_if "the run ends normally after e" rc_is 0
ok_if "the peer's script went through" grep -qx "end ok" "$d/log"
ok_if "the negotiation length is 12" logged "negotiation 000C"
ok_if "its text" logged "negotiation text 425267480 3"
ok_if "the first event is a plain stop at the first statement" logged "event 7 length=19 00007,DBGT,dbgt.cbl"
ok_if "s gives the next plain stop" logged "event 7 length=19 00008,DBGT,dbgt.cbl"
ok_if "b P1 answers 0, g stops at P1's line" sh -c "grep -qx 'event 4 length=19 00015,DBGT,dbgt.cbl' '$d/log'"
ok_if "nv GREETING: the record of an item without names below" \
  grep -q "^record length=28 handle=[0-9]* size=10 level=1 flags=0 subscripts=0() program=44424754000000000000 zero=0 name=GREETING$" "$d/log"
ok_if "D H:n answers 0 and the value" logged 'value 12 "HELLO     "'
ok_if "D H:n X the hexadecimal digits" logged "value 20 48454C4C4F2020202020"
ok_if "AH:n 5 answers 0 twice" sh -c "grep -A2 -xF -- '-> raw 5 bytes' '$d/log' | tail -2 | grep -c '^status 0$' | grep -qx 2"
ok_if "and d shows the moved value" logged 'value 12 "WORLD     "'
ok_if "an item named without a handle: record status 1" logged "record status 1"
ok_if "AH:n 400 is refused" test "$(after '-> fill 400 bytes')" = "status 1"
ok_if "a 300-byte command gets status 1" test "$(after '-> (300 bytes) d GREETING')" = "status 1"
ok_if "and the link stays in step" test "$(grep -A1 -xF -- '-> d GREETING' "$d/log" | tail -1)" = 'value 12 "WORLD     "'
ok_if "nc frees a handle, then it is invalid" sh -c "grep -A1 -x -- '-> nc H:[0-9]*' '$d/log' | grep '^status' | tr '\n' ' ' | grep -qx 'status 0 status 41 '"
ok_if "an item with its own 88: flags 2" grep -q "^record .* level=1 flags=2 .*name=COUNT$" "$d/log"
ok_if "a group with an 88 below a child: flags 3" grep -q "^record .* level=1 flags=3 .*name=REC-ONE$" "$d/log"
ok_if "nn 2: the first subordinate item" grep -q "^record .* level=5 flags=2 .*name=TOTAL$" "$d/log"
ok_if "nn 4: its condition name" grep -q "^record .* level=88 flags=0 .*name=TOTAL-FIVE$" "$d/log"
ok_if "nn 1: the parent" test "$(grep -A1 -x -- '-> nn H:[0-9]* 1' "$d/log" | tail -1 | sed 's/.*name=//')" = "TOTAL"
ok_if "nn 3 without a next item: 42" test "$(grep -A1 -x -- '-> nn H:[0-9]* 3' "$d/log" | tail -1)" = "status 42"
ok_if "nn of an unknown type: 0" test "$(grep -A1 -x -- '-> nn H:[0-9]* 9' "$d/log" | tail -1)" = "status 0"
ok_if "nn without a type: 1" test "$(grep -A1 -x -- '-> nn H:[0-9]*' "$d/log" | tail -1)" = "status 1"
ok_if "a figurative constant: level 0, its name" grep -q "^record .* level=0 flags=0 subscripts=0() .*name=ZERO$" "$d/log"
ok_if "an unknown name sends its status" test "$(after '-> nv NOSUCH')" != "status 0"
ok_if "query general: six counted strings" sh -c "grep -A6 -xF -- '-> query general' '$d/log' | tail -6 | tr '\n' '|' | grep -qx 'string 14 file,dbgt.cbl|string 16 section,unknown|string 13 paragraph,P1|string 8 line,15|string 12 script,none|string 5 done|'"
ok_if "an unknown query gets no answer" test "$(after '-> query bogus')" = "quiet"
ok_if "query tp: the paragraph trace as status" test "$(after '-> query tp')" = "status 0"
ok_if "query t bench: link flag 2 as status" test "$(after '-> query t bench')" = "status 0"
ok_if "a breaking monitor's event carries its handle" grep -q "^event 5 length=23 handle=[0-9]* 00010,DBGT,dbgt.cbl$" "$d/log"
ok_if "m D: one changed handle follows its count" grep -q "^bytes 0001[0-9A-F]\{8\}$" "$d/log"
ok_if "the index error event with its message" \
  logged "event 1 length=24 00011,DBGT,dbgt.cbl,1,19 message=Index out of bounds"
ok_if "b lib.cbl:5 for a program not loaded: status 9" test "$(after '-> b lib.cbl:5')" = "status 9"
ok_if "fires once LIB is CALLed, without a second status" test "$(grep -A1 -xF -- '-> g' "$d/log" | tail -1)" = "event 4 length=17 00005,LIB,lib.cbl"
ok_if "e answers 0 and the link is closed" sh -c "tail -3 '$d/log' | head -2 | tr '\n' ' ' | grep -qx 'status 0 closed '"
ok_if "the program ran on and displayed the new value" grep -q "WORLD" "$d/screen"

# The recorder copies the IDE's commands; "<" plays them back with nothing
# sent until the keyboard buffer is empty, then one plain stop. Then the
# queries, "u", "ra" and the forms of "t" with their statuses.
ide_env=FILE_TRACE_FLUSH=0
ide play DBGN <<'EOF2'
event
cmd > ide.rec
status
cmd d GREETING
value
record
cmd s
event
cmd >
status
cmd < ide.rec
status
event
cmd query stack
string
string
string
cmd query thread
string
string
cmd query thread 1
string
string
cmd query thread 2
string
cmd u
string
string
string
string
string
string
string
cmd ra 0
status
cmd ra
status
cmd tf
status
cmd query tf
status
cmd t 3
status
cmd query t
status
cmd t s
status
cmd query t s
status
cmd ts
status
cmd t
status
cmd query t
status
cmd query tf
status
cmd t flush
status
cmd query t flush
status
cmd t flush
status
cmd query t flush
status
cmd t timestamp
status
cmd t timestamp
status
cmd t p
status
cmd query tp
status
cmd tp
status
cmd g
closed
EOF2
ide_env=
replies() { # STEP N: the N messages after the first step that is exactly STEP
  grep -m1 -A"$2" -xF -- "-> $1" "$d/log" | tail -"$2" | tr '\n' '|'
}
matches() { replies "$1" "$2" | grep -qx -- "$3"; } # STEP N PATTERN
ok_if "the play run ends normally" rc_is 0
ok_if "the play script went through" grep -qx "end ok" "$d/log"
ok_if "the recording holds the IDE's commands without the stopping >" \
  grep -qx 'd GREETING{^M}s{^M}' "$work/ide.rec"
ok_if "< answers 0, then nothing until one plain stop after the playback" \
  test "$(replies '< ide.rec' 2)" = "status 0|event 7 length=19 00015,DBGN,dbgt.cbl|"
ok_if "query stack: the count and a line per frame" \
  matches 'query stack' 3 'string 4 002|string 17 dbgt.cbl,15,1,p1|string [0-9]* dbgt.cbl,9,7,[^|]*|'
ok_if "query thread: one thread, the current one" test "$(replies 'query thread' 2)" = "string 2 1|string 14 dbgt.cbl:15,A|"
ok_if "query thread 1" test "$(replies 'query thread 1' 2)" = "string 2 1|string 14 dbgt.cbl:15,A|"
ok_if "query thread 2: no such thread" test "$(replies 'query thread 2' 1)" = "string 7 0,18,2|"
ok_if "u: seven counted strings ending with done" matches u 7 \
  'string [0-9]* program,[0-9]*|string [0-9]* files,[0-9]*|string [0-9]* windows,[0-9]*|string [0-9]* dynamic,[0-9]*|string [0-9]* overhead,[0-9]*|string [0-9]* static,[0-9]*|string 5 done|'
ok_if "ra 0 answers 17, ra then 16" test "$(replies 'ra 0' 1)$(replies 'ra' 1)" = "status 17|status 16|"
ok_if "tf answers 0, query tf the level 1" test "$(replies 'tf' 1)$(replies 'query tf' 1)" = "status 0|status 1|"
ok_if "t 3 answers 0, query t the level 3" test "$(replies 't 3' 1)$(replies 'query t' 1)" = "status 0|status 3|"
ok_if "t s answers 0, query t s the screen trace 1" test "$(replies 't s' 1)$(replies 'query t s' 1)" = "status 0|status 1|"
ok_if "ts toggles it back" test "$(replies 'ts' 1)" = "status 0|"
ok_if "t alone: everything off" \
  test "$(grep -A3 -xF -- '-> t' "$d/log" | tr '\n' '|')" = "-> t|status 0|-> query t|status 0|"
ok_if "and the file trace too" test "$(grep -A1 -xF -- '-> query tf' "$d/log" | tail -1)" = "status 0"
ok_if "t flush toggles FILE_TRACE_FLUSH, query t flush answers it" \
  test "$(grep -A1 -xF -- '-> query t flush' "$d/log" | grep '^status' | tr '\n' ' ')" = "status 1 status 0 "
ok_if "t timestamp answers 0 both times" \
  test "$(grep -A1 -xF -- '-> t timestamp' "$d/log" | grep '^status' | tr '\n' ' ')" = "status 0 status 0 "
ok_if "t p reads as tp" test "$(replies 't p' 1)$(replies 'query tp' 1)" = "status 0|status 1|"

# The IDE going away at a stop: one line on the error output, the program
# runs to its end.
ide gone DBGN <<'EOF'
event
close
EOF
ok_if "the program runs to its end" rc_is 0
ok_if "with one line on the error output" sh -c "[ \$(grep -c . '$d/err') -eq 1 ] && grep -q 'IDE link is closed' '$d/err'"

# The runtime's error texts reach the IDE as kind-6 events only after
# "t bench": A_TRACE 3 prints a line on the error output at each CALL.
ide_env=A_TRACE=3
ide quiet DBGN <<'EOF'
event
cmd g
closed
EOF
ok_if "without t bench no error text event" sh -c "! grep -q '^event 6' '$d/log'"
ok_if "though the runtime printed its trace" grep -q "LIB" "$d/err"
ide bench DBGN <<'EOF'
event
cmd t bench
status
cmd g
event
closed
EOF
ide_env=
ok_if "t bench answers 0" sh -c "grep -A1 -xF -- '-> t bench' '$d/log' | tail -1 | grep -qx 'status 0'"
ok_if "after it the error texts are events of kind 6" sh -c "grep -q '^event 6 length=[0-9]* ' '$d/log' && grep -q '^more .*4E210006[0-9A-F]*2C204C49422C' '$d/log'"
ok_if "and still on the error output" grep -q "LIB" "$d/err"

# A fatal error after "t bench": the shut-down report, printed on the error
# output (not in a box), reaches the IDE as an error text event before the
# link closes. DBGF calls NOPE, which does not exist.
sed 's/^        TestIdx 5$/        NOP/; s/\.program DBGT/.program DBGF/; s/"LIB "/"NOPE"/; s/size=3, at=NAME/size=4, at=NAME/' \
  "$work/dbgt.src" | asm DBGF.zak
printf 'SHUTDOWN_MESSAGE_BOX 0\n' >"$work/nobox.cfg"
ide_env="A_CONFIG=$work/nobox.cfg"
ide fatal DBGF <<'EOF'
event
cmd t bench
status
cmd g
event
closed
EOF
ide_env=
ok_if "a fatal error's report reaches the IDE before its link closes" \
  sh -c "grep -q '^event 6 length=[0-9]* NOPE: Program missing or inaccessible' '$d/log' && grep -qx closed '$d/log' && grep -q NOPE '$d/err'"

# "q!" answers 0 and the run ends with 254.
ide quit DBGN <<'EOF'
event
cmd q!
status
closed
EOF
ok_if "q! answers 0" sh -c "grep -A1 -xF -- '-> q!' '$d/log' | tail -1 | grep -qx 'status 0'"
ok_if "and the run ends with 254" rc_is 254

# A negotiation cut short: reported, the program runs without the debugger.
ide cut DBGN --bad-negotiation <<'EOF'
EOF
ok_if "a cut negotiation: the program runs on" rc_is 0
ok_if "and it is reported" grep -q "broke off the negotiation" "$d/err"

# No listener: five tries two seconds apart, the failure reported, the
# program runs on. Port 1 on the loopback address refuses.
fresh_server
opts="-dbgipc 127.0.0.1:1"
start=$(date +%s)
start_pane "$work/run-none" DBGN tmux "$A_TERMCAP"
i=0
while [ ! -e "$d/rc" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
elapsed=$(($(date +%s) - start))
ok_if "no listener: the program runs on" rc_is 0
ok_if "the failure is reported" grep -q "Unable to connect to ZakBench on machine" "$d/err"
ok_if "with the host and port" grep -q " on port: 1, error: (" "$d/err"
ok_if "after five tries two seconds apart" [ "$elapsed" -ge 9 ]
tm kill-server 2>/dev/null
e2e_finish
