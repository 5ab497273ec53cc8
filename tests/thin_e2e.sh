#!/bin/sh
# End-to-end checks of the thin client's connection: cobexec runs as the
# application host of thinpeer, a scripted display host on loopback, handed
# over in USE_SOCKET or reached with "--app-host:PORT". The handshake kinds,
# the refusal, encryption, the host information, the saved settings, the
# ends of a run and the traces; the remote screen, the remote ACCEPT with
# its termination reports, the idle rule, events, entry errors and the
# screen-field table.
# usage: thin_e2e.sh OBJASM COBEXEC THINPEER
objasm=$1
cobexec=$2
peer=$3
. "$(dirname "$0")/e2e_lib.sh"

# RC7 ends with return code 7.
asm RC7 <<'ASM'
        .program RC7
        .data
RC:     .value x"0000"
SEVEN:  .value x"0007"
        .code
        Mov2NX SEVEN, RC
        Stop 0
ASM

# ok NAME CONDITION-STATUS: reports one check.
ok() {
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else
    echo "FAIL $1"
    echo "  log: $(cat "$work/log" 2>/dev/null)"
    echo "  stderr: $(cat "$work/err" 2>/dev/null)"
    failures=$((failures + 1))
  fi
}
has() { grep -qF -- "$1" "$work/log"; }
lacks() { ! grep -qF -- "$1" "$work/log"; }
# The names of the messages the runtime sent, in order, one a line.
sent() { sed -n "s/^<- \([^/ ]*\).*/\1/p" "$work/log"; }
millis() { echo $(($(date +%s%N) / 1000000)); }

# through_socket PEER-OPTIONS... -- COBEXEC-ARGUMENTS...: thinpeer starts the
# runtime; $rc is the runtime's exit status, $took the milliseconds.
through_socket() {
  opts=""
  while [ "$1" != "--" ]; do opts="$opts $1"; shift; done
  shift
  start=$(millis)
  # shellcheck disable=SC2086
  "$peer" --log "$work/log" $opts -- "$cobexec" "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  took=$(($(millis) - start))
}

