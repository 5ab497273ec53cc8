#!/bin/sh
# zakrcl -start on loopback ports chosen at run time: the start in the
# foreground and as a daemon, its refusals and statuses, logins through
# libremclnt and raw requests, malformed and truncated frames (the server
# living on), the login rules of every request, shutdown and SIGTERM.
# Test users live in a private mount namespace (bind-mounted account
# files). Needs root; exit 77 otherwise.
# usage: zakrcl_start_e2e.sh ZAKRCL RCL_PEER
zakrcl=$1
peer=$2
e2e_tools="openssl"
. "$(dirname "$0")/server_e2e_lib.sh"
unset A_MESSAGE ACCESS_FILE DEFAULT_USER SECURITY_METHOD PASSWORD_ATTEMPTS FILE_TRACE || true
chmod 700 "$work"

# Test users: alice and bob (bob with a system password), in account files
# seen only inside this namespace.
echo "alice:x:4001:4001::/tmp:/bin/sh" >>"$priv/passwd"
echo "bob:x:4002:4002::/tmp:/bin/sh" >>"$priv/passwd"
printf 'alice:x:4001:\nbob:x:4002:\n' >>"$priv/group"
echo "alice:!:19000:0:99999:7:::" >>"$priv/shadow"
echo "bob:$(openssl passwd -6 bobpw):19000:0:99999:7:::" >>"$priv/shadow"
mount_accounts

# The access file: entries by client user on every machine.
za="$work/ZakAccess"
"$peer" 0 >"$work/access.out" <<EOF
access $za * - % - -
access $za * pwuser alice secret -
access $za * locked alice * -
access $za * sysbob bob bobpw -
access $za * admin root - -
access $za * ghostuser ghost - -
EOF
[ "$(grep -c 'access 0' "$work/access.out")" -eq 6 ] && ok "access entries made" || { fail "access entries"; cat "$work/access.out"; }
echo "ACCESS_FILE $za" >"$work/cfg"
chmod 644 "$work/cfg"
export A_RCLCFG="$work/cfg"

# start NAME PORT [VAR=VALUE...]: a foreground server, traced, its error
# file NAME.err; waits for "Started at".
start() {
  name=$1; port=$2; shift 2
  env "$@" "$zakrcl" -start -f -e "$work/$name.err" -t3 -n "$port" >"$work/$name.out" 2>&1 &
  pid=$!
  started="$started $pid"
  eval "pid_$name=$pid"
  i=0
  while [ $i -lt 50 ] && ! grep -q "Started at" "$work/$name.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
}
# stopped NAME SECONDS: waits for the server to end; its status in $status.
stopped() {
  eval "p=\$pid_$1"
  i=0
  while [ $i -lt $(($2 * 10)) ] && running "$p"; do sleep 0.1; i=$((i + 1)); done
  if running "$p"; then status=timeout; return 1; fi
  wait "$p"; status=$?
  started=$(echo "$started" | sed "s/ $p\b//")
  return 0
}
talk() { "$peer" "$1" >"$work/talk.out" 2>&1; }
alive() { # NAME PORT: the server answers a ping on a new connection
  printf 'open p\nreq p 7 0000000141\nreply p\n' | "$peer" "$2" >"$work/alive.out" 2>&1
  if grep -q "^ok 0 0 ........41$" "$work/alive.out"; then ok "$1: the server lives on"; else fail "$1: no ping answer"; cat "$work/alive.out"; fi
}

port=$("$peer" --free-port)
echo "an earlier line" >"$work/main.err"
start main "$port"
has "start: Started at" "Started at" "$work/main.err"
has "start: Tracing enabled" "Tracing enabled:" "$work/main.err"
has "start: message calls traced" "  message calls" "$work/main.err"
has "start: file I/O traced" "  file I/O calls" "$work/main.err"

# A second start on the port: the running server answers the magic.
"$zakrcl" -start -f -n "$port" >"$work/second.out" 2>&1; rc=$?
same "second start: exit 9" 9 "$rc"
has "second start: already running" "ZakConnect is already running on: $(hostname)" "$work/second.out"

