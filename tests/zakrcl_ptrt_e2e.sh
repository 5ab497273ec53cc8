#!/bin/sh
# zakrcl -start on loopback ports chosen at run time with libremclnt's
# remote-execution, alias and pass-through calls: a front end over the
# library (rcl_ptrt_front) starts runtimes by 143 and 142 (the stand-in
# runtime of the launcher tests echoes on its socket) and pass-through
# runtimes by 151 (rcl_ptrt_runtime pairs back with 161 and follows the
# words it was given); the pairing, relaying, status, stop, silent-client
# and lost-connection rules, and who may use a session. Test users live in
# a private mount namespace. Needs root; exit 77 otherwise.
# usage: zakrcl_ptrt_e2e.sh ZAKRCL RCL_PEER FRONT PTRT_RUNTIME FAKE_RUNTIME
zakrcl=$1
peer=$2
front=$3
ptrt=$4
fake=$5
e2e_tools="od"
. "$(dirname "$0")/server_e2e_lib.sh"
unset A_MESSAGE ACCESS_FILE DEFAULT_USER SECURITY_METHOD PASSWORD_ATTEMPTS FILE_TRACE USE_UNIX_SHELL \
  SERVER_RUNTIME SERVER_RUNTIME_WORK_DIR SERVER_ALIAS_FILE FORCE_KILL_TIME DEAD_CLIENT_TIMEOUT || true
