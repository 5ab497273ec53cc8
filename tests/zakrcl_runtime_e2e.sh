#!/bin/sh
# zakrcl -start starting runtimes on loopback ports chosen at run time, with
# a stand-in runtime that records how it was started: the argument vectors
# of 141, 142, 143 and 144, environment pairs, the mapped user's identity,
# umask and directory, the descriptors and signals a runtime inherits, the
# login shell's form, failed starts, the status report, count and stop
# requests, the alias requests and the kill timer. Test users live in a
# private mount namespace. Needs root; exit 77 otherwise.
# usage: zakrcl_runtime_e2e.sh ZAKRCL RCL_PEER FAKE_RUNTIME
zakrcl=$1
peer=$2
fake=$3
e2e_tools="od bash"
. "$(dirname "$0")/server_e2e_lib.sh"
unset A_MESSAGE ACCESS_FILE DEFAULT_USER SECURITY_METHOD PASSWORD_ATTEMPTS FILE_TRACE USE_UNIX_SHELL \
  SERVER_RUNTIME SERVER_RUNTIME_WORK_DIR SERVER_ALIAS_FILE FORCE_KILL_TIME || true
umask 022
e2e_extra_cleanup() {
  for f in "$work"/runs/*; do [ -f "$f" ] && kill -KILL "$(basename "$f")" 2>/dev/null; done
}

# Test users: alice (home, a second group), bob, carol (no home).
mkdir -p "$work/home/alice" "$work/runs"
chmod 1777 "$work/runs"
echo "alice:x:4001:4001::$work/home/alice:/bin/sh" >>"$priv/passwd"
echo "bob:x:4002:4002::/tmp:/bin/sh" >>"$priv/passwd"
echo "carol:x:4003:4003::$work/home/nonexistent:/bin/sh" >>"$priv/passwd"
printf 'alice:x:4001:\nbob:x:4002:\ncarol:x:4003:\nrcltest:x:4010:alice\n' >>"$priv/group"
for u in alice bob carol; do echo "$u:!:19000:0:99999:7:::" >>"$priv/shadow"; done
chown 4001:4001 "$work/home/alice"
mount_accounts

za="$work/ZakAccess"
"$peer" 0 >"$work/access.out" <<EOF
access $za * alice alice - 027
access $za * bob bob - -
access $za * carol carol - -
access $za * admin root - -
EOF
[ "$(grep -c 'access 0' "$work/access.out")" -eq 4 ] && ok "access entries made" || { fail "access entries"; cat "$work/access.out"; }
cat >"$work/aliases.ini" <<EOF
# the payroll run
[payroll]
Cobol-Program PAYMAIN
Cobol-Argument dflt1
Background
Working-Directory $work/home/alice
[noprog]
Debug
EOF
cat >"$work/cfg" <<EOF
ACCESS_FILE $za
SERVER_RUNTIME $fake
SERVER_ALIAS_FILE $work/aliases.ini
FORCE_KILL_TIME 1
EOF
export A_RCLCFG="$work/cfg"
export FAKE_RUNTIME_DIR="$work/runs"
runs="$work/runs"

# start NAME PORT [VAR=VALUE...]: a foreground server, traced, its error
# file NAME.err.
start() {
  name=$1; on_port=$2; shift 2
  env "$@" "$zakrcl" -start -f -e "$work/$name.err" -t3 -n "$on_port" >"$work/$name.out" 2>&1 &
  pid=$!
  started="$started $pid"
  eval "pid_$name=$pid"
  i=0
  while [ $i -lt 50 ] && ! grep -q "Started at" "$work/$name.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
}
stop() { # NAME
  eval "p=\$pid_$1"
  kill -TERM "$p" 2>/dev/null
  i=0; while [ $i -lt 50 ] && running "$p"; do sleep 0.1; i=$((i + 1)); done
  wait "$p" 2>/dev/null
}
# launch OUT USER CODE HEX [EXTRA COMMANDS]: logs in, sends one start
# request, waits for the runtime's record and echoes 5 bytes through it.
# The record's file name lands in $run (empty when none came).
launch() {
  out=$1; user=$2; code=$3; payload=$4; shift 4
  rm -f "$runs"/*
  printf 'method 0\nopen a\nrawlogin a %s\nreq a %s %s\nreply a\nwaitdir %s ready 5000\nsend a 68656c6c6f\nrecv a 5\n%s\n' \
    "$user" "$code" "$payload" "$runs" "$*" | "$peer" "$port" >"$work/$out.out" 2>&1
  run=$(sed -n 's/^found //p' "$work/$out.out")
  [ -n "$run" ] && cp "$runs/$run" "$work/$out.run" || : >"$work/$out.run"
}
# argv FILE: the recorded arguments after argv[0], one per line.
argv_of() { grep '^argv\[' "$1" | grep -v '^argv\[0\]' | sed 's/^argv\[[0-9]*\] //'; }
args_line() { argv_of "$1" | tr '\n' '|'; }

port=$("$peer" --free-port)
start main "$port"
has "server started" "Started at" "$work/main.err"

# --- 143 in record mode, the first plain bytes in the same packet -----------
# The client leaves record mode right after its request, without waiting
# for the answer: the alert ends record mode both ways (the answer comes
# plain), and the bytes after the alert belong to the runtime.
rm -f "$runs"/*
printf 'method 0\nopen a\nrawlogin a alice\nreq a 8 01\nreply a\nsend a 1847\nrecv a 2\nsend a %s\nrecv a 10\nwaitdir %s ready 5000\nrecv a 5\n' \
  "1a000800008f000000030000001848$(hexs hello)" "$runs" | "$peer" "$port" >"$work/rm143.out" 2>&1
same "record mode: the negotiation is answered" "data 1849" "$(sed -n 5p "$work/rm143.out")"
same "record mode left with the request: 143 answers its empty success plain" "data 00000006000000000000" \
  "$(sed -n 6p "$work/rm143.out")"
same "record mode: the bytes sent with the request reach the runtime" "data $(hexs hello)" \
  "$(sed -n 8p "$work/rm143.out")"

# --- 143 in plain mode, the first plain bytes in the same packet ------------
# The request and the bytes for the runtime in one send: the server takes
# the request alone and leaves the rest in the socket for the runtime.
rm -f "$runs"/*
printf 'method 0\nopen a\nrawlogin a alice\nsend a %s\nrecv a 10\nwaitdir %s ready 5000\nrecv a 5\n' \
  "8f00000003000000$(hexs hello)" "$runs" | "$peer" "$port" >"$work/pl143.out" 2>&1
same "plain mode: 143 answers its empty success" "data 00000006000000000000" \
  "$(grep '^data' "$work/pl143.out" | tail -n 2 | sed -n 1p)"
same "plain mode: the bytes sent with the request reach the runtime" "data $(hexs hello)" \
  "$(grep '^data' "$work/pl143.out" | tail -n 1)"

# --- 143 with no arguments: the identity and inheritance of a runtime --------
launch v0 alice 143 000000
same "143: empty success" "ok 0 0 -" "$(sed -n 4p "$work/v0.out")"
has "143: the runtime echoes on its socket" "data 68656c6c6f" "$work/v0.out"
same "143 with N = 0: the single argument --zak-socket" "--zak-socket|" "$(args_line "$work/v0.run")"
has "the runtime program" "argv[0] $fake" "$work/v0.run"
has "uid of alice" "uid 4001" "$work/v0.run"
has "gid of alice" "gid 4001" "$work/v0.run"
groups=$(sed -n 's/^groups //p' "$work/v0.run" | tr ' ' '\n' | sort -n | tr '\n' ' ')
same "alice's groups" "4001 4010 " "$groups"
same "umask 0666 minus the file mode (umask 027 gives mode 0640)" "0026" "$(awk '/^Umask:/ { print $2 }' "$work/v0.run")"
sock=$(sed -n 's/^env USE_SOCKET=//p' "$work/v0.run")
same "only 0 to 2 and the socket open" "0 1 2 $sock" "$(grep '^fds' "$work/v0.run" | cut -d' ' -f2- | tr ' ' '\n' | sort -n | tr '\n' ' ' | sed 's/ *$//')"
same "no signal ignored (SIGPIPE, SIGHUP at their defaults)" "0000000000000000" "$(awk '/^SigIgn:/ { print $2 }' "$work/v0.run")"
same "an empty signal mask" "0000000000000000" "$(awk '/^SigBlk:/ { print $2 }' "$work/v0.run")"
caught=$(awk '/^SigCgt:/ { print $2 }' "$work/v0.run")
[ $((0x$caught & 0x11001)) -eq 0 ] && ok "no handler for SIGCHLD, SIGPIPE or SIGHUP" || fail "caught signals $caught"
has "CLIENT_HOST is the client's machine" "env CLIENT_HOST=testhost" "$work/v0.run"
has "trace: start runtime" "start runtime: '$fake', '.', 1," "$work/main.err"
has "trace: child started" "Child runtime is started:" "$work/main.err"

# --- Argument vectors ---------------------------------------------------------
# Table: case, user, code, payload (hex), expected arguments.
while read -r what code payload expected; do
  launch case alice "$code" "$payload"
  same "$(echo "$what" | tr _ ' ')" "$expected" "$(args_line "$work/case.run")"
done <<EOF
141_with_a_trailing_3_ends_with_--debug-using-thin 141 0001$(hexs x)000003 --zakconnect-server|x|--debug-using-thin|
141_without_the_trailing_value 141 0002$(hexs a)00$(hexs b)00 --zakconnect-server|a|b|
143_arguments_after_--zak-socket 143 0002$(hexs /tmp)00$(hexs 'a"b')00$(hexs '$HOME')00 --zak-socket|a"b|\$HOME|
142:_the_client's_words_around_the_alias's_program 142 $(hexs '-x  payroll a1')00 -b|--app-host|-x|PAYMAIN|a1|
142:_without_words_after_the_alias:_the_alias's_own 142 $(hexs 'payroll')00 -b|--app-host|PAYMAIN|dflt1|
142:_an_alias_without_program_drops_the_words_after_it 142 $(hexs '-l noprog zz')00 -d|--app-host|-l|
144:_--java-host 144 $(hexs 'PAYROLL')00 -b|--java-host|PAYMAIN|dflt1|
EOF
launch wd alice 142 "$(hexs payroll)00"
has "142: the alias's working directory" "cwd $work/home/alice" "$work/wd.run"
launch wd143 alice 143 "0000$(hexs /tmp)00"
has "143: the request's working directory" "cwd /tmp" "$work/wd143.run"

# Environment pairs: for that runtime only; the server's names and the
# loader's are refused, and so are the matching --setenv words.
pairs="$(hexs payroll)00$(hexs FOO)00$(hexs bar)00 20$(hexs LD_PRELOAD)00$(hexs /x.so)00 20$(hexs USE_SOCKET)00$(hexs 99)00"
launch env alice 142 "$pairs"
has "an environment pair reaches the runtime" "env FOO=bar" "$work/env.run"
lacks "LD_PRELOAD from the client is refused" "LD_PRELOAD" "$work/env.run"
lacks "USE_SOCKET from the client does not win" "USE_SOCKET=99" "$work/env.run"
has "trace: the refused pair" "Environment setting 'LD_PRELOAD' from the client refused" "$work/main.err"
launch noenv alice 143 000000
lacks "the pair reached that runtime only" "FOO=bar" "$work/noenv.run"
launch setenv alice 142 "$(hexs '--setenv:LD_PRELOAD=/x.so --setenv:OK=1 payroll')00"
same "--setenv for LD_ names dropped, others kept" "-b|--app-host|--setenv:OK=1|PAYMAIN|dflt1|" "$(args_line "$work/setenv.run")"

# Bad requests: the server answers and lives on.
while read -r what code payload expected; do
  printf 'method 0\nopen a\nrawlogin a alice\nreq a %s %s\nreply a\n' "$code" "$payload" | "$peer" "$port" >"$work/bad.out" 2>&1
  same "$(echo "$what" | tr _ ' ')" "$(echo "$expected" | tr _ ' ')" "$(sed -n 4p "$work/bad.out")"
done <<EOF
143_arguments_past_the_payload 143 0002$(hexs x)00$(hexs y) errno_110
141_without_a_count 141 00 errno_110
142_unknown_alias 142 $(hexs nosuch)00 errno_110
142_only_options 142 $(hexs '-b -d')00 errno_110
142_text_without_NUL 142 $(hexs payroll) errno_110
EOF
has "trace: unknown alias" "Unknown alias" "$work/main.err"
has "trace: bad arguments" "Bad arguments" "$work/main.err"

# A start that fails in the child: the error file's line, the connection closed.
port2=$("$peer" --free-port)
start shell "$port2" USE_UNIX_SHELL=1
printf 'method 0\nopen a\nrawlogin a carol\nreq a 143 000000\nreply a\nclosed a\n' | "$peer" "$port2" >"$work/carol.out" 2>&1
same "no home under USE_UNIX_SHELL: success, then closed" "$(printf 'ok 0 0 -\nclosed')" "$(sed -n 4,5p "$work/carol.out")"
has "no home: chdir() failed" "User 'carol' on host 'testhost' failed to start a runtime: chdir() failed (error 2)" "$work/shell.err"
port_save=$port; port=$port2
launch shellrun alice 143 "0002$(hexs /tmp)00$(hexs 'a"b')00$(hexs '$HOME `id` x')00"
port=$port_save
same "USE_UNIX_SHELL: arguments with \" and \$ arrive unchanged" "--zak-socket|a\"b|\$HOME \`id\` x|" "$(args_line "$work/shellrun.run")"
has "USE_UNIX_SHELL: the working directory" "cwd /tmp" "$work/shellrun.run"
has "USE_UNIX_SHELL: TERM" "env TERM=dumb" "$work/shellrun.run"
has "USE_UNIX_SHELL: LOGNAME" "env LOGNAME=alice" "$work/shellrun.run"
has "USE_UNIX_SHELL: HOME" "env HOME=$work/home/alice" "$work/shellrun.run"
stop shell

# An empty SERVER_RUNTIME (a program name PATH cannot find, no setting): 108.
port3=$("$peer" --free-port)
printf 'ACCESS_FILE %s\n' "$za" >"$work/cfg3"
A_RCLCFG="$work/cfg3" bash -c 'exec -a zk-not-on-path "$0" -start -f -e "$1" -t3 -n "$2"' "$zakrcl" "$work/none.err" "$port3" >/dev/null 2>&1 &
pid_none=$!; started="$started $pid_none"
i=0; while [ $i -lt 50 ] && ! grep -q "Started at" "$work/none.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
printf 'method 0\nopen a\nrawlogin a alice\nreq a 143 000000\nreply a\nreq a 142 %s00\nreply a\n' "$(hexs payroll)" |
  "$peer" "$port3" >"$work/none.out" 2>&1
same "no SERVER_RUNTIME: 108 for 143 and 142" "$(printf 'errno 108\nerrno 108')" "$(sed -n 4,5p "$work/none.out")"
stop none

# --- The child list: status, count, stop -----------------------------------------
rm -f "$runs"/*
# A runtime held by a client that stays connected.
printf 'method 0\nopen a\nrawlogin a alice\nreq a 143 0001%s00%s00\nreply a\nwaitdir %s ready 5000\nsleep 30000\n' \
  "$(hexs /tmp)" "$(hexs arg1)" "$runs" | "$peer" "$port" >"$work/holder.out" 2>&1 &
holder=$!; started="$started $holder"
i=0; while [ $i -lt 50 ] && ! grep -q ready "$runs"/* 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
child=$(ls "$runs" | head -1)
phex=$(printf '%08x' "$child")
printf 'method 0\nopen r\nrawlogin r admin\nreq r 206\nreply r\nreq r 201\nreplytext r\nreq r 201 007c0002\nreplytext r\nreq r 201 007c\nreplytext r\nopen b\nrawlogin b bob\nreq b 207 %s\nreply b\nreq b 207 7ffffff0\nreply b\nopen c\nrawlogin c alice\nreq c 207 %s\nreply c\n' \
  "$phex" "$phex" | "$peer" "$port" >"$work/list.out" 2>&1
same "206 counts the child" "ok 0 0 0001" "$(sed -n 4p "$work/list.out")"
has "201: the readable header" "Client                User                PID  Start date / time" "$work/list.out"
has "201: the child's line" "$(printf '%-20.20s  %-16.16s  %5d' testhost alice "$child")" "$work/list.out"
has "201: its directory and command line" "  $fake --zak-socket arg1" "$work/list.out"
has "201: the trailer" "Server Port: $port, Server PID: $pid_main, ZakConnect version 1.0.0" "$work/list.out"
has "201 with separator and detail 2" " alice|testhost|$child|" "$work/list.out"
has "201 separator form: directory|command" "|/tmp|$fake --zak-socket arg1" "$work/list.out"
has "201 separator form: the trailer" "|||1.0.0|" "$work/list.out"
same "207 for another user's child: 13" "errno 13" "$(grep -A0 '^errno' "$work/list.out" | sed -n 1p)"
same "207 for an unknown pid: 112" "errno 112" "$(grep '^errno' "$work/list.out" | sed -n 2p)"
same "207 for alice's own child: the same 4 bytes" "ok 0 0 $phex" "$(tail -1 "$work/list.out")"
i=0; while [ $i -lt 30 ] && ! grep -q "signal SIGUSR1" "$runs/$child"; do sleep 0.1; i=$((i + 1)); done
has "207: the runtime notes SIGUSR1" "signal SIGUSR1" "$runs/$child"
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
started=$(echo "$started" | sed "s/ $holder\b//")
i=0; while [ $i -lt 50 ] && running "$child"; do sleep 0.1; i=$((i + 1)); done
running "$child" && fail "the runtime ended with its client" || ok "the runtime ended with its client"
sleep 3.5
printf 'method 0\nopen r\nrawlogin r admin\nreq r 206\nreply r\nreq r 201\nreplytext r\n' | "$peer" "$port" >"$work/list2.out" 2>&1
same "reaped: 206 counts none" "ok 0 0 0000" "$(sed -n 4p "$work/list2.out")"
has "reaped: 1641" "No child runtimes are currently executing" "$work/list2.out"
has "trace: child finished" "Child runtime is finished:" "$work/main.err"

# --- Aliases over the wire ---------------------------------------------------------
put="$(hexs viaw)00$(hexs /tmp)000002$(hexs -b)00$(hexs PROG)00"
printf 'method 0\nopen r\nrawlogin r admin\nreq r 172 %s\nreply r\nreq r 171 %s00\nreply r\nreq r 171 %s00\nreply r\nreq r 172 %s0005%s00\nreply r\nopen a\nrawlogin a alice\nreq a 172 %s\nreply a\n' \
  "$put" "$(hexs VIAW)" "$(hexs nosuch)" "$(hexs x)00$(hexs /)00" "$(hexs w)" "$put" | "$peer" "$port" >"$work/alias.out" 2>&1
same "172 from root: empty success" "ok 0 0 -" "$(sed -n 4p "$work/alias.out")"
same "171 reads it back" "ok 0 0 0004$(hexs /tmp)0000020001" "$(sed -n 5p "$work/alias.out" | cut -c1-29)"
same "171: the words" "0002$(hexs -b)000004$(hexs PROG)00" "$(sed -n 5p "$work/alias.out" | cut -c30-)"
same "171 unknown alias: 110" "errno 110" "$(sed -n 6p "$work/alias.out")"
same "172 with words past the payload: 22" "errno 22" "$(sed -n 7p "$work/alias.out")"
same "172 from a login that is not root: 13" "errno 13" "$(tail -1 "$work/alias.out")"
has "the alias file holds it" "<rcl:Alias-Name>viaw</rcl:Alias-Name>" "$work/aliases.ini"
has "the text file's copy" "[payroll]" "$work/aliases.in~"

# --- The kill timer: a client that drops its connection -------------------------
rm -f "$runs"/*
printf 'method 0\nopen k\nrawlogin k alice\nreq k 142 %s00%s00%s00\nreply k\nwaitdir %s ready 5000\nclose k\n' \
  "$(hexs payroll)" "$(hexs FAKE_STAY)" "$(hexs 1)" "$runs" | "$peer" "$port" >"$work/kill.out" 2>&1
child=$(sed -n 's/^found //p' "$work/kill.out")
if [ -z "$child" ]; then
  fail "kill timer: no runtime"
else
  t0=$(date +%s)
  sleep 12
  lacks "kill timer: no SIGUSR1 within 12 seconds" "signal SIGUSR1" "$runs/$child"
  while [ $(($(date +%s) - t0)) -lt 30 ] && ! grep -q "signal SIGUSR1" "$runs/$child"; do sleep 0.2; done
  t1=$(date +%s)
  has "kill timer: SIGUSR1 after 15 seconds" "signal SIGUSR1" "$runs/$child"
  [ $((t1 - t0)) -ge 14 ] && ok "kill timer: not before 15 seconds" || fail "SIGUSR1 after $((t1 - t0)) s"
  while [ $(($(date +%s) - t1)) -lt 8 ] && running "$child"; do sleep 0.2; done
  running "$child" && fail "kill timer: still running after SIGKILL time" || ok "kill timer: SIGKILL after FORCE_KILL_TIME 1"
  has "trace: SIGKILL" "SIGKILL to child runtime $child" "$work/main.err"
fi

# Shutdown asks the remaining runtimes to stop.
stop main
lacks "no bypass warning without the option" "runtimes started by this server will run" "$work/main.out"
port4=$("$peer" --free-port)
"$zakrcl" -start -f -d -e "$work/dbg.err" -n "$port4" >"$work/dbg.out" 2>&1 &
pid_dbg=$!; started="$started $pid_dbg"
i=0; while [ $i -lt 50 ] && ! grep -q "Started at" "$work/dbg.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
has "debug mode: the warning" "runtimes started by this server will run as the server's user" "$work/dbg.out"
kill -TERM "$pid_dbg"; wait "$pid_dbg" 2>/dev/null

e2e_finish