# --- Logins through libremclnt -------------------------------------------
echo "login - " | setpriv --reuid=4001 --regid=4001 --clear-groups "$peer" "$port" >"$work/l1.out" 2>&1
has "libremclnt: alice through '%' without password" "login ok" "$work/l1.out"
echo "login pwuser secret" | "$peer" "$port" >"$work/l2.out" 2>&1
has "libremclnt: the entry's password" "login ok" "$work/l2.out"
echo "login pwuser w1 w2 w3" | "$peer" "$port" >"$work/l3.out" 2>&1
has "libremclnt: three wrong passwords" "login failed 19 102" "$work/l3.out"

# --- Raw logins -----------------------------------------------------------
printf 'method 0\nopen a\nrawlogin a pwuser w1 w2 w3\nclosed a\n' | "$peer" "$port" >"$work/r1.out"
same "three wrong passwords: 1, 1, (19, 102), closed" \
  "$(printf 'open ok\nmagic ok 0 0 19380803000300\nconnect ok 0 0 01\npassword ok 0 0 01\npassword ok 0 0 01\npassword ferrno 19 102\nclosed')" \
  "$(cat "$work/r1.out")"
printf 'method 0\nopen a\nrawlogin a pwuser w1 w2\nrawlogin a pwuser w3\nclosed a\n' | "$peer" "$port" >"$work/r2.out"
has "a new request 2 keeps the count: (19, 102)" "password ferrno 19 102" "$work/r2.out"
same "a new request 2 keeps the count: closed" closed "$(tail -1 "$work/r2.out")"
printf 'method 0\nopen a\nrawlogin a pwuser secret\nreq a 7 00000000\nreply a\n' | "$peer" "$port" >"$work/r3.out"
has "the right password logs in" "password ok 0 0 00" "$work/r3.out"

# Table: client user, expected reply of request 2.
while read -r user expected what; do
  printf 'method 0\nopen a\nrawlogin a %s\n' "$user" | "$peer" "$port" >"$work/t.out"
  same "request 2: $(echo "$what" | tr _ ' ')" "connect $(echo "$expected" | tr _ ' ')" "$(grep '^connect' "$work/t.out")"
done <<'EOF'
alice ok_0_0_00 '%'_maps_alice_to_alice
root ferrno_19_103 '%'_and_root_without_DEFAULT_USER
locked ferrno_19_103 a_"*"_password_locks_the_entry
ghostuser ferrno_19_103 an_unknown_local_user_without_DEFAULT_USER
nosuchentry ferrno_19_103 no_access_entry
EOF
has "trace: alice mapped to alice" "Mapping user: alice to local user: alice" "$work/main.err"
has "trace: password locked" "password locked" "$work/main.err"
has "trace: DEFAULT-USER not defined" "DEFAULT-USER is not defined" "$work/main.err"
lacks "no password in the trace" "secret" "$work/main.err"

# --- Requests: magic, versions, framing ------------------------------------
cat >"$work/req.in" <<'EOF'
open a
req a 1 19900716
reply a
req a 1 12345678
reply a
req a 5 00010000
reply a
req a 5 00020005
reply a
req a 6
reply a
send a 07 0000
sleep 200
send a 0004 00000000
reply a
req a 0
req a 7 0000000042
reply a
EOF
talk "$port" <"$work/req.in"
same "magic, versions, header in two pieces, code 0" \
  "$(printf 'open ok\nok 0 0 19380803000300\nferrno 19 106\nferrno 19 101\nok 0 0 -\nok 0 0 0002000100000051')" \
  "$(head -6 "$work/talk.out")"
[ "$(sed -n 7p "$work/talk.out" | cut -c1-7)" = "ok 0 0 " ] && ok "a header in two pieces is served once" || fail "split header: $(sed -n 7p "$work/talk.out")"
sed -n 8p "$work/talk.out" | grep -q "42$" && ok "code 0 gets no reply" || fail "code 0: $(sed -n 8p "$work/talk.out")"