# The front end's waits end within this many seconds.
export DEFAULT_TIMEOUT=8
umask 022
e2e_extra_cleanup() {
  for f in "$work"/runs/* "$work"/rt/*; do [ -f "$f" ] && kill -KILL "$(basename "$f")" 2>/dev/null; done
}
# line N FILE: the Nth line of the front end's output.
line() { sed -n "$1p" "$2"; }

# Test users: alice and bob.
mkdir -p "$work/home/alice" "$work/runs" "$work/rt"
chmod 1777 "$work/runs" "$work/rt"
echo "alice:x:4001:4001::$work/home/alice:/bin/sh" >>"$priv/passwd"
echo "bob:x:4002:4002::/tmp:/bin/sh" >>"$priv/passwd"
printf 'alice:x:4001:\nbob:x:4002:\n' >>"$priv/group"
for u in alice bob; do echo "$u:!:19000:0:99999:7:::" >>"$priv/shadow"; done
chown 4001:4001 "$work/home/alice"
mount_accounts

za="$work/ZakAccess"
"$peer" 0 >"$work/access.out" <<EOF
access $za * alice alice - 027
access $za * bob bob - -
access $za * root root - -
EOF
[ "$(grep -c 'access 0' "$work/access.out")" -eq 3 ] && ok "access entries made" || { fail "access entries"; cat "$work/access.out"; }
cat >"$work/aliases.ini" <<EOF
[payroll]
Cobol-Program PAYMAIN
Working-Directory $work/home/alice
[ptrt]
Cobol-Program PTRTPROG
Working-Directory $work/rt
EOF
cp "$work/aliases.ini" "$work/aliases2.ini"
# One server with the launcher's stand-in runtime, one with the
# pass-through runtime, one with the silent-client check at 2 seconds.
printf 'ACCESS_FILE %s\nSERVER_RUNTIME %s\nSERVER_ALIAS_FILE %s\nFORCE_KILL_TIME 1\n' "$za" "$fake" "$work/aliases.ini" >"$work/fake.cfg"
printf 'ACCESS_FILE %s\nSERVER_RUNTIME %s\nSERVER_ALIAS_FILE %s\nFORCE_KILL_TIME 1\n' "$za" "$ptrt" "$work/aliases2.ini" >"$work/ptrt.cfg"
cp "$work/ptrt.cfg" "$work/dead.cfg"
echo "DEAD_CLIENT_TIMEOUT 2" >>"$work/dead.cfg"
export FAKE_RUNTIME_DIR="$work/runs" PTRT_RUNTIME_DIR="$work/rt"
runs="$work/runs"
rt="$work/rt"

start() { # NAME CFG PORT [VAR=VALUE...]
  n=$1; c=$2; o=$3; shift 3
  env A_RCLCFG="$c" "$@" "$zakrcl" -start -f -e "$work/$n.err" -t3 -n "$o" >"$work/$n.out" 2>&1 &
  p=$!
  started="$started $p"
  i=0
  while [ $i -lt 300 ] && ! grep -q "Started at" "$work/$n.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
}
# as USER PORT OUT: the front end as a test user (root: as it is).
as() {
  u=$1; shift
  if [ "$u" = root ]; then "$front" "$1" >"$work/$2.out" 2>&1
  else setpriv --reuid "$u" --regid "$u" --init-groups "$front" "$1" >"$work/$2.out" 2>&1; fi
}
# rtlog: the log of the only pass-through runtime started since rtclear.
rtclear() { rm -f "$rt"/*; }
rtlog() { f=$(ls "$rt" | head -1); [ -n "$f" ] && cat "$rt/$f" || echo "(no runtime log)"; }
rtwait() { # TEXT: waits until a runtime log holds TEXT
  i=0
  while [ $i -lt 300 ] && ! cat "$rt"/* 2>/dev/null | grep -qF -- "$1"; do sleep 0.1; i=$((i + 1)); done
}

fport=$("$peer" --free-port)
# Its runtimes stay after their input ends, until the kill timer.
start fake "$work/fake.cfg" "$fport" FAKE_STAY=1
pport=$("$peer" --free-port)
start ptrt "$work/ptrt.cfg" "$pport"
dport=$("$peer" --free-port)
start dead "$work/dead.cfg" "$dport"
has "servers started" "Started at" "$work/dead.err"

# --- 143 and 142 from the front end ------------------------------------------
rm -f "$runs"/*
as alice "$fport" exec <<EOF
exec e -1 -
sleep 500
plain e hello
plainrecv e 5
exec v 80 -
exec w 81 - a1 a2
sleep 500
plain w abc
plainrecv w 3
EOF
same "143: the connection is the runtime's socket" "exec ok" "$(line 1 "$work/exec.out")"
same "143: plain data flows both ways" "plain hello" "$(line 3 "$work/exec.out")"
same "a required version other than 81: f_errno 19 and 101" "exec failed 19 101" "$(line 4 "$work/exec.out")"
same "required version 81 is the server's" "plain abc" "$(line 7 "$work/exec.out")"
rec=$(grep -l "argv\[1\] --zak-socket" "$runs"/* | xargs grep -L "a1" | head -1)
[ -n "$rec" ] && ok "143 without arguments: the runtime gets --zak-socket" || fail "no --zak-socket record"
[ -n "$rec" ] && lacks "143 without arguments: nothing after --zak-socket" "argv[2]" "$rec"
rec2=$(grep -l "argv\[2\] a1" "$runs"/* | head -1)
[ -n "$rec2" ] && has "143: the arguments follow" "argv[3] a2" "$rec2" || fail "no record with a1"
has "143 logs in as the process's user" "uid 4001" "$rec"

rm -f "$runs"/*
as alice "$fport" parse <<EOF
parseexec p -1 zakrcep://127.0.0.1:$fport/payroll&x?y
sleep 500
plain p ping1
plainrecv p 5
parseexec q -1 127.0.0.1:$fport|payroll|two words|z
sleep 500
plain q ping2
plainrecv q 5
parseexec r -1 zakrcep://127.0.0.1:$fport
aliasexec s -1 - zakrcep://127.0.0.1:$fport/payroll?k
sleep 500
plain s ping3
plainrecv s 5
EOF
same "the // form: host (cut to its buffer), alias text with & and ? as blanks" \
  "parseexec ok host=[127.0.0] alias=[payroll x y]" "$(line 1 "$work/parse.out")"
same "the // form reaches the runtime" "plain ping1" "$(line 3 "$work/parse.out")"
same "host:port and words: a word holding a blank in double quotes" \
  "parseexec ok host=[127.0.0] alias=[payroll \"two words\" z]" "$(line 4 "$work/parse.out")"
has "142 from the host:port form: the quoted word reaches the server" "= '\"two'" "$work/fake.err"
same "a zakrcep address without / sends an empty alias text (bad arguments)" \
  "parseexec failed 19 110" "$(line 7 "$work/parse.out")"
same "AClientRemoteAliasExec with a zakrcep address: the text sent comes back" \
  "aliasexec ok [payroll k]" "$(line 8 "$work/parse.out")"
same "... and the runtime answers" "plain ping3" "$(line 10 "$work/parse.out")"
[ -n "$(grep -l 'argv\[4\] y' "$runs"/* 2>/dev/null)" ] && ok "142: the alias's program, then the client's words" ||
  { fail "142 record"; head -5 "$runs"/*; }

# A bare host: ZAKRCL_PORT names the port.
rm -f "$runs"/*
export ZAKRCL_PORT=$fport
as alice "$fport" bare <<EOF
parseexec b -1 127.0.0.1|payroll
sleep 500
plain b ping4
plainrecv b 5
EOF
unset ZAKRCL_PORT
same "a bare host: ZAKRCL_PORT" "parseexec ok host=[127.0.0] alias=[payroll]" "$(line 1 "$work/bare.out")"
same "a bare host: the runtime answers" "plain ping4" "$(line 3 "$work/bare.out")"

# --- alias entries -----------------------------------------------------------
as root "$fport" alias <<EOF
setalias viaw $work/home -b PROG p1
getalias viaw
setalias nodir - PROG2
getalias nodir
getalias nosuch
EOF
same "172 then 171 round trip" "setalias 0" "$(line 1 "$work/alias.out")"
same "171: directory, words and the program's position" \
  "getalias 0 dir=$work/home argc=3 pos=1 args=-b|PROG|p1" "$(line 2 "$work/alias.out")"
same "an alias without working directory reads back a null directory" \
  "getalias 0 dir=null argc=1 pos=0 args=PROG2" "$(line 4 "$work/alias.out")"
same "an unknown alias: request failed, outputs reset" "getalias -3 dir=null argc=-1 pos=-1 args=null" \
  "$(line 5 "$work/alias.out")"
as alice "$fport" alias2 <<EOF
setalias other - X
EOF
same "172 from a login that is not root: request failed" "setalias -3" "$(line 1 "$work/alias2.out")"

# --- a pass-through session --------------------------------------------------
rtclear
as alice "$pport" pt <<EOF
start f ptrt send:fromrt status0:first status0:second echo stop:final linger
pair f
relay f
creq f 152 f! 6161
creq f 152 f@ 6161
req f 152 0102
rawopen b
rawlogin b bob
creq b 152 f 6262
creq b 154 f
creq b 156 f
rawopen a
rawlogin a alice
creq a 154 f
creq f 152 f $(hexs hello)
relay f
sleep 1000
creq f 154 f
creq f 152 f 6161
creq f 155 f
fetch f
closed f 5000
creq a 154 f
req a 153 00
EOF
out="$work/pt.out"
same "151 through AClientStartPTRT" "start 0" "$(line 1 "$out")"
same "the front end receives the runtime connection's id and the pairing number" "pair ok" "$(line 2 "$out")"
same "162: the runtime's data reaches the front end as a length and the data" "relay fromrt" "$(line 3 "$out")"
same "152 with a wrong number: 113" "errno 113" "$(line 4 "$out")"
same "152 with the id but not the whole number: 113" "errno 113" "$(line 5 "$out")"
same "152 shorter than 4 bytes: 114" "errno 114" "$(line 6 "$out")"
same "152 with the right id and number from another user: 113" "errno 113" "$(line 9 "$out")"
same "154 from another user: 113" "errno 113" "$(line 10 "$out")"
same "156 from another user: 113" "errno 113" "$(line 11 "$out")"
same "154 from another connection of the same user" "ok 0" "$(line 14 "$out" | cut -c1-4)"
same "152 with id and number" "ok -" "$(line 15 "$out")"
same "the runtime got the data as a length and the data, and only that" "relay hello" "$(line 16 "$out")"
same "two 163 with the flag 0: 154 answers 1" "ok 01" "$(line 17 "$out")"
same "152 after the runtime's stop: 115" "errno 115" "$(line 18 "$out")"
same "155 after 164" "ok -" "$(line 19 "$out")"
same "155: the whole status, in order" "status firstsecondfinal" "$(line 20 "$out")"
same "155 after the stop closes the client's connection" "closed" "$(line 21 "$out")"
same "a further 154 for that id: 113" "errno 113" "$(line 22 "$out")"
same "153: empty success, whatever it holds" "ok -" "$(line 23 "$out")"
rtwait done
rtlog >"$work/pt.rt"
has "the runtime starts with --rcl-port first among the client's words" "argv --rcl-port:$pport" "$work/pt.rt"
has "AClientPTRTSend before AClientPTRTConnect: 0" "before-connect send 0" "$work/pt.rt"
has "the runtime pairs" "connect 1" "$work/pt.rt"
has "the wrong-number 152 relayed nothing" "echo hello 1" "$work/pt.rt"
has "164 answered" "stop 1" "$work/pt.rt"
has "155 after the stop closes the runtime's connection" "closed" "$work/pt.rt"
has "AClientPTRTClose twice is harmless" "done" "$work/pt.rt"

# --- AClientPTRTRecv(null, 0), 161 misuse, 156 -------------------------------
rtclear
as alice "$pport" misuse <<EOF
start f ptrt waiting:13 recv twice again send:after linger
pair f
creq f 152 f $(hexs waitingdata)
relay f
creq f 156 f
closed f 5000
EOF
out="$work/misuse.out"
rtwait "signal SIGUSR1"
rtlog >"$work/misuse.rt"
has "AClientPTRTRecv(null, 0): the bytes waiting" "waiting 15" "$work/misuse.rt"
has "... and they are read after" "recv waitingdata" "$work/misuse.rt"
has "a second 161 on the paired connection: 113" "twice errno 113" "$work/misuse.rt"
has "a 161 for a runtime already paired: 113" "again errno 113" "$work/misuse.rt"
same "the session still relays after refused 161s" "relay after" "$(line 4 "$out")"
same "156: empty success" "ok -" "$(line 5 "$out")"
has "156 stops the runtime with SIGUSR1" "signal SIGUSR1" "$work/misuse.rt"
same "a runtime that ends without 164 closes the front end's connection" "closed" "$(line 6 "$out")"

# Another local process naming a waiting runtime's pid in 161: the
# connection is not that runtime's, so it is refused and the runtime still
# pairs itself afterwards.
rtclear
as alice "$pport" late <<EOF &
start f ptrt late:1500 send:mine linger
pair f
relay f
closed f 5000
EOF
latefront=$!
rtwait "waiting to pair"
rpid=$(ls "$rt" | head -1)
as root "$pport" steal <<EOF
rawopen r
pid161 r ${rpid:-1}
EOF
same "161 with a waiting runtime's pid from another process: 113" "errno 113" "$(line 2 "$work/steal.out")"
wait "$latefront"
out="$work/late.out"
same "the runtime pairs after the refused 161" "pair ok" "$(line 2 "$out")"
same "... and its data reaches its own front end" "relay mine" "$(line 3 "$out")"
rtwait done
rtlog >"$work/late.rt"
has "the runtime's own 161 succeeds" "connect 1" "$work/late.rt"

# 161 for the pid of a runtime started by 143, for no child, and an
# unpaired connection's requests.
rm -f "$runs"/*
as alice "$fport" stay <<EOF
exec e -1 -
sleep 500
plain e hi
plainrecv e 2
EOF
vpid=$(ls "$runs" | head -1)
as root "$fport" p161 <<EOF
rawopen r
pid161 r ${vpid:-1}
req r 162 6869
req r 164 6869
req r 7 00
rawopen s
pid161 s 1
EOF
same "161 naming a child started by 143: 113" "errno 113" "$(line 2 "$work/p161.out")"
same "the unpaired connection's 162: 113" "errno 113" "$(line 3 "$work/p161.out")"
same "the unpaired connection's 164: 113" "errno 113" "$(line 4 "$work/p161.out")"
same "any other request closes it" "closed" "$(line 5 "$work/p161.out")"
same "161 naming no child: 113" "errno 113" "$(line 7 "$work/p161.out")"
[ -n "$vpid" ] && kill -KILL "$vpid" 2>/dev/null

# 156 once the runtime is no child of the server any more: 112.
rtclear
as alice "$pport" gone <<EOF
start f ptrt detach sleep:2000
pair f
sleep 500
creq f 156 f
closed f 6000
EOF
same "156 when the runtime is no longer a child: 112" "errno 112" "$(line 3 "$work/gone.out")"
same "the session ends with the runtime's connection" "closed" "$(line 4 "$work/gone.out")"

# --- two runtimes at once, a runtime gone without 164 ------------------------
rtclear
as alice "$pport" two <<EOF
start f ptrt sleep:1500
start g ptrt sleep:1500
pair f
pair g
number f
number g
closed f 6000
EOF
n1=$(line 5 "$work/two.out"); n2=$(line 6 "$work/two.out")
same "two runtimes pair" "pair ok|pair ok" "$(line 3 "$work/two.out")|$(line 4 "$work/two.out")"
[ -n "$n1" ] && [ "$n1" != "$n2" ] && [ "$n1" != "number 0" ] && ok "two runtimes paired at once get different numbers" ||
  { fail "pairing numbers"; cat "$work/two.out"; }
same "a runtime that disconnects without 164 closes the front end's connection" "closed" "$(line 7 "$work/two.out")"

# --- the silent client -------------------------------------------------------
rtclear
as alice "$dport" dead <<EOF
start f ptrt recv sleep:6000
pair f
sleep 6500
creq f 154 f
EOF
same "a silent front end gets 116 on its next request" "errno 116" "$(line 3 "$work/dead.out")"
rtwait "recv "
rtlog >"$work/dead.rt"
has "the runtime gets an unsolicited 116" "recv status 116" "$work/dead.rt"
has "the check is traced" "Client has not sent a request or a heartbeat in over 2 seconds" "$work/dead.err"

# The servers lived through it all; the front end and runtimes too.
for f in "$work"/*.out "$work"/*.rt; do
  lacks "$(basename "$f"): no sanitizer report" "Sanitizer" "$f"
done
for s in fake ptrt dead; do
  lacks "$s: no sanitizer report" "ERROR: AddressSanitizer" "$work/$s.out"
  lacks "$s: no undefined behaviour" "runtime error:" "$work/$s.out"
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
