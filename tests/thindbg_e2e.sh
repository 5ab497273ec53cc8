#!/bin/sh
# End-to-end checks of the debugger through the thin client: "cobexec
# --app-host:PORT -d" against thinpeer listening on loopback, which answers
# each of the debugger's prompts with a command. The debugger's canvas and
# output arrive at the peer, TC_ENTER_DEBUG and TC_EXIT_DEBUG bracket each
# stop, "!" is refused, and the settings file travels to and from
# "thin_<host>.adb" in the peer's store (the user's machine).
# Also TC_DEBUGGER at the start of a run serving a CGI server (the peer's
# own, "--rcl-port"), and zak_cobol's debug method 3 from an embedding
# program that learns of its display host after the start.
# usage: thindbg_e2e.sh OBJASM COBEXEC THINPEER EMBED_CALL
objasm=$1
cobexec=$2
peer=$3
embed=$4
. "$(dirname "$0")/e2e_lib.sh"

ok() {
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else
    echo "FAIL $1"
    echo "  log: $(cat "$work/log" 2>/dev/null)"
    echo "  stderr: $(cat "$work/err" 2>/dev/null)"
    failures=$((failures + 1))
  fi
}
# The codes the runtime sent, one a line.
sent() { sed -n 's/^<- \([^/ ]*\).*/\1/p' "$work/log"; }
# What the runtime wrote on the display host's screen, character by
# character (TC_W_PUTCH) and text by text, in order.
screen_text() {
  awk -F' [|] ' '/^<- TC_W_PUTCH\// { printf "%c", $2 + 0 }
    /^<- TC_W_(PUTS|XDISPLAY)\// { t = $2; sub(/^"/, "", t); sub(/".*/, "", t); printf "%s\n", t }' "$work/log"
}
shown() { screen_text | grep -qF -- "$1"; }

# DBGT: P1 performed, a DISPLAY and the program's own ACCEPT, with debug
# information.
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
        Display D-GREET, 0
S3:     DbgStatement
        Accept D-XK, 0, 0
S4:     DbgStatement
        Stop 0
P1:     DbgEnterPara
S5:     DbgStatement
        NOP
        ParaEndR 1
        .dbgdata "WORKING-STORAGE SECTION", level=0
        .dbgdata "GREETING", D-GREET, level=1, quals=1
        .dbgpara "P1", S5
        .dbgfile "dbgt.cbl"
        .dbgline S1, 3
        .dbgline S2, 4
        .dbgline S3, 5
        .dbgline S4, 6
        .dbgline S5, 8
        .dbgsrc 1, "       PROCEDURE DIVISION."
        .dbgsrc 2, "       MAIN-PARA."
        .dbgsrc 3, "           PERFORM P1.", S1
        .dbgsrc 4, "           DISPLAY GREETING.", S2
        .dbgsrc 5, "           ACCEPT X.", S3
        .dbgsrc 6, "           STOP RUN.", S4
        .dbgsrc 7, "       P1.", P1
        .dbgsrc 8, "           NOP.", S5
        .end
EOF