# through_port PEER-OPTIONS... -- COBEXEC-ARGUMENTS...: thinpeer listens on
# a port of its own choosing and cobexec is started with --app-host:PORT.
through_port() {
  opts=""
  while [ "$1" != "--" ]; do opts="$opts $1"; shift; done
  shift
  rm -f "$work/port"
  # shellcheck disable=SC2086
  "$peer" --log "$work/log" --port-file "$work/port" $opts >"$work/peer.out" 2>"$work/peer.err" &
  peer_pid=$!
  i=0
  while [ ! -s "$work/port" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  port=$(cat "$work/port" 2>/dev/null)
  "$cobexec" "--app-host:$port" "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  wait "$peer_pid"
}

# ---- Handshake kinds ----

through_socket --trace 1 -- --app-host RC7
ok "kind 2/26 through USE_SOCKET ends with the program's return code" $([ "$rc" -eq 7 ] && has "handshake kind 2 protocol 26"; echo $?)
trc=$(ls "$work"/app.*.trc 2>/dev/null | head -1)
ok "kind 2/26 traces the connection and the version" \
  $(grep -qF ">>== Connected to Client ==<<" "$trc" && grep -qF ">> Client version: 8.1" "$trc"; echo $?)
ok "the trace file is the user's alone" $([ "$(stat -c %a "$trc")" = 600 ]; echo $?)
ok "the trace shows the request log" $(grep -q "TC_W_INIT  - sending, requesting response ----- (1)" "$trc"; echo $?)
ok "the end: TC_QUIT, then the display host closes" \
  $([ "$(sent | tail -1)" = TC_QUIT ] && [ "$(tail -2 "$work/log" | head -1)" = "== close" ]; echo $?)
rm -f "$work"/app.*.trc

through_port -- RC7
ok "kind 2/26 through --app-host:PORT" $([ "$rc" -eq 7 ] && has "TC_W_INIT/0 id=1"; echo $?)
from=$(sed -n 's/^== connected from port //p' "$work/log")
ok "the host information: 26, the host name, the port, 81, the process id" \
  $(grep -q "^<- TC_HOST_INFO/0 id=[0-9]* flag=0 hdr=11 len=[0-9]* | 26 \"$(hostname)\" $from 0 81 [1-9][0-9]* 0 1 |" "$work/log"; echo $?)

rm -f "$work/port"
"$cobexec" "--app-host:1" RC7 >"$work/out" 2>"$work/err" </dev/null
ok "a refused --app-host:PORT stops start-up with 255" $([ $? -eq 255 ]; echo $?)

through_socket --kind 1 -- --app-host RC7
ok "kind 1 (Java client): no packet layer, protocol 26" $([ "$rc" -eq 7 ] && has "<- TC_W_INIT/0 id=1 flag=0 hdr=11"; echo $?)

through_socket --kind 0 -- --app-host RC7
ok "kind 0 (older host): protocol 25, 3-byte compact headers" \
  $([ "$rc" -eq 7 ] && has "<- TC_W_INIT/0 id=1 flag=0 hdr=9" && has "<- TC_QUIT/0 id=0 flag=0 hdr=3"; echo $?)

rm -f "$work"/cobexec.*.log
through_socket --protocol 25 -- --app-host RC7
ok "kind 2 with protocol 25 stops with 255 and says so on the error output" \
  $([ "$rc" -eq 255 ] && cat "$work/err" "$work"/cobexec.*.log | grep -qF "Display host refused: unsupported protocol 25" &&
    lacks "TC_W_INIT"; echo $?)

# ---- Encryption ----

through_socket --wire "$work/plain.wire" -- --app-host RC7
sent >"$work/plain.sent"
THIN_CLIENT_ENCRYPT=1 through_socket --wire "$work/secret.wire" -- --app-host RC7
sent >"$work/secret.sent"
ok "THIN_CLIENT_ENCRYPT: the same messages go through" \
  $([ "$rc" -eq 7 ] && cmp -s "$work/plain.sent" "$work/secret.sent"; echo $?)
ok "THIN_CLIENT_ENCRYPT: no text of a message is on the wire in clear" \
  $(grep -q "TC_INSTALLER_CLIENT_FILE" "$work/plain.wire" && ! grep -q "TC_INSTALLER_CLIENT_FILE" "$work/secret.wire" &&
    ! grep -q "ZAKCOBOL-NX" "$work/secret.wire"; echo $?)

# ---- Host information: installer size and automatic updates ----

head -c 1234 /dev/zero >"$work/zakthin.msi"
cat >"$work/hostinfo.cfg" <<EOF
TC_INSTALLER_SERVER_FILE $work/zakthin.msi
TC_DISABLE_AUTO_UPDATE 1
EOF
through_socket -- --app-host -c "$work/hostinfo.cfg" RC7
ok "the host information names a 1234-byte installer and no updates" \
  $(grep -q "^<- TC_HOST_INFO/.* | 26 \"[^\"]*\" [0-9-]* 0 81 [0-9]* 1234 0 |" "$work/log"; echo $?)

# ---- Saved settings ----

through_socket -- --app-host RC7
ok "nothing saved, nothing replayed" $([ "$(sent | head -1)" = TC_W_INIT ]; echo $?)

printf 'TC_CHECK_ALIVE_INTERVAL 60\nTC_QUIT_MODE 3\nTC_QUIT_MODE 5\n' >"$work/saved.cfg"
through_socket -- --app-host -c "$work/saved.cfg" RC7
ok "TC_CHECK_ALIVE_INTERVAL 60 is sent after the handshake" \
  $([ "$(sent | head -1)" = TC_CFG_SHORT ] && has '<- TC_CFG_SHORT/0 id=0 flag=0 hdr=5 len=28 | "TC_CHECK_ALIVE_INTERVAL" 60 |'; echo $?)
ok "a variable set twice arrives with its newer value last" \
  $(grep 'TC_CFG_SHORT.*"TC_QUIT_MODE"' "$work/log" | tail -1 | grep -q '"TC_QUIT_MODE" 5 |'; echo $?)

# ---- Ends of a run ----

printf 'TC_CHECK_ALIVE_INTERVAL 1\n' >"$work/one.cfg"
through_socket --stay -- --app-host -c "$work/one.cfg" RC7
ok "interval 1, a display host that never closes: the run ends in about a second" \
  $([ "$rc" -eq 7 ] && [ "$took" -ge 900 ] && [ "$took" -lt 6000 ]; echo $?)

printf 'TC_CHECK_ALIVE_INTERVAL 0\n' >"$work/zero.cfg"
printf 'wait 4\nsleep 1500\nclose\n' >"$work/late.script"
through_socket --stay --script "$work/late.script" -- --app-host -c "$work/zero.cfg" RC7
ok "interval 0: the end waits for the display host's close" $([ "$rc" -eq 7 ] && [ "$took" -ge 1400 ]; echo $?)

printf 'wait 6\nclose\n' >"$work/cut.script"
through_socket --script "$work/cut.script" -- --app-host RC7
ok "a display host that closes mid-run ends the run" $([ "$rc" -ne 7 ] && [ "$took" -lt 10000 ] && has "== close" && lacks "<- TC_QUIT"; echo $?)

printf 'TC_CHECK_ALIVE_INTERVAL 2\n' >"$work/two.cfg"
printf 'silent\n' >"$work/silent.script"
through_socket --script "$work/silent.script" -- --app-host -c "$work/two.cfg" RC7
ok "a silent display host with interval 2 ends the run within the interval" \
  $([ "$rc" -ne 7 ] && [ "$took" -ge 1900 ] && [ "$took" -lt 8000 ] && has "the runtime closed"; echo $?)

printf 'send 4 0\n' >"$work/quit.script"
through_socket --script "$work/quit.script" -- --app-host RC7
ok "TC_QUIT from the display host ends the run" $([ "$rc" -ne 7 ] && [ "$took" -lt 10000 ] && has "-> TC_QUIT"; echo $?)

# ---- Traces ----

printf 'send 43 0 01\n' >"$work/level.script"
through_socket --script "$work/level.script" -- --app-host RC7
trc=$(ls "$work"/app.*.trc 2>/dev/null | head -1)
ok "TC_TRACE_LEVEL 1 during a wait starts the trace file with the request log" \
  $([ -n "$trc" ] && [ "$(stat -c %a "$trc")" = 600 ] && grep -qF ">> Trace level: (1)" "$trc" &&
    grep -qF "TC_W_TERMINAL  - sending, requesting response" "$trc"; echo $?)
rm -f "$work"/app.*.trc

rm -f "$work"/cobexec.*.log
ORX_TC_TRACE=1 through_socket -- --app-host RC7
ok "ORX_TC_TRACE 1 writes the request lines" \
  $(cat "$work/err" "$work"/cobexec.*.log 2>/dev/null |
    grep -q "^ *INFO  tc_send_request(): sending requesting response (1) request=TC_W_INIT method="; echo $?)
rm -f "$work"/cobexec.*.log
ORX_TC_TRACE=2 through_socket -- --app-host RC7
ok "ORX_TC_TRACE 2 adds the time of day" \
  $(cat "$work/err" "$work"/cobexec.*.log 2>/dev/null |
    grep -q "^ *INFO [0-9][0-9]:[0-9][0-9]:[0-9][0-9][.0-9]* tc_send_request(): sending requesting response (1)"; echo $?)

# ---- The remote screen and the remote ACCEPT ----

# TACC shows HELLO at line 5, column 10, accepts ITEM (10 characters) and
# shows it and its CRT STATUS on line 12; the exception branch ends with
# return code 5, the other with 3.
asm TACC <<'ASM'
        .program TACC
        .info 40, 2, D-CRT
        .data
RC:     .value x"0000"
THREE:  .value x"0003"
FIVE:   .value x"0005"
ITEM:   .value ".........."
CRT:    .value "..."
HELLO:  .value "HELLO"
V5:     .value "005"
V10:    .value "010"
V12:    .value "012"
        .desc
        .word 0
D-ITEM: .descriptor type=10, size=10, at=ITEM
D-CRT:  .descriptor type=10, size=3, at=CRT
D-HELLO: .descriptor type=10, size=5, at=HELLO
D-5:    .descriptor type=16, size=3, at=V5, digits=3
D-10:   .descriptor type=16, size=3, at=V10, digits=3
D-12:   .descriptor type=16, size=3, at=V12, digits=3
        .code
        SetRow D-5
        SetCol D-10
        Display D-HELLO, 0
        Accept D-ITEM, 0, 0
        JmpC GOTEXC
        SetRow D-12
        Display D-ITEM, 0
        Display D-CRT, 0
        Mov2NX THREE, RC
        Stop 0
GOTEXC: Mov2NX FIVE, RC
        Stop 0
ASM

# The display host begins the entry (result 1, no text, cursor 0).
begin='answer 18 00000001 0000 0000'
# report CODE KIND-AND-TEXT: a termination report, cursor row 4, column 12.
report() { echo "send 8 0 $(printf '%08x' "$1") 01 0000 00 00 00 01 0000 0004 000c 00 0000000000000000000000 $2"; }

printf '%s\nwait 18\n%s\n' "$begin" "$(report 13 '01 0004 61626300')" >"$work/acc.script"
through_socket --script "$work/acc.script" -- --app-host TACC
ok "DISPLAY at line 5, column 10 arrives as TC_W_XDISPLAY at row 4, column 9" \
  $(has '<- TC_W_XDISPLAY/0 id=0 flag=0 hdr=5 len=18 | "HELLO" 4 9 '; echo $?)
ok "the main window reaches the display host as CANVAS_CREATE" $(has '<- TC_W_CANVAS/100 '; echo $?)
ok "the terminal is asked once" $([ "$(sent | grep -c '^TC_W_TERMINAL$')" -eq 1 ]; echo $?)
ok "the ACCEPT describes its 10-character field" $(has '<- TC_W_BEGIN_ACCEPT/0 id=4 flag=0 hdr=11 len=40 | "" 4 14 10 '; echo $?)
ok "a termination report with kind 1 \"abc\" and code 13 fills the item and CRT STATUS" \
  $([ "$rc" -eq 3 ] && has '| "abc       " 11 0 ' && has '<- TC_W_XDISPLAY/0 id=0 flag=0 hdr=5 len=16 | "00'; echo $?)

# TACN accepts ITEM before anything else is shown; standard input is no
# terminal, yet the field goes to the display host.
asm TACN <<'ASM'
        .program TACN
        .data
RC:     .value x"0000"
THREE:  .value x"0003"
ITEM:   .value ".........."
V12:    .value "012"
        .desc
        .word 0
D-ITEM: .descriptor type=10, size=10, at=ITEM
D-12:   .descriptor type=16, size=3, at=V12, digits=3
        .code
        Accept D-ITEM, 0, 0
        SetRow D-12
        Display D-ITEM, 0
        Mov2NX THREE, RC
        Stop 0
ASM
through_socket --script "$work/acc.script" -- --app-host TACN
ok "an ACCEPT before any DISPLAY goes to the display host although standard input is no terminal" \
  $([ "$rc" -eq 3 ] && has '<- TC_W_BEGIN_ACCEPT/0 ' && has '| "abc       " 11 0 '; echo $?)

printf '%s\nwait 18\n%s\n' "$begin" "$(report 13 "01 0191 $(head -c 400 /dev/zero | tr '\0' 'k' | od -v -An -tx1 | tr -d ' \n')00")" >"$work/long.script"
through_socket --script "$work/long.script" -- --app-host TACC
ok "a 400-byte termination text stays inside the 10-character field" \
  $([ "$rc" -eq 3 ] && has '| "kkkkkkkkkk" 11 0 ' && ! grep -q "AddressSanitizer" "$work/err"; echo $?)

printf 'TC_CHECK_ALIVE_INTERVAL 2\nQUIT_MODE 0\n' >"$work/idle0.cfg"
printf '%s\nwait 18\n' "$begin" >"$work/idle.script"
through_socket --script "$work/idle.script" -- --app-host -c "$work/idle0.cfg" TACC
ok "interval 2, QUIT_MODE 0: a silent display host ends the run within the interval" \
  $([ "$rc" -ne 3 ] && [ "$rc" -ne 5 ] && [ "$took" -ge 1500 ] && [ "$took" -lt 8000 ] && lacks '"abc'; echo $?)

printf 'TC_CHECK_ALIVE_INTERVAL 2\nTC_QUIT_MODE 1\n' >"$work/idle1.cfg"
through_socket --script "$work/idle.script" -- --app-host -c "$work/idle1.cfg" TACC
# Without an event procedure that takes the Msg-Menu-Input event, the
# ACCEPT ends with the quit mode as its termination and the program goes on.
ok "interval 2, TC_QUIT_MODE 1: a silent display host ends the ACCEPT, not the run" \
  $([ "$rc" -eq 3 ] && [ "$took" -ge 1500 ] && [ "$took" -lt 8000 ] && has "the runtime closed"; echo $?)

{
  printf '%s\nwait 18\n' "$begin"
  for i in 1 2 3 4; do printf 'sleep 1000\nsend 115 0\n'; done
  report 13 '01 0004 61626300'
} >"$work/ping.script"
through_socket --script "$work/ping.script" -- --app-host -c "$work/idle0.cfg" TACC
ok "a TC_PING every second keeps the ACCEPT waiting past the interval" \
  $([ "$rc" -eq 3 ] && [ "$took" -ge 3500 ] && has '| "abc       " 11 0 '; echo $?)

printf '%s\nwait 18\nclose\n' "$begin" >"$work/lost.script"
through_socket --script "$work/lost.script" -- --app-host TACC
ok "a lost connection during an ACCEPT ends the run once" \
  $([ "$rc" -ne 3 ] && [ "$rc" -ne 5 ] && [ "$took" -lt 8000 ] && lacks "<- TC_QUIT" &&
    [ "$(grep -c "Display host" "$work/err" 2>/dev/null)" -le 1 ]; echo $?)

printf 'KEYSTROKE EXCEPTION=77 k5\n' >"$work/keys.cfg"
printf '%s\nwait 18\n%s\n' "$begin" "$(report 13 '01 0004 61626300')" >"$work/acc.script"
through_socket --script "$work/acc.script" -- --app-host -c "$work/keys.cfg" TACC
ok "a KEYSTROKE map made in the configuration is replayed after the handshake with its three values" \
  $(grep -q '^<- TC_W_MAP_KEY/0 id=0 flag=0 hdr=5 len=6 | [0-9-]* [0-9-]* 77 |' "$work/log" &&
    [ "$(grep -n 'TC_W_MAP_KEY' "$work/log" | head -1 | cut -d: -f1)" -lt "$(grep -n 'TC_HOST_INFO' "$work/log" | head -1 | cut -d: -f1)" ] ||
    grep -q '^<- TC_W_MAP_KEY/0 .* 77 |' "$work/log"; echo $?)

# event TYPE WINDOW CONTROL TAG: a TC_QUEUE_EVENT record with no mouse and
# no termination part.
event() { echo "$1 $2 $3 0000 0000 00000000 00 00000000 00000000 $4 0000000000000000000000 00"; }
{
  printf '%s\nwait 18\n' "$begin"
  echo "request 12 0 77 $(event 0004 MAIN 00000063 00000002)"
  echo "request 12 0 78 $(event 0001 MAIN 00000000 00000000)"
} >"$work/event.script"
through_socket --script "$work/event.script" -- --app-host TACC
ok "TC_QUEUE_EVENT for a control that is gone is answered with action 3, not queued" \
  $(grep -q '^<- TC_QUEUE_EVENT/0 id=77 flag=1 hdr=11 len=8 | 3 0 |' "$work/log"; echo $?)
ok "TC_QUEUE_EVENT for the live main window is queued and ends the ACCEPT with an exception" \
  $([ "$rc" -eq 5 ] && grep -q '^<- TC_QUEUE_EVENT/0 id=78 flag=1 hdr=11 len=8 | [0-9]* 1 |' "$work/log" &&
    grep -q '^<- TC_BEGIN_EVENT' "$work/log"; echo $?)

printf '%s\nwait 18\nrequest 69 0 90 00000007\n%s\n' "$begin" "$(report 13 '01 0004 61626300')" >"$work/entry.script"
through_socket --script "$work/entry.script" -- --app-host TACC
ok "TC_ENTRY_ERR without an entry-error procedure is answered 0 and said on the error output" \
  $([ "$rc" -eq 3 ] && grep -q '^<- TC_ENTRY_ERR/0 id=90 flag=1 hdr=11 len=4 | 0 |' "$work/log" &&
    grep -qF "w_entry_err is NULL" "$work/err"; echo $?)

# ---- Screen-field information ----

# TSCR accepts a screen of an alphanumeric field (line 3, column 10, two
# wide) and a numeric one (line 4, five wide); TNOF a screen without input
# fields. The display host ends the first field with Escape.
asm TSCR <<'ASM'
        .program TSCR
        .accepts 4
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x17, D-BB, 0, w2=300, w3=1000
        .sitem 0x17, D-NUM, 0, w2=400, w3=1000
SCREND:
TBB:    .value "BB"
NUM:    .value "12345"
        .desc
        .word 0
DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR
D-BB:   .descriptor type=10, size=2, at=TBB
D-NUM:  .descriptor type=16, size=5, at=NUM, digits=5
        .code
        Ext 58, DSCR, 0, 0, 0, 2
        Stop 0
ASM
asm TNOF <<'ASM'
        .program TNOF
        .accepts 4
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x15, D-BB, 0, l2=100, l3=100
SCREND:
TBB:    .value "BB"
        .desc
        .word 0
DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR
D-BB:   .descriptor type=10, size=2, at=TBB
        .code
        Ext 58, DSCR, 0, 0, 0, 1
        Stop 0
ASM
printf '%s\nwait 18\n%s\n' "$begin" "$(report 27 '00')" >"$work/scr.script"
through_socket --script "$work/scr.script" -- --app-host TSCR
ok "a screen ACCEPT sends its fields (line, column, width in hundredths, shape) and -1 first" \
  $(has '<- TC_SEND_FIELD_INFO/0 id=0 flag=0 hdr=5 len=26 | 300 1000 200 2 400 1000 500 1 -1 |' &&
    [ "$(grep -n TC_SEND_FIELD_INFO "$work/log" | cut -d: -f1)" -lt "$(grep -n TC_W_BEGIN_ACCEPT "$work/log" | head -1 | cut -d: -f1)" ]; echo $?)
ok "the end of the screen ACCEPT sends TC_CLEAR_FIELD_INFO" \
  $([ "$(sent | grep -c '^TC_CLEAR_FIELD_INFO$')" -eq 1 ] &&
    [ "$(grep -n TC_CLEAR_FIELD_INFO "$work/log" | cut -d: -f1)" -gt "$(grep -n TC_TERMINATION_STATUS "$work/log" | cut -d: -f1)" ]; echo $?)
printf 'MOUSE_NUMERIC_SELECT 0\nMOUSE_NUMERIC_SHAPE 5\n' >"$work/numeric.cfg"
through_socket --script "$work/scr.script" -- --app-host -c "$work/numeric.cfg" TSCR
ok "MOUSE_NUMERIC_SELECT 0: the numeric field goes with shape 0" \
  $(has '| 300 1000 200 2 400 1000 500 0 -1 |'; echo $?)
through_socket -- --app-host TNOF
ok "a screen without input fields sends only -1, then TC_CLEAR_FIELD_INFO" \
  $(has '<- TC_SEND_FIELD_INFO/0 id=0 flag=0 hdr=5 len=2 | -1 |' && has '<- TC_CLEAR_FIELD_INFO/0'; echo $?)

# TNEST: the first field's after procedure moves "2015" into the
# screen-state item, which ends the ACCEPT.
asm TNEST <<'ASM'
        .program TNEST
        .stackwords 8
        .accepts 4
        .screenstate DSTATE
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x17, DF1, 0, w2=300, w3=1000, l10=P2015
        .sitem 0x17, DF2, 0, w2=400, w3=1000
SCREND:
F1:     .value "     "
F2:     .value "     "
STATE:  .value "...."
V2015:  .value "2015"
        .desc
        .word 0
DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR
DF1:    .descriptor type=10, size=5, at=F1
DF2:    .descriptor type=10, size=5, at=F2
DSTATE: .descriptor type=10, size=4, at=STATE
P2015:  .para B2015, 1
        .code
        Ext 59, DSCR, 0, 0, 0, 2
        Stop 0
B2015:  Mov V2015, STATE, 4
        ParaEndNR 1
        .end
ASM
printf '%s\nwait 18\n%s\n' "$begin" "$(report 13 '00')" >"$work/nest.script"
through_socket --script "$work/nest.script" -- --app-host TNEST
ok "the after procedure's nested paragraphs are bracketed by TC_SAVE_FIELD_INFO and TC_RESTORE_FIELD_INFO" \
  $([ "$(sent | grep 'FIELD_INFO' | tr '\n' ' ')" = "TC_SEND_FIELD_INFO TC_SAVE_FIELD_INFO TC_RESTORE_FIELD_INFO TC_CLEAR_FIELD_INFO " ]; echo $?)

e2e_finish
