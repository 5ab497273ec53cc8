#!/bin/sh
# Remote COBOL program calls end to end: zakrcl -start on a loopback port
# chosen at run time with the real cobexec as SERVER_RUNTIME, a client
# cobexec whose CODE_PREFIX names "*127.0.0.1:DIR", assembled callers and
# callees. CALL with results back, connection reuse, the remote STOP, the
# local fallback, refused connections and logins, CANCEL with and without
# closing, and the asynchronous run and poll. The client's user (root) is
# mapped to a test user living in a private mount namespace. Needs root;
# exit 77 otherwise.
# usage: zakrcl_remcall_e2e.sh ZAKRCL RCL_PEER COBEXEC OBJASM
zakrcl=$1
peer=$2
cobexec=$3
objasm=$4
set -u
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root"; exit 77; fi
for tool in unshare mount od; do
  command -v $tool >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done
if [ -z "${ZAKRCL_E2E_NS:-}" ]; then
  ZAKRCL_E2E_NS=1 exec unshare -m --propagation private sh "$0" "$@"
fi
export LC_ALL=C TERM=xterm
: "${A_TERMCAP:=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap}"
export A_TERMCAP
unset A_MESSAGE ACCESS_FILE DEFAULT_USER SECURITY_METHOD PASSWORD_ATTEMPTS FILE_TRACE USE_UNIX_SHELL \
  SERVER_RUNTIME SERVER_RUNTIME_WORK_DIR SERVER_ALIAS_FILE CODE_PREFIX CODE_SUFFIX A_CONFIG A_TRACE \
  ZAKCONNECT ZAKCONNECT_CLOSE_AFTER_CANCEL ZAKCONNECT_RUNTIME_FLAGS ZAKCONNECT_DEBUG_METHOD || true
umask 022
work=$(mktemp -d)
chmod 711 "$work"
started=""
cleanup() {
  for p in $started; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$work"
}
[ -n "${KEEP_WORK:-}" ] && echo "work: $work" || trap cleanup EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
ok() { echo "ok   $1"; }
has() { # NAME TEXT FILE
  if grep -qF -- "$2" "$3"; then ok "$1"; else fail "$1"; echo "  no '$2' in $3:"; sed 's/^/    /' "$3"; fi
}
same() { # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1"; echo "  expected: $2"; echo "  actual:   $3"; fi
}
asm() { cat >"$work/asm.in" && "$objasm" "$work/asm.in" -o "$1" || { echo "assembly of $1 failed"; exit 1; }; }

# The test user alice; root's logins map to her.
cp /etc/passwd "$work/passwd"; cp /etc/group "$work/group"; cp /etc/shadow "$work/shadow" 2>/dev/null || : >"$work/shadow"
mkdir -p "$work/home/alice"
echo "alice:x:4001:4001::$work/home/alice:/bin/sh" >>"$work/passwd"
printf 'alice:x:4001:\n' >>"$work/group"
echo "alice:!:19000:0:99999:7:::" >>"$work/shadow"
chown 4001:4001 "$work/home/alice"
for f in passwd group shadow; do mount --bind "$work/$f" "/etc/$f" || { echo "skipped: no bind mount"; exit 77; }; done

za="$work/ZakAccess"
zb="$work/ZakAccessB"
"$peer" 0 >"$work/access.out" <<EOF
access $za * root alice - -
access $za * admin root - -
access $zb * alice alice - -
EOF
[ "$(grep -c 'access 0' "$work/access.out")" -eq 3 ] && ok "access entries made" || { fail "access entries"; cat "$work/access.out"; }

# --- Programs -------------------------------------------------------------------
objs="$work/objs"
local="$work/local"
mkdir -p "$objs" "$local"
chmod 755 "$objs" "$local"

# SUB moves "SUBX" into its first USING item and returns 9.
asm "$objs/SUB.zak" <<'EOF'
        .program SUB
        .using 0
        .data
RC:     .value x"0000"
NINE:   .value x"0009"
VAL:    .value "SUBX"
        .code
        MovD 2, 1
        Mov2NX NINE, RC
        Ext 4
        .std linkage(0), 0, 4, 10
        .std 0, VAL, 4, 10
        .end
EOF
# REMSTOP calls a program that exists nowhere: its runtime stops with a message.
asm "$objs/REMSTOP.zak" <<'EOF'
        .program REMSTOP
        .data
RC:     .value x"0000"
NAME:   .value "NOSUCHX"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=7, at=NAME
        .code
        Call D-NAME
        Ext 4
EOF
# LOCALONLY exists only on the client's side and returns 6.
asm "$local/LOCALONLY.zak" <<'EOF'
        .program LOCALONLY
        .data
RC:     .value x"0000"
SIX:    .value x"0006"
        .code
        Mov2NX SIX, RC
        Ext 4
EOF
# SLEEPY waits a second, then moves "DONE" into its USING item.
asm "$objs/SLEEPY.zak" <<'EOF'
        .program SLEEPY
        .using 0
        .data
RC:     .value x"0000"
VAL:    .value "DONE"
SECS:   .value "1"
SNAME:  .value "C$SLEEP"
        .desc
        .word 0
