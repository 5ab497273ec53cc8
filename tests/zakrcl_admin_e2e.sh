#!/bin/sh
# zakrcl -config, -info and -kill against servers started with -start on
# loopback ports chosen at run time: the configuration console over a pipe,
# the status report, the stop of one child runtime and the shutdown, each
# after a login of the effective user; refused logins, a password from the
# environment, a peer of another server kind, a closed port and the
# command-line rules. Test users live in a private mount namespace. Needs
# root; exit 77 otherwise.
# usage: zakrcl_admin_e2e.sh ZAKRCL RCL_PEER FAKE_RUNTIME
zakrcl=$1
peer=$2
fake=$3
e2e_tools="python3"
. "$(dirname "$0")/server_e2e_lib.sh"
unset A_MESSAGE ACCESS_FILE DEFAULT_USER SECURITY_METHOD PASSWORD_ATTEMPTS FILE_TRACE USE_UNIX_SHELL \
  SERVER_RUNTIME SERVER_RUNTIME_WORK_DIR SERVER_ALIAS_FILE FORCE_KILL_TIME ZAKRCL_PORT || true
umask 022
e2e_extra_cleanup() {
  for f in "$work"/runs/*; do [ -f "$f" ] && kill -KILL "$(basename "$f")" 2>/dev/null; done
}

# A test user: alice.
mkdir -p "$work/runs"
chmod 1777 "$work/runs"
echo "alice:x:4001:4001::/tmp:/bin/sh" >>"$priv/passwd"
echo "alice:x:4001:" >>"$priv/group"
echo "alice:!:19000:0:99999:7:::" >>"$priv/shadow"
mount_accounts
as_alice() { setpriv --reuid 4001 --regid 4001 --clear-groups "$@"; }

# Access files: the administrator's entry (any machine, user root, local
# user root) and alice; only a "%" entry (any machine and user, local user of the same name); the administrator with a password.
"$peer" 0 >"$work/access.out" <<EOF
access $work/admin.acc * root root - -
access $work/admin.acc * alice alice - -
access $work/plain.acc * - % - -
access $work/secret.acc * root root s3cret -
EOF
[ "$(grep -c 'access 0' "$work/access.out")" -eq 4 ] && ok "access entries made" || { fail "access entries"; cat "$work/access.out"; }
chmod 644 "$work"/*.acc

# start NAME ACCESS_FILE [CONFIG LINE]: a foreground server on a free port,
# traced at level 2 (message calls), its error file NAME.err; its port in
# port_NAME.
start() {
  name=$1
  p=$("$peer" --free-port)
  printf 'ACCESS_FILE %s\nSERVER_RUNTIME %s\nFORCE_KILL_TIME 1\nAGS_EXCHANGE_KEY 0123456789abcdef0123456789abcdef\n%s\n' \
    "$2" "$fake" "${3:-}" >"$work/$name.cfg"
  A_RCLCFG="$work/$name.cfg" FAKE_RUNTIME_DIR="$work/runs" \
    "$zakrcl" -start -f -e "$work/$name.err" -t2 -n "$p" >"$work/$name.out" 2>&1 &
  pid=$!
  started="$started $pid"
  eval "pid_$name=$pid port_$name=$p"
  i=0
  while [ $i -lt 50 ] && ! grep -q "Started at" "$work/$name.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
}
# rcl OUT ARGS...: zakrcl with stdin from $work/in, status in $rc.
rcl() {
  out=$1; shift
  "$zakrcl" "$@" <"$work/in" >"$work/$out.out" 2>&1
  rc=$?
}
: >"$work/in"

start main "$work/admin.acc"
has "server started" "Started at" "$work/main.err"
port=$port_main

# --- -config: the console over a pipe ---------------------------------------
cat >"$work/in" <<EOF
GET default_user
set file-trace 3
   
LIST >> $work/list.txt
set my-text 100%d%s%n
get my_text
get ags-exchange-key
! echo shell ran >$work/shell.txt
frob
quit
EOF
echo "old line" >"$work/list.txt"
rcl config -config 127.0.0.1 -n "$port"
same "-config ... quit: status 0" 0 "$rc"
has "GET of an unset text: default value" "DEFAULT_USER: default value" "$work/config.out"
has "the prompt" "rclcfg> " "$work/config.out"
has "SET then GET of a text with %: unchanged" "MY_TEXT: 100%d%s%n" "$work/config.out"
has "a secret value is masked in GET" "AGS_EXCHANGE_KEY: ********" "$work/config.out"
has "an unknown word: the help" "Valid commands are:" "$work/config.out"
has "the help names ! cmd" "! cmd" "$work/config.out"
has "LIST >> appends: the old line stays" "old line" "$work/list.txt"
has "LIST >> appends the listing" "ACCESS_FILE: $work/admin.acc" "$work/list.txt"
sport=$port; [ "$sport" -gt 32767 ] && sport=$((sport - 65536))  # a short
has "LIST: a short (set by -n)" "ZAKRCL_PORT: $sport" "$work/list.txt"
has "LIST: a boolean" "USE_UNIX_SHELL: FALSE" "$work/list.txt"
has "LIST: an 8-bit number" "PASSWORD_ATTEMPTS: 3" "$work/list.txt"
has "LIST: a secret is masked" "AGS_EXCHANGE_KEY: ********" "$work/list.txt"
lacks "LIST: the secret's text does not leave the server" "0123456789abcdef" "$work/list.txt"
lacks "LIST went to the file, not the console" "ZAKRCL_PORT:" "$work/config.out"
has "! runs a local command" "shell ran" "$work/shell.txt"
has "trace bit 2: the GET" "CONFIG request - GET DEFAULT_USER" "$work/main.err"
has "trace: the SET" "CONFIG request - SET FILE_TRACE to 3" "$work/main.err"
lacks "trace: the secret is not shown" "0123456789abcdef" "$work/main.err"
# The sub-commands the console does not send, and the notices of SET.
printf 'set zakserver-port 1\nset server_ip x\nset server-name y\nset access-file %s/none.acc\nget default-user\nset access_file %s/admin.acc\nquit\n' "$work" "$work" >"$work/in"
rcl notices -config 127.0.0.1 -n "$port"
for n in ZAKSERVER_PORT SERVER_IP SERVER_NAME; do
  has "SET $n: no effect" "Setting the $n has no effect" "$work/notices.out"
done
has "SET ACCESS_FILE to a missing file" "Unable to open the new ACCESS_FILE" "$work/notices.out"
has "SET ACCESS_FILE back" "New ACCESS_FILE is now being used." "$work/notices.out"
has "the console goes on after the failed open" "DEFAULT_USER: default value" "$work/notices.out"
# Unknown sub-command and a truncated GET, straight on the wire.
printf 'method 0\nopen a\nrawlogin a root\nreq a 205 0009\nreplytext a\nreq a 205 0002\nreply a\nreq a 7 00000000\nreply a\n' |
  "$peer" "$port" >"$work/raw205.out" 2>&1
has "sub-command 9: Unknown command" "Unknown command" "$work/raw205.out"
has "trace: the unknown sub-command" "CONFIG request - unknown command: 9" "$work/main.err"
lacks "trace level 2: no file-call trace yet" "failed:" "$work/main.err"
same "205 as alice (not root): 13" "errno 13" "$(printf 'method 0\nopen a\nrawlogin a alice\nreq a 205 0001\nreply a\n' | "$peer" "$port" 2>&1 | grep '^errno')"
# FILE_TRACE 3 was set at once: the refusal shows the file-call trace.
has "set file-trace 3: file calls traced at once" "failed:" "$work/main.err"

# Default host: this machine's own name, when it resolves.
if getent hosts "$(hostname)" >/dev/null 2>&1; then
  printf 'GET default_user\nquit\n' >"$work/in"
  rcl dflt -config -n "$port"
  same "-config -n PORT: this machine by default" 0 "$rc"
  has "-config -n PORT: the console" "DEFAULT_USER: default value" "$work/dflt.out"
fi
# End of input ends the console with status 0.
: >"$work/in"
rcl eof -config 127.0.0.1 -n "$port"
same "-config at end of input: 0" 0 "$rc"

# --- -info -------------------------------------------------------------------
: >"$work/in"
as_alice "$zakrcl" -info 127.0.0.1 -n "$port" >"$work/info.out" 2>&1 </dev/null
same "-info as a test user: 0" 0 "$?"
has "-info: no children" "No child runtimes are currently executing" "$work/info.out"
has "-info: the port" "Server Port:" "$work/info.out"
as_alice "$zakrcl" -info 127.0.0.1 -n "$port" -f , >"$work/info2.out" 2>&1 </dev/null
same "-info -f ,: 0" 0 "$?"
lacks "-info -f ,: not the readable form" "Server Port:" "$work/info2.out"
has "-info -f ,: the separator form" ",,,1.0.0," "$work/info2.out"
as_alice "$zakrcl" -info 127.0.0.1 -nf "$port" , >"$work/info3.out" 2>&1 </dev/null
same "-info -nf PORT ,: each letter takes the next argument" "$(cat "$work/info2.out")" "$(cat "$work/info3.out")"

# --- -kill -p: a child started through the launcher ----------------------------
rm -f "$work/runs"/*
printf 'method 0\nopen a\nrawlogin a alice\nreq a 143 000000\nreply a\nwaitdir %s ready 5000\nsleep 8000\n' "$work/runs" |
  "$peer" "$port" >"$work/child.out" 2>&1 &
holder=$!
started="$started $holder"
i=0; while [ $i -lt 50 ] && [ -z "$(ls "$work/runs")" ]; do sleep 0.1; i=$((i + 1)); done
child=$(ls "$work/runs" | head -1)
rcl killp -kill 127.0.0.1 -n "$port" -p "$child"
same "-kill -p CHILD: 0" 0 "$rc"
has "-kill -p: Killing child" "Killing child $child" "$work/killp.out"
has "-kill -p: asked to shutdown" "Child process $child has been asked to shutdown" "$work/killp.out"
i=0; while [ $i -lt 50 ] && ! grep -q "signal SIGUSR1" "$work/runs/$child" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
has "-kill -p: the runtime got SIGUSR1" "signal SIGUSR1" "$work/runs/$child"
rcl kill1 -kill -p 1 -n "$port" 127.0.0.1
has "-kill -p 1: no such child" "Error killing child process: 112" "$work/kill1.out"
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null

# --- -kill: the question, then the shutdown -----------------------------------
echo n >"$work/in"
rcl killn -kill 127.0.0.1 -n "$port"
same "-kill answered n: 0" 0 "$rc"
has "-kill: the host" "Shutting down ZakConnect on: 127.0.0.1" "$work/killn.out"
has "-kill: the question" "Do you really want to shutdown ZakConnect [N]? " "$work/killn.out"
has "-kill answered n" "Shutdown canceled" "$work/killn.out"
: >"$work/in"
rcl killempty -kill 127.0.0.1 -n "$port"
has "-kill with an empty answer: the default, no" "Shutdown canceled" "$work/killempty.out"
running "$pid_main" && ok "the server runs after the cancels" || fail "the server runs after the cancels"
rcl killf -kill -f -n "$port" 127.0.0.1
same "-kill -f: 0" 0 "$rc"
has "-kill -f: stopped" "ZakConnect is now stopped" "$work/killf.out"
lacks "-kill -f: no question" "Do you really" "$work/killf.out"
i=0; while [ $i -lt 30 ] && running "$pid_main"; do sleep 0.1; i=$((i + 1)); done
running "$pid_main" && fail "the server is gone within 3 s" || ok "the server is gone within 3 s"

# --- refused logins -------------------------------------------------------------
start plain "$work/plain.acc"
printf 'quit\n' >"$work/in"
rcl pconfig -config 127.0.0.1 -n "$port_plain"
same "-config without the administrator's entry: 1" 1 "$rc"
has "-config: the login is refused" "Connection to server refused, access denied" "$work/pconfig.out"
rcl pkill -kill -f 127.0.0.1 -n "$port_plain"
same "-kill -f without the administrator's entry: 1" 1 "$rc"
running "$pid_plain" && ok "the server keeps running" || fail "the server keeps running"
# With DEFAULT_USER, root logs in as alice: 205 and 204 get 13.
kill -TERM "$pid_plain"; wait "$pid_plain" 2>/dev/null
start plain2 "$work/plain.acc" "DEFAULT_USER alice"
printf 'LIST\nquit\n' >"$work/in"
rcl p2config -config 127.0.0.1 -n "$port_plain2"
same "-config as a login mapped to alice: 1" 1 "$rc"
has "-config: 205 refused with 13" "Socket error: 13" "$work/p2config.out"
rcl p2kill -kill -f 127.0.0.1 -n "$port_plain2"
same "-kill -f as a login mapped to alice: 1" 1 "$rc"
lacks "-kill -f refused: not stopped" "is now stopped" "$work/p2kill.out"
running "$pid_plain2" && ok "the server keeps running after 204 refused" || fail "the server keeps running after 204 refused"
kill -TERM "$pid_plain2"; wait "$pid_plain2" 2>/dev/null

# --- a password on the administrator's entry ----------------------------------------
start secret "$work/secret.acc"
: >"$work/in"
rcl snopw -kill -f 127.0.0.1 -n "$port_secret"
same "-kill -f without a password: 1" 1 "$rc"
has "-kill -f without a password: refused" "Invalid connection password specified by client" "$work/snopw.out"
env "127.0.0.1_${port_secret}_PASSWORD=wrong" "$zakrcl" -kill -f 127.0.0.1 -n "$port_secret" </dev/null >"$work/swrong.out" 2>&1
same "a wrong <HOST>_<PORT>_PASSWORD: 1" 1 "$?"
running "$pid_secret" && ok "the server runs after a wrong password" || fail "the server runs after a wrong password"
env "127.0.0.1_PASSWORD=s3cret" "$zakrcl" -kill -f 127.0.0.1 -n "$port_secret" </dev/null >"$work/spw.out" 2>&1
same "<HOST>_PASSWORD lets -kill -f through: 0" 0 "$?"
has "-kill -f with the password: stopped" "ZakConnect is now stopped" "$work/spw.out"

# --- other peers --------------------------------------------------------------------
other=$("$peer" --free-port)
python3 - "$other" >"$work/other.py.out" 2>&1 <<'EOF' &
import socket, struct, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1)
c, _ = s.accept()
c.recv(9)
# A server of another kind: its own magic in the answer to request 1.
c.sendall(struct.pack(">i", 13) + bytes(6) + struct.pack(">I", 0x12345678) + b"\x00\x03\x00")
c.recv(64)
c.close()
EOF
fakepeer=$!
started="$started $fakepeer"
sleep 0.5
printf 'quit\n' >"$work/in"
rcl otherkind -config 127.0.0.1 -n "$other"
same "-config against another server kind: 1" 1 "$rc"
has "-config: Remote server is not ZakConnect" "Remote server is not ZakConnect" "$work/otherkind.out"
wait "$fakepeer" 2>/dev/null
closed=$("$peer" --free-port)
rcl closedport -config 127.0.0.1 -n "$closed"
same "-config against a closed port: 1" 1 "$rc"
has "-config: not running" "ZakConnect is not running on: 127.0.0.1" "$work/closedport.out"

# --- the command line ---------------------------------------------------------------
: >"$work/in"
for args in "-kill a b" "-info -q" "-info -n" "-config -x" "-kill -n" "-kill -p" "-config -n notanumber"; do
  # shellcheck disable=SC2086
  "$zakrcl" $args </dev/null >"$work/usage.out" 2>&1
  same "zakrcl $args: 255" 255 "$?"
  has "zakrcl $args: the usage" "usage: zakrcl" "$work/usage.out"
done
for opt in -config -kill; do
  as_alice "$zakrcl" $opt -n "$closed" </dev/null >"$work/notroot.out" 2>&1
  same "$opt as a test user: 1" 1 "$?"
  has "$opt as a test user: the root message" "You must be 'root' to use this option" "$work/notroot.out"
done

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all passed"