# A legacy client: 3-byte headers from its magic request on.
printf 'open a\nsend a 01 0009 19900716 0000 00 0000\nreply a\nsend a 07 0004 00000000\nreply a\n' | "$peer" "$port" >"$work/legacy.out"
same "legacy 3-byte magic request" "ok 0 0 19380803000300" "$(sed -n 2p "$work/legacy.out")"
sed -n 3p "$work/legacy.out" | grep -q "^ok 0 0 " && ok "legacy: next request with a 3-byte header" || fail "legacy: $(sed -n 3p "$work/legacy.out")"

# A logged-in connection: 209 gets 109, 9 gets 109.
printf 'method 0\nopen a\nrawlogin a alice\nreq a 209\nreply a\nreq a 9\nreply a\n' | "$peer" "$port" >"$work/unk.out"
same "209 after a login: 109" "errno 109" "$(sed -n 4p "$work/unk.out")"
has "trace: unknown opcode" "Unknown opcode: 209" "$work/main.err"

# Malformed frames, each on its own connection, then a ping elsewhere.
rss_before=$(awk '/VmRSS/ { print $2 }' "/proc/$pid_main/status")
while read -r frame what; do
  printf 'open a\nsend a %s\nclosed a\n' "$frame" | "$peer" "$port" >"$work/m.out"
  expected=closed
  case $what in truncated*) expected=open ;; esac
  same "malformed: $what" "$expected" "$(tail -1 "$work/m.out")"
  alive "malformed: $what" "$port"
done <<'EOF'
07ffffffff negative_length_closes
0740000000 1_GiB_before_login_closes_at_once
0700001001 above_4_KiB_before_login_closes
0700 truncated_header_waits
07000000100102 truncated_payload_waits
EOF
rss_after=$(awk '/VmRSS/ { print $2 }' "/proc/$pid_main/status")
[ $((rss_after - rss_before)) -lt 65536 ] && ok "the 1 GiB length did not grow the server" || fail "server grew from $rss_before to $rss_after kB"
printf 'open a\nreq a 2 00000001616c696365\nreply a\n' | "$peer" "$port" >"$work/nonul.out"
same "login texts without NUL: (19, 103)" "ferrno 19 103" "$(tail -1 "$work/nonul.out")"

# --- Security: nothing served before a login -----------------------------
for code in 101 201 204 205 206 207 162; do
  printf 'open a\nreq a %s 00000000\nclosed a\n' "$code" | "$peer" "$port" >"$work/s.out"
  same "before a login $code closes" closed "$(tail -1 "$work/s.out")"
done
alive "after the requests before a login" "$port"
printf 'open a\nreq a 161\nreply a\nreq a 101 00\nclosed a\n' | "$peer" "$port" >"$work/pair.out"
same "161 from loopback: 113, then 101 closes" "$(printf 'open ok\nerrno 113\nclosed')" "$(cat "$work/pair.out")"
printf 'method 0\nopen a\nrawlogin a alice\nreq a 204\nreply a\nreq a 7 00000000\nreply a\n' | "$peer" "$port" >"$work/s204.out"
same "204 from a login mapped to alice: 13" "errno 13" "$(sed -n 4p "$work/s204.out")"
sed -n 5p "$work/s204.out" | grep -q "^ok 0 0 " && ok "204 refused: the connection stays open" || fail "after 13: $(sed -n 5p "$work/s204.out")"
alive "after 204 from alice" "$port"
printf 'method 0\nopen a\nrawlogin a admin\nreq a 204\nreply a\n' | "$peer" "$port" >"$work/shut.out"
same "204 from a login mapped to root: empty reply" "ok 0 0 -" "$(tail -1 "$work/shut.out")"
if stopped main 4; then
  ok "shutdown: the server ended"; same "shutdown: exit 0" 0 "$status"
  # What the server said on its way out, for a failure seen only under load.
  [ "$status" = 0 ] || cat "$work/main.out" "$work/main.err"