D-SECS: .descriptor type=10, size=1, at=SECS
D-SN:   .descriptor type=10, size=7, at=SNAME
        .code
        Param D-SECS, 0
        Call D-SN
        Mov4I 2, 1
        Ext 4
        .indirect linkage(0), 0
        .indirect 0, VAL
EOF
chmod 644 "$objs"/*.zak "$local"/*.zak

# caller FILE NAME BODY: a program whose data holds X ("xxxx"), N (42,
# binary) and NAME; D-X, D-N and D-NAME are their descriptors.
caller() {
  asm "$1" <<EOF
        .program CALLER
        .data
RC:     .value x"0000"
NAME:   .value "$2"
X:      .value "xxxx"
N:      .value x"2a000000"
CNAME:  .value "C\$SLEEP"
SECS:   .value "3"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=${#2}, at=NAME
D-X:    .descriptor type=10, size=4, at=X
D-N:    .descriptor type=31, size=4, at=N, digits=9
D-CN:   .descriptor type=10, size=7, at=CNAME
D-SECS: .descriptor type=10, size=1, at=SECS
        .code
$3
        Stop 0
EOF
}
callsub='        Param D-X, 0
        Param D-N, 2
        Call D-NAME
        Ext 120, 0xC0, D-X >> 8, D-X & 255
        Ext 120, 0xC0, D-N >> 8, D-N & 255'
caller "$local/TWICE.zak" SUB "$callsub
        Param D-SECS, 0
        Call D-CN
$callsub"
caller "$local/STOPPER.zak" REMSTOP "        Call D-NAME"
caller "$local/FALLBACK.zak" LOCALONLY "        Call D-NAME"
caller "$local/CANCELS.zak" SUB "$callsub
        Cancel D-NAME
$callsub"
caller "$local/ONCE.zak" SUB "$callsub"

# ASYNC: C$ASYNCRUN of SLEEPY, a poll at once, a poll after 3 seconds; the
# flag and X are shown after each poll.
asm "$local/ASYNC.zak" <<'EOF'
        .program ASYNC
        .data
RC:     .value x"0000"
RUN:    .value "C$ASYNCRUN"
POLL:   .value "C$ASYNCPOLL"
SLEEP:  .value "C$SLEEP"
H:      .value "        "
PGM:    .value "SLEEPY          "
F:      .value x"00000007"
X:      .value "xxxx"
SECS:   .value "3"
        .desc
        .word 0
D-RUN:  .descriptor type=10, size=10, at=RUN
D-POLL: .descriptor type=10, size=11, at=POLL
D-SL:   .descriptor type=10, size=7, at=SLEEP
D-H:    .descriptor type=10, size=8, at=H
D-PGM:  .descriptor type=10, size=16, at=PGM
D-F:    .descriptor type=30, size=4, at=F, digits=9
D-X:    .descriptor type=10, size=4, at=X
D-SECS: .descriptor type=10, size=1, at=SECS
        .code
        Param D-H, 0
        Param D-PGM, 0
        Param D-X, 0
        Call D-RUN
        Param D-H, 0
        Param D-F, 0
        Param D-X, 0
        Call D-POLL
        Ext 120, 0xC0, D-F >> 8, D-F & 255
        Ext 120, 0xC0, D-X >> 8, D-X & 255
        Param D-SECS, 0
        Call D-SL
        Param D-H, 0
        Param D-F, 0
        Param D-X, 0
        Call D-POLL
        Ext 120, 0xC0, D-F >> 8, D-F & 255
        Ext 120, 0xC0, D-X >> 8, D-X & 255
        Stop 0
EOF
# FORGED: a poll whose handle item holds a made-up id.
asm "$local/FORGED.zak" <<'EOF'
        .program FORGED
        .data
RC:     .value x"0000"
POLL:   .value "C$ASYNCPOLL"
H:      .value x"4142434445464748"
F:      .value x"00000007"
X:      .value "xxxx"
        .desc
        .word 0
D-POLL: .descriptor type=10, size=11, at=POLL
D-H:    .descriptor type=10, size=8, at=H
D-F:    .descriptor type=30, size=4, at=F, digits=9
D-X:    .descriptor type=10, size=4, at=X
        .code
        Param D-H, 0
        Param D-F, 0
        Param D-X, 0
        Call D-POLL
        Ext 120, 0xC0, D-F >> 8, D-F & 255
        Ext 120, 0xC0, D-X >> 8, D-X & 255
        Stop 0
EOF

# --- The servers ------------------------------------------------------------------
cat >"$work/cfg" <<EOF
ACCESS_FILE $za
SERVER_RUNTIME $cobexec
EOF
cat >"$work/cfgb" <<EOF
ACCESS_FILE $zb
SERVER_RUNTIME $cobexec
EOF
start() { # NAME CFG PORT
  A_RCLCFG="$2" "$zakrcl" -start -f -e "$work/$1.err" -t3 -n "$3" >"$work/$1.out" 2>&1 &
  eval "pid_$1=$!"
  started="$started $!"
  i=0
  while [ $i -lt 50 ] && ! grep -q "Started at" "$work/$1.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
}
port=$("$peer" --free-port)
start main "$work/cfg" "$port"
has "server started" "Started at" "$work/main.err"
portb=$("$peer" --free-port)
start refusing "$work/cfgb" "$portb"
noport=$("$peer" --free-port)

# client PORT [VAR=VALUE...] PROGRAM: a client run from $local; output in
# $work/cob.out, errors in $work/cob.err, the exit status in $rc.
client() {
  p=$1; shift
  (cd "$local" && env ZAKRCL_PORT="$p" CODE_PREFIX="*127.0.0.1:$objs $local" "$@" >"$work/cob.out" 2>"$work/cob.err" </dev/null)
  rc=$?
  return $rc
}
starts() { grep -c "Child runtime is started:" "$work/main.err"; }

# --- CALL, results, reuse ---------------------------------------------------------
before=$(starts)
client "$port" "$cobexec" -b TWICE &
cpid=$!
# While TWICE sleeps between its calls: one runtime, alice's.
sleep 1.5
printf 'method 0\nopen r\nrawlogin r admin\nreq r 206\nreply r\nreq r 201\nreplytext r\n' | "$peer" "$port" >"$work/status.out" 2>&1
pid=$(sed -n 's/^[^ ].* \([0-9][0-9]*\)  [0-9][0-9][0-9][0-9]\/.*/\1/p' "$work/status.out" | head -1)
cp "/proc/${pid:-0}/status" "$work/child.status" 2>/dev/null || : >"$work/child.status"
wait "$cpid"; rc=$?
same "TWICE ends with SUB's return code" 9 "$rc"
same "X came back as SUB set it, N unchanged (twice)" "SUBX 42 SUBX 42" "$(tr '\n' ' ' <"$work/cob.out" | sed 's/ *$//')"
same "one runtime for both calls" 1 "$(($(starts) - before))"
same "the status count: one child" "ok 0 0 0001" "$(sed -n 4p "$work/status.out")"
same "the runtime runs as alice (uid 4001)" 4001 "$(awk '/^Uid:/ { print $2 }' "$work/child.status" 2>/dev/null)"
has "the server started cobexec --zakconnect-server" "--zakconnect-server" "$work/status.out"

