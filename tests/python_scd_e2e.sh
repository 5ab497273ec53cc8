#!/bin/sh
# End-to-end checks of "C$PYTHON" script runs sent to the portal's local
# service: the command the service receives, the values written back, and
# the failures that must not pass for a successful run. The service is the
# test peer runtime/cblpython/tests/scdpeer.py on a loopback port.
# usage: python_scd_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
peer_script=$(cd "$(dirname "$0")/../runtime/cblpython/tests" && pwd)/scdpeer.py
. "$(dirname "$0")/e2e_lib.sh"
unset A_PYTHONLOGFILE A_PYTHONOPTIMIZE A_PYTHONPATH A_PYTHONRELOADENV PYTHONHOME PYTHONPATH || true
export A_PYTHONHOME=/usr A_PYTHONVIASCD=1 VELNORIA_FSDIR="$work/fs"
conf="$work/fs/_conf"
mkdir -p "$conf"
printf '<install><uid>Z</uid></install>\n' >"$conf/install_velnoria.xml"

peer_pid=
stop_peer() {
  [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null && wait "$peer_pid" 2>/dev/null
  peer_pid=
  rm -f "$conf/scd.xml" commands.log
}
start_peer() { # MODE
  stop_peer
  /usr/bin/python3 "$peer_script" --dir "$conf" --uid Z --mode "$1" --log commands.log &
  peer_pid=$!
  i=0
  while [ ! -f "$conf/scd.xml" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
}
trap 'stop_peer; rm -rf "$work"' EXIT

# A JSON member of the last command the peer received, printed by Python.
member() { # EXPRESSION over c (the command)
  /usr/bin/python3 -c "import json,sys; c = json.loads(open('commands.log', encoding='latin-1').read().splitlines()[-1]); print($1)"
}

frag_head='RC:     .value x"0000"
PYN:    .value "C$PYTHON"
K3:     .value x"03000000"
K5:     .value x"05000000"'
frag_desc='D-PYN:  .descriptor type=10, size=8, at=PYN
D-K3:   .descriptor type=31, size=4, at=K3, digits=9
D-K5:   .descriptor type=31, size=4, at=K5, digits=9'

# Code 3 with (A, "x") and (B, 7) by reference and (C, "y") by value.
asm SCALL.zak <<'EOF2'
        .program SCALL
        .data
@head
SCR:    .value "s.py"
NA:     .value "A"
A:      .value "x    "
NB:     .value "B"
B:      .value x"07000000"
NC:     .value "C"
C:      .value "y"
        .desc
        .word 0
@desc
D-SCR:  .descriptor type=10, size=4, at=SCR
D-NA:   .descriptor type=10, size=1, at=NA
D-A:    .descriptor type=10, size=5, at=A
D-NB:   .descriptor type=10, size=1, at=NB
D-B:    .descriptor type=31, size=4, at=B, digits=9
D-NC:   .descriptor type=10, size=1, at=NC
D-C:    .descriptor type=10, size=1, at=C
        .code
        Param D-K3, 2
        Param D-SCR, 0
        Param D-NA, 0
        Param D-A, 0
        Param D-NB, 0
        Param D-B, 0
        Param D-NC, 0
        Param D-C, 2
        Call D-PYN
        Ext 120, 0xC0, D-A >> 8, D-A & 255
        Ext 120, 0xC0, D-B >> 8, D-B & 255
        Ext 120, 0xC0, D-C >> 8, D-C & 255
        Stop 0
EOF2

printf 'A = A + "yz"\nB = B * 6\nC = "changed"\n' >s.py
start_peer run
check "code 3 through the service writes back A and B" 0 "xyz${nl}42${nl}y" "" -- \
  env A_ENV=b=c A_PYTHONLOGFILE=py.log "$cobexec" SCALL
[ "$(member 'c["param"]["Argv"]')" = "['s.py']" ] || fail "Argv: $(member 'c["param"]["Argv"]')"
[ "$(member 'c["param"]["Parameters"]')" = "[['A', 'x'], ['B', 7], ['C', 'y']]" ] ||
  fail "Parameters: $(member 'c["param"]["Parameters"]')"
[ "$(member 'c["param"]["Env"]["A_ENV"]')" = "b=c" ] || fail "Env holds A_ENV=b=c"
[ "$(member 'c["param"]["Cwd"]')" = "$work" ] || fail "Cwd: $(member 'c["param"]["Cwd"]')"
[ "$(member 'c["cmd"], c["app"], c["fun"]')" = "exec pg do_cpython_call" ] || fail "the command's head"
grep -q "C2P_Call: SCD, isrun=0" py.log || fail "the log tells of the service"

# A command past 65536 bytes is not cut: it is not sent at all.
big=$(head -c 70000 /dev/zero | tr '\0' 'v')
check "a command too large: RETURN-CODE -4" 252 "x${nl}7${nl}y" "" -- \
  env BIG="$big" A_PYTHONLOGFILE=big.log "$cobexec" SCALL
grep -q "C2P_Call: error building JSON" big.log || fail "too large: the log says so"

# A password setting travels to the service but not into the log.
check "a password setting stays out of the log" 0 "*" "" -- \
  env DB_PASSWORD=hunter2 A_PYTHONLOGFILE=pw.log "$cobexec" SCALL
[ "$(member 'c["param"]["Env"]["DB_PASSWORD"]')" = "hunter2" ] || fail "the service gets the environment whole"
if grep -q hunter2 pw.log; then fail "the password is in the log"; fi

# Code 5: the script path and the words, no parameters.
asm SRUN.zak <<'EOF2'
        .program SRUN
        .data
@head
SCR:    .value "path"
WA:     .value "a"
D25:    .value x"0000000000000440"
        .desc
        .word 0
@desc
D-SCR:  .descriptor type=10, size=4, at=SCR
D-WA:   .descriptor type=10, size=1, at=WA
D-D25:  .descriptor type=27, size=8, at=D25
        .code
        Param D-K5, 2
        Param D-SCR, 0
        Param D-WA, 0
        Param D-D25, 0
        Call D-PYN
        Stop 0
EOF2
printf 'import sys\n' >path
check "code 5 through the service" 0 "" "" -- "$cobexec" SRUN
[ "$(member 'c["param"]["Argv"], c["param"]["Parameters"]')" = "['path', 'a', '2.5'] []" ] ||
  fail "code 5: $(member 'c["param"]["Argv"], c["param"]["Parameters"]')"

# Answers that are not a successful run: RETURN-CODE -4 (exit status 252)
# and the items as they were.
while IFS='|' read -r what mode text; do
  start_peer "$mode"
  rm -f py.log
  check "$what: RETURN-CODE -4" 252 "x${nl}7${nl}y" "" -- env A_PYTHONLOGFILE=py.log "$cobexec" SCALL
  grep -qF -- "$text" py.log || fail "$what: no '$text' in the log"
done <<'CASES'
message not an array|notarray|RetCode = 0 but parameter is not an array
service code 3|code3|Error: SCD code: 3, msg: script failed
answer without msg|nomsg|C2P_Call: SCD client error 6002
CASES

# A service that never answers is given up within five seconds.
start_peer silent
start=$(date +%s)
check "a silent service: RETURN-CODE -4" 252 "x${nl}7${nl}y" "" -- env A_PYTHONLOGFILE=silent.log "$cobexec" SCALL
[ $(($(date +%s) - start)) -le 6 ] || fail "the silent service was waited for too long"
grep -q "C2P_Call: SCD client error 5002" silent.log || fail "silent service: 5002 in the log"
stop_peer

# A "porta" element with an attribute names no port: -4, nothing sent.
printf '<porta kind="tcp">1</porta>\n' >"$conf/scd.xml"
check "porta with an attribute: RETURN-CODE -4" 252 "x${nl}7${nl}y" "" -- env A_PYTHONLOGFILE=porta.log "$cobexec" SCALL
grep -q "C2P_Call: SCD client error 4000: Error: reading/parsing xml file" porta.log || fail "porta: 4000 in the log"

# Texts the command must carry safely: a Latin-1 letter becomes a space, a
# quote in a name and control bytes in a value keep the command JSON.
asm STEXT.zak <<'EOF2'
        .program STEXT
        .data
@head
SCR:    .value "t.py"
NQ:     .value x"612262"
VQ:     .value x"63720d01"
NE:     .value "E"
VE:     .value x"63616ce9"
        .desc
        .word 0
@desc
D-SCR:  .descriptor type=10, size=4, at=SCR
D-NQ:   .descriptor type=10, size=3, at=NQ
D-VQ:   .descriptor type=10, size=4, at=VQ
D-NE:   .descriptor type=10, size=1, at=NE
D-VE:   .descriptor type=10, size=4, at=VE
        .code
        Param D-K3, 2
        Param D-SCR, 0
        Param D-NQ, 0
        Param D-VQ, 2
        Param D-NE, 0
        Param D-VE, 2
        Call D-PYN
        Stop 0
EOF2
printf 'pass\n' >t.py
start_peer run
check "names and values that need escapes" 0 "" "" -- "$cobexec" STEXT
[ "$(member 'repr(c["param"]["Parameters"])')" = "[['a\"b', 'cr\\r\\x01'], ['E', 'cal ']]" ] ||
  fail "escapes: $(member 'repr(c["param"]["Parameters"])')"
stop_peer

# "C$SCD-DBLOG" sends its error-log entry through the same client.
asm DBLOG.zak <<'EOF2'
        .program DBLOG
        .data
@head
DBL:    .value "C$SCD-DBLOG"
FN:     .value "MAINFN"
MSG:    .value "disk full"
NOTE:   .value "retry later"
        .desc
        .word 0
@desc
D-DBL:  .descriptor type=10, size=11, at=DBL
D-FN:   .descriptor type=10, size=6, at=FN
D-MSG:  .descriptor type=10, size=9, at=MSG
D-NOTE: .descriptor type=10, size=11, at=NOTE
        .code
        Param D-K3, 2
        Param D-FN, 0
        Param D-MSG, 0
        Param D-NOTE, 0
        Call D-DBL
        Stop 0
EOF2
start_peer echo
check "C\$SCD-DBLOG reaches the service" 0 "" "" -- "$cobexec" DBLOG
[ "$(member 'c["fun"], c["param"]["fun_name"], c["param"]["msg"], c["param"]["note"], c["param"]["level"]')" = \
  "do_log_save_error_to_db MAINFN disk full retry later 3" ] || fail "the error-log command: $(cat commands.log)"
stop_peer

# Without the portal's configuration folder the script runs in the process.
printf 'A = "local"\n' >s.py
check "no portal: the run is local" 0 "local${nl}7${nl}y" "" -- env VELNORIA_FSDIR="$work/none" "$cobexec" SCALL

e2e_finish