else fail "shutdown: still running"; fi
has "shutdown traced" "SHUTDOWN request" "$work/main.err"

# --- A second server: DEFAULT_USER and system logons -----------------------
port2=$("$peer" --free-port)
start two "$port2" DEFAULT_USER=alice SECURITY_METHOD=LOGON
printf 'method 0\nopen a\nrawlogin a root\nopen b\nrawlogin b ghostuser\nmethod 2\nopen c\nrawlogin c sysbob\nopen d\nrawlogin d alice -\n' |
  "$peer" "$port2" >"$work/two.out"
same "'%' maps root to DEFAULT_USER" "connect ok 0 0 00" "$(sed -n 3p "$work/two.out")"
same "an unknown local user falls back to DEFAULT_USER" "connect ok 0 0 00" "$(sed -n 6p "$work/two.out")"
same "method 2: system logon with the entry's password" "$(printf 'magic ok 0 0 19380803000302\nconnect ok 0 0 00')" "$(sed -n 8,9p "$work/two.out")"
same "method 2, empty entry password: asks, an empty one is wrong" "$(printf 'connect ok 0 0 01\npassword ok 0 0 01')" "$(sed -n 12,13p "$work/two.out")"
has "trace: root to DEFAULT-USER" "Mapping user: root to DEFAULT-USER: alice" "$work/two.err"
echo "login sysbob bobpw" | "$peer" "$port2" >"$work/l4.out" 2>&1
has "libremclnt: method 2 by system logon" "login ok" "$work/l4.out"
kill -TERM "$pid_two"
if stopped two 4; then same "SIGTERM: exit 2" 2 "$status"; else fail "SIGTERM: still running"; fi
has "SIGTERM: the shutdown line" "signal 15 caught - Shutting down" "$work/two.err"