# --- The remote runtime stops; the local fallback; refusals --------------------------
client "$port" "$cobexec" -b STOPPER
same "a remote stop ends the caller" 0 "$([ "$rc" -ne 0 ] && echo 0 || echo "$rc")"
has "with the remote runtime's message" "NOSUCHX: Program missing or inaccessible" "$work/cob.err"
client "$port" "$cobexec" -b FALLBACK
same "a program missing remotely is found locally" 6 "$rc"
client "$port" "$cobexec" -b -l FALLBACK
has "the remote try is traced" "Try loading '*127.0.0.1:$objs/LOCALONLY'..." "$work/cob.err"
has "the remote miss is traced" "*127.0.0.1:$objs/LOCALONLY: No such file or directory" "$work/cob.err"
client "$noport" "$cobexec" -b ONCE
same "no server: the CALL fails" 255 "$rc"
has "no server: connection refused" "SUB: Connection refused - perhaps ZakConnect is not running." "$work/cob.err"
client "$portb" "$cobexec" -b ONCE
same "login refused: the CALL fails" 255 "$rc"
has "login refused: access denied" "SUB: Access denied" "$work/cob.err"
client "$port" ZAKCONNECT=0 "$cobexec" -b ONCE
same "ZAKCONNECT off: nothing remote, SUB missing" 255 "$rc"

# --- CANCEL ------------------------------------------------------------------------
before=$(starts)
client "$port" "$cobexec" -b CANCELS
same "CANCEL, then CALL again: same results" "SUBX 42 SUBX 42" "$(tr '\n' ' ' <"$work/cob.out" | sed 's/ *$//')"
same "CANCEL keeps the runtime" 1 "$(($(starts) - before))"
before=$(starts)
client "$port" ZAKCONNECT_CLOSE_AFTER_CANCEL=1 "$cobexec" -b CANCELS
same "ZAKCONNECT_CLOSE_AFTER_CANCEL: the next CALL starts a new runtime" 2 "$(($(starts) - before))"
same "the results after the new start" "SUBX 42 SUBX 42" "$(tr '\n' ' ' <"$work/cob.out" | sed 's/ *$//')"

# --- C$ASYNCRUN and C$ASYNCPOLL ---------------------------------------------------
client "$port" "$cobexec" -b ASYNC
same "poll while running: 0; then 1 with the results" "0 xxxx 1 DONE" "$(tr '\n' ' ' <"$work/cob.out" | sed 's/ *$//')"
client "$port" "$cobexec" -b FORGED
same "a made-up handle: flag and results untouched" "7 xxxx" "$(tr '\n' ' ' <"$work/cob.out" | sed 's/ *$//')"
same "a made-up handle: return code -1" 255 "$rc"

kill -TERM "$pid_main" "$pid_refusing" 2>/dev/null
wait "$pid_main" "$pid_refusing" 2>/dev/null
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