# report TEXT: a termination report (key 13) whose entry text is TEXT.
report() {
  hex=$(printf '%s' "$1" | od -An -tx1 | tr -d ' \n')
  printf 'send 8 0 0000000d 01 0000 00 00 00 01 0000 0004 000c 00 0000000000000000000000 01 %04x %s00\n' \
    $((${#1} + 1)) "$hex"
}
# script COMMAND...: each prompt (and the program's own ACCEPT) gets the
# next text.
script() {
  echo 'answer 18 00000001 0000 0000'
  for c in "$@"; do
    echo 'wait 18'
    report "$c"
  done
}

mkdir -p "$work/store"
# debug PEER-SCRIPT [COMMAND...]: thinpeer listens and serves the store;
# cobexec is started with --app-host:PORT -d on DBGT (or COMMAND with PORT
# for the port), its temporary files in tmp.
debug() {
  peer_script=$1
  shift
  rm -f "$work/port"
  rm -rf "$work/tmp"
  mkdir -p "$work/tmp"
  "$peer" --log "$work/log" --port-file "$work/port" --store "$work/store" --script "$peer_script" \
    >"$work/peer.out" 2>"$work/peer.err" &
  peer_pid=$!
  i=0
  while [ ! -s "$work/port" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  port=$(cat "$work/port")
  if [ $# -eq 0 ]; then set -- "$cobexec" "--app-host:PORT" -d DBGT; fi
  for a in "$@"; do shift; set -- "$@" "$(echo "$a" | sed "s/PORT/$port/")"; done
  TMPDIR="$work/tmp" "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  wait "$peer_pid"
  runs=$((runs + 1))
  cp "$work/log" "$work/log.$runs"
}
runs=0

host=$(hostname)
adb="$work/store/ZAKCOBOL-NX/thin_$host.adb"
client="<APPDATA>/ZAKCOBOL-NX/thin_$host.adb"

# The first stop: "!", then "g"; the program's ACCEPT gets "x".
script '!' g x >"$work/first.script"
debug "$work/first.script"
ok "the run under the debugger ends normally" $([ "$rc" -eq 0 ]; echo $?)
ok "the debugger's canvas reaches the display host" \
  $(grep '^<- TC_W_CANVAS/100 ' "$work/log" | grep -qF '"ZAKCOBOL-NX Debugger"'; echo $?)
ok "the command area's output arrives: the source line of the stop" $(shown 'PERFORM P1.'; echo $?)
ok "\"!\" prints \"Unable to start shell in thin-client mode\"" \
  $(shown 'Unable to start shell in thin-client mode'; echo $?)
# The stop lies between one TC_ENTER_DEBUG and one TC_EXIT_DEBUG.
order=$(sent | grep 'TC_ENTER_DEBUG\|TC_EXIT_DEBUG' | tr '\n' ' ')
enter_at=$(sent | grep -n TC_ENTER_DEBUG | head -1 | cut -d: -f1)
exit_at=$(sent | grep -n TC_EXIT_DEBUG | head -1 | cut -d: -f1)
prompt_at=$(sent | grep -n TC_W_BEGIN_ACCEPT | head -1 | cut -d: -f1)
ok "TC_ENTER_DEBUG and TC_EXIT_DEBUG bracket the stop and its prompts" \
  $([ "$order" = "TC_ENTER_DEBUG TC_EXIT_DEBUG " ] && [ "${enter_at:-9999}" -lt "${prompt_at:-0}" ] &&
    [ "${prompt_at:-9999}" -lt "${exit_at:-0}" ]; echo $?)
ok "the settings file is asked of the display host at the start and stored there at the end" \
  $(grep -qF "== no such file $adb" "$work/log" && grep -qF "== stored $adb (17 bytes)" "$work/log" &&
    [ "$(head -c 4 "$adb")" = DBGS ] && [ "$(stat -c %s "$adb")" -eq 17 ]; echo $?)
ok "both copies name thin_<host>.adb under <APPDATA>" \
  $(grep '^<- TC_C_COPY/0 ' "$work/log" | grep -qF "| 1 0 0 0 \"$client\" |" &&
    grep '^<- TC_C_COPY/0 ' "$work/log" | grep -qF "| 0 1 0 0 \"$client\" 1 17 |"; echo $?)
ok "no temporary settings file is left behind" $([ -z "$(ls "$work/tmp")" ]; echo $?)

# A breakpoint on P1 goes into the file of the second run; the third run
# takes it from the display host and stops twice (the start, P1).
script 'b P1' g g x >"$work/second.script"
debug "$work/second.script"
ok "the next run fetches the settings file from the display host and stores the breakpoint" \
  $([ "$rc" -eq 0 ] && grep -qF "== sending $adb (17 bytes)" "$work/log" &&
    grep -qF "== stored $adb (337 bytes)" "$work/log"; echo $?)
script g g x >"$work/third.script"
debug "$work/third.script"
order=$(sent | grep 'TC_ENTER_DEBUG\|TC_EXIT_DEBUG' | tr '\n' ' ')
ok "the breakpoint came back from the display host's file: two stops, each bracketed" \
  $([ "$rc" -eq 0 ] && grep -qF "== sending $adb (337 bytes)" "$work/log" &&
    [ "$order" = "TC_ENTER_DEBUG TC_EXIT_DEBUG TC_ENTER_DEBUG TC_EXIT_DEBUG " ]; echo $?)

# A display host that cannot keep the file (its name is a directory
# there): the copy-failure line.
rm -f "$adb"
mkdir "$adb"
script g x >"$work/fail.script"
debug "$work/fail.script"
rmdir "$adb"
ok "a copy the display host refuses: the copy-failure line on the error output" \
  $([ "$rc" -eq 0 ] && cat "$work/err" "$work"/cobexec.*.log 2>/dev/null |
    grep -q "Unable to copy temp debugger settings file (.*/ADB.*\.adb) to display host at ($client)"; echo $?)

# ---- A display host that may keep the debugger out of sight ----

# The debugger's canvas, and whether the display host was asked to show it.
debugger_canvas() { sed -n 's/^<- TC_W_CANVAS\/100 [^|]*| \([0-9]*\) "ZAKCOBOL-NX Debugger".*/\1/p' "$work/log" | head -1; }
asked_to_show() { grep -q "^<- TC_W_CANVAS/138 [^|]*| $(debugger_canvas) |" "$work/log"; }
ok "an ordinary display host is not asked to show the debugger's canvas" \
  $(grep -q . "$work/log.1" && cp "$work/log.1" "$work/log" && [ -n "$(debugger_canvas)" ] && ! asked_to_show; echo $?)
rm -f "$adb"
script g x >"$work/cics.script"
debug "$work/cics.script" "$cobexec" "--app-host:PORT" --cics -d DBGT
ok "a run called from CICS asks its display host to show the debugger's canvas at the stop" \
  $([ -n "$(debugger_canvas)" ] && asked_to_show; echo $?)

# ---- TC_DEBUGGER at start-up ----

# A run that serves a CGI server ("--rcl-port:PORT", here the peer's own)
# and whose TC_DEBUGGER names the display host connects to it at the start
# and is debugged there without "-d".
rm -f "$adb" "$work/port" "$work/cport"
rm -rf "$work/tmp"
mkdir -p "$work/tmp"
script g x >"$work/tcdbg.script"
"$peer" --log "$work/log" --port-file "$work/port" --cgi-port-file "$work/cport" --store "$work/store" \
  --script "$work/tcdbg.script" >"$work/peer.out" 2>"$work/peer.err" &
peer_pid=$!
i=0
while { [ ! -s "$work/port" ] || [ ! -s "$work/cport" ]; } && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
printf 'TC_DEBUGGER 127.0.0.1:%s\n' "$(cat "$work/port")" >"$work/tcdbg.cfg"
TMPDIR="$work/tmp" "$cobexec" -c "$work/tcdbg.cfg" "--rcl-port:$(cat "$work/cport")" DBGT >"$work/out" 2>"$work/err" </dev/null
rc=$?
wait "$peer_pid"
order=$(sent | grep 'TC_ENTER_DEBUG\|TC_EXIT_DEBUG' | tr '\n' ' ')
ok "TC_DEBUGGER with a CGI server port: the run pairs with the CGI server and connects to the display host" \
  $(grep -qF "== cgi request 161 (4 bytes)" "$work/log" && grep -qF "== handshake kind 2 protocol 26" "$work/log" &&
    grep -q '^<- TC_HOST_INFO/' "$work/log"; echo $?)
ok "... where the debugger's canvas is drawn and its stop is bracketed" \
  $(grep '^<- TC_W_CANVAS/100 ' "$work/log" | grep -qF '"ZAKCOBOL-NX Debugger"' &&
    [ "$order" = "TC_ENTER_DEBUG TC_EXIT_DEBUG " ] && shown 'PERFORM P1.'; echo $?)
ok "... and the settings file goes to the display host's store" \
  $([ "$rc" -eq 0 ] && grep -qF "== stored $adb" "$work/log"; echo $?)

# ---- zak_cobol's method 3 ----

# The embedding program sets host type 2 after the start; the call connects
# to the display host, which then draws the debugger of DBGT's stop.
rm -f "$adb"
script g x >"$work/method3.script"
debug "$work/method3.script" "$embed" thindebug "127.0.0.1:PORT"
order=$(sent | grep 'TC_ENTER_DEBUG\|TC_EXIT_DEBUG' | tr '\n' ' ')
ok "method 3 makes the embedding process the display host's application host" \
  $(grep -qF "== handshake kind 2 protocol 26" "$work/log" && grep -q '^<- TC_HOST_INFO/' "$work/log" &&
    grep '^<- TC_W_CANVAS/100 ' "$work/log" | grep -qF '"ZAKCOBOL-NX Debugger"'; echo $?)
ok "the debugger's stop arrives bracketed, with its source line" \
  $([ "$order" = "TC_ENTER_DEBUG TC_EXIT_DEBUG " ] && shown 'PERFORM P1.'; echo $?)

e2e_finish