# --- Daemon start ----------------------------------------------------------
port3=$("$peer" --free-port)
"$zakrcl" -start -e "$work/daemon.err" -n "$port3" >"$work/daemon.out" 2>&1; rc=$?
same "daemon: exit 0" 0 "$rc"
has "daemon: started" "ZakConnect started" "$work/daemon.out"
dpid=""
for d in /proc/[0-9]*; do
  if cat "$d/cmdline" 2>/dev/null | tr '\0' ' ' | grep -qF -- "$work/daemon.err"; then dpid=${d#/proc/}; fi
done
if [ -n "$dpid" ]; then
  started="$started $dpid"
  same "daemon: umask 0022" "0022" "$(awk '/^Umask/ { print $2 }' "/proc/$dpid/status")"
  for fd in 0 1 2; do same "daemon: descriptor $fd on /dev/null" /dev/null "$(readlink "/proc/$dpid/fd/$fd")"; done
  "$zakrcl" -start -e "$work/daemon2.err" -n "$port3" >"$work/daemon2.out" 2>&1; rc=$?
  same "daemon twice: exit 9" 9 "$rc"
  has "daemon twice: the parent's line" "ZakConnect failed to start: Unable to connect to server" "$work/daemon2.out"
  kill -TERM "$dpid"
  i=0; while [ $i -lt 40 ] && [ -d "/proc/$dpid" ]; do sleep 0.1; i=$((i + 1)); done
  [ -d "/proc/$dpid" ] && fail "daemon: still running after SIGTERM" || ok "daemon: ended on SIGTERM"
  started=$(echo "$started" | sed "s/ $dpid\b//")
  has "daemon: the shutdown line" "signal 15 caught - Shutting down" "$work/daemon.err"
else
  fail "daemon: no server process found"
fi

# --- Refused starts ------------------------------------------------------------
cp "$za" "$work/ZA2"; cp "$za.i0" "$work/ZA2.i0" 2>/dev/null; chmod 660 "$work/ZA2"
ACCESS_FILE="$work/ZA2" "$zakrcl" -start -e "$work/bad.err" -n "$port3" >"$work/bad.out" 2>&1; rc=$?
same "group-writable access file: exit 6" 6 "$rc"
has "group-writable access file: the parent's line" "ZakConnect failed to start: Unable to open ZakAccess file" "$work/bad.out"
chmod 664 "$work/cfg"
"$zakrcl" -start -f -e "$work/cfg.err" -n "$port3" >/dev/null 2>&1; rc=$?
same "group-writable configuration file: exit 5" 5 "$rc"
chmod 644 "$work/cfg"
port4=$("$peer" --free-port)
A_RCLCFG="$work/none.cfg" ACCESS_FILE="$za" env "$zakrcl" -start -f -e "$work/four.err" -t2 -n "$port4" >/dev/null 2>&1 &
pid_four=$!; started="$started $pid_four"
i=0; while [ $i -lt 50 ] && ! grep -q "Started at" "$work/four.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
has "a missing configuration file starts" "Started at" "$work/four.err"
kill -INT "$pid_four"; stopped four 4 && same "SIGINT: exit 2" 2 "$status" || fail "SIGINT: still running"

# A fault signal: one fixed line written by the handler, exit 2 at once.
port6=$("$peer" --free-port)
start fault "$port6"
kill -SEGV "$pid_fault"
if stopped fault 2; then same "SIGSEGV: exit 2" 2 "$status"; else fail "SIGSEGV: still running"; fi
has "SIGSEGV: the fixed line" "Fatal signal 11 caught - Shutting down" "$work/fault.err"

# "+e" appends to the error file, "-e" truncates it.
echo "an earlier line" >"$work/plus.err"
port5=$("$peer" --free-port)
"$zakrcl" -start -f +e "$work/plus.err" -t1 -n "$port5" >/dev/null 2>&1 &
pid_plus=$!; started="$started $pid_plus"
i=0; while [ $i -lt 50 ] && ! grep -q "Started at" "$work/plus.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
has "+e: the earlier line stays" "an earlier line" "$work/plus.err"
has "+e: the server writes on" "Started at" "$work/plus.err"
kill -TERM "$pid_plus"; stopped plus 4 || fail "+e: still running"
lacks "-e: the earlier file was truncated" "an earlier line" "$work/main.err"

# --- Command line ------------------------------------------------------------
"$zakrcl" -x >/dev/null 2>&1; same "zakrcl -x: 255" 255 $?
"$zakrcl" >/dev/null 2>&1; same "zakrcl alone: 1" 1 $?
"$zakrcl" -start -q >/dev/null 2>"$work/q.err"; same "unknown start letter: 1" 1 $?
has "unknown start letter: usage" "usage: zakrcl" "$work/q.err"
lacks "usage: no service lines" "-install" "$work/q.err"
"$zakrcl" -vv >/dev/null 2>"$work/vv.err"; same "-vv: 0" 0 $?
has "-vv: build" "Build:33001" "$work/vv.err"
has "-vv: FD_SETSIZE" ", FD_SETSIZE: 1024" "$work/vv.err"
"$zakrcl" -vvv >/dev/null 2>"$work/vvv.err"; same "-vvv: 0" 0 $?
has "-vvv: the port configuration" "UNIX port configuration:" "$work/vvv.err"
has "-vvv: its lines" "OS=Linux" "$work/vvv.err"
lacks "-vv: no port configuration" "OS=Linux" "$work/vv.err"
"$zakrcl" -version >/dev/null 2>"$work/v.err"
has "-version: banner" "ZAKCOBOL-NX ZakConnect version" "$work/v.err"
lacks "-version: level 0 has no configuration line" "FD_SETSIZE" "$work/v.err"
setpriv --reuid=65534 --regid=65534 --clear-groups "$zakrcl" -start -f -n "$port3" >/dev/null 2>"$work/np.err"
same "not root: exit 1" 1 $?
has "not root: the message" "You must be 'root' to use this option" "$work/np.err"

e2e_finish
