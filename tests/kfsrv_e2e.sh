#!/bin/sh
# Indexed, relative and sequential files on kfsrv: kfsrv -start on a
# loopback port, clients as separate processes (kfharness through the
# library's calls, the raw peer for requests out of order and other
# connections' handles). The same steps on a local file and on the
# server's print the same lines. Test users live in a private mount
# namespace. Needs root; exit 77 otherwise.
# usage: kfsrv_e2e.sh KFSRV RCL_PEER KFHARNESS COBEXEC OBJASM IDXSTATUS.cas
kfsrv=$(realpath "$1")
peer=$(realpath "$2")
harness=$(realpath "$3")
cobexec=$(realpath "$4")
objasm=$(realpath "$5")
idxstatus=$(realpath "$6")
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
. "$(dirname "$0")/server_e2e_lib.sh"
export TERM=xterm
: "${A_TERMCAP:=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap}"
export A_TERMCAP
unset A_MESSAGE ACCESS_FILE DEFAULT_USER SECURITY_METHOD PASSWORD_ATTEMPTS FILE_TRACE CODE_PREFIX \
  A_TMPDIR TMPDIR A_TRACE A_CONFIG CUST_MRC DEFAULT_MAP_FILE FILE_PREFIX || true

# Test users alice (4001) and bob (4002), seen only in this namespace.
echo "alice:x:4001:4001::/tmp:/bin/sh" >>"$priv/passwd"
echo "bob:x:4002:4002::/tmp:/bin/sh" >>"$priv/passwd"
printf 'alice:x:4001:\nbob:x:4002:\n' >>"$priv/group"
printf 'alice:!:19000:0:99999:7:::\nbob:!:19000:0:99999:7:::\n' >>"$priv/shadow"
mount_accounts
za="$priv/ZakAccess"
printf 'access %s * - %% - 022\naccess %s * admin root - -\n' "$za" "$za" | "$peer" 0 >"$priv/access.out"
grep -q "access 0" "$priv/access.out" && ok "access entries made" || { fail "access entries"; cat "$priv/access.out"; }
printf 'ACCESS_FILE %s\nKFSRV_MAX_READ_AHEAD 256\n' "$za" >"$priv/cfg"
export A_KFSRVCFG="$priv/cfg"

srv="$work/srv"
mkdir -p "$srv/data" "$work/local"
chmod 755 "$srv"
chown 4001:4001 "$srv/data" "$work/local"

port=$("$peer" --free-port)
"$kfsrv" -start -f -e "$work/srv.err" -t3 -n "$port" >"$work/srv.out" 2>&1 &
pid=$!
started="$pid"
i=0
while [ $i -lt 50 ] && ! grep -q "Started at" "$work/srv.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
grep -q "Started at" "$work/srv.err" && ok "kfsrv started" || { fail "kfsrv did not start"; cat "$work/srv.out" "$work/srv.err"; exit 1; }

as_user() { # UID COMMAND...
  u=$1; shift
  setpriv --reuid="$u" --regid="$u" --clear-groups env ZAKSERVER_PORT="$port" USE_LOCAL_SERVER=1 "$@"
}
R="@127.0.0.1:$srv/data"

# --- The same calls locally and remotely -----------------------------------
for kind in indexed relative sequential batch; do
  as_user 4001 "$harness" $kind "$work/local/f_$kind" >"$work/local.$kind" 2>&1
  as_user 4001 "$harness" $kind "$R/f_$kind" >"$work/remote.$kind" 2>&1
  # A seek has no request: 17 on a remote file.
  same "$kind: the same results as on a local file" "$(grep -v '^seek' "$work/local.$kind")" \
    "$(grep -v '^seek' "$work/remote.$kind")"
done
same "a seek on a remote sequential file gives 17" "seek 0 17" "$(grep '^seek' "$work/remote.sequential")"
grep -q "^read 20 0 0012" "$work/remote.indexed" && ok "a read by key gives the record" || fail "read by key"
grep -q "^missing 0 8" "$work/remote.indexed" && ok "a missing key gives 8" || fail "missing key"
grep -q "^duplicate 0 7" "$work/remote.indexed" && ok "a duplicate key gives 7" || fail "duplicate"
[ "$(grep -c '^next 20 ' "$work/remote.indexed")" -ge 19 ] && ok "nexts to the end" || fail "nexts"
owner=$(stat -c %u "$srv/data/f_indexed")
same "the server's files belong to the mapped user" 4001 "$owner"

# With CUST_MRC 10, 19 nexts and the end cost 2 batches (10 and 9 with the
# trailer); the next after the start asks again.
before=$(grep -c "^request 15$" "$work/srv.err")
as_user 4001 env CUST_MRC=10 "$harness" indexed "$R/cust" >"$work/mrc.out" 2>&1
after=$(grep -c "^request 15$" "$work/srv.err")
same "with CUST_MRC 10 the nexts cost one request per ten records" 3 "$((after - before))"
grep -q "^end 0 8" "$work/mrc.out" && ok "the batch's end gives 8" || { fail "batch end"; cat "$work/mrc.out"; }
same "read-ahead gives the same records" "$(cat "$work/remote.indexed")" "$(cat "$work/mrc.out")"
as_user 4001 env CUST_MRC=10 "$harness" batch "$R/cust" >"$work/mrcb.out" 2>&1
same "a previous on a read-ahead open gives 17" "previous 0 17" "$(grep '^previous' "$work/mrcb.out")"
same "the rest of the batch run as without read-ahead" "$(grep -v '^previous' "$work/remote.batch")" \
  "$(grep -v '^previous' "$work/mrcb.out")"

# --- Record locks between two client processes -----------------------------
for where in local remote; do
  if [ $where = local ]; then name="$work/local/f_indexed"; else name="$R/f_indexed"; fi
  as_user 4001 "$harness" lock "$name" 1500 >"$work/lock1.$where" 2>&1 &
  lp=$!
  i=0
  while [ $i -lt 50 ] && ! grep -q "^read" "$work/lock1.$where" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
  as_user 4001 "$harness" lock "$name" 0 >"$work/lock2.$where" 2>&1
  wait $lp
done
same "a second client meets the first one's lock as locally" "$(cat "$work/lock2.local")" "$(cat "$work/lock2.remote")"
grep -q "^read 0 5" "$work/lock2.remote" && ok "the locked record gives 5" || { fail "no lock"; cat "$work/lock2.remote"; }

# --- COBOL programs run by cobexec -----------------------------------------
# The indexed-file statement sequence of the file tests, its file named
# "@127.0.0.1:<dir>/cust", found along FILE_PREFIX, and local.
cobdir="$work/cob"
mkdir "$cobdir" && chown 4001:4001 "$cobdir"
asm_to() { # OUTPUT: assembles standard input
  cat >"$work/prog.cas"
  "$objasm" "$work/prog.cas" -o "$cobdir/$1" 2>"$work/asm.err" || { fail "assembling $1"; cat "$work/asm.err"; }
}
named() { # NAME: the fixture with its file named NAME
  sed "s|^FNAME:  .value \"idx.dat\"|FNAME:  .value \"$1\"|; s|size=7, at=FNAME|size=${#1}, at=FNAME|" "$idxstatus"
}
named idx.dat | asm_to IDXL.zak
named "$R/cust" | sed 's/.program IDX/.program IDXR/' | asm_to IDXR.zak
named idx.dat | sed 's/.program IDX/.program IDXP/' | asm_to IDXP.zak
cob() { # NAME [ENV...]: runs program NAME in the program folder as alice
  n=$1; shift
  (cd "$cobdir" && as_user 4001 env "$@" "$cobexec" "$n" >"$work/cob.$n" 2>&1)
}
cob IDXL
cob IDXR
mkdir "$srv/data/pfx" && chown 4001:4001 "$srv/data/pfx"
cob IDXP FILE_PREFIX="$R/pfx"
for n in 22 23 10; do grep -q "^[A-Z]* *$n" "$work/cob.IDXL" || fail "the local run lacks status $n"; done
same "an indexed file on a server gives the local statuses" "$(cat "$work/cob.IDXL")" "$(cat "$work/cob.IDXR")"
same "... and found along FILE_PREFIX" "$(cat "$work/cob.IDXL")" "$(cat "$work/cob.IDXP")"
[ -f "$srv/data/cust" ] && ok "OPEN OUTPUT made the file on the server" || fail "no file on the server"
same "the program's file belongs to alice" 4001 "$(stat -c %u "$srv/data/pfx/idx.dat" 2>/dev/null)"

# Relative and line-sequential files, locally and on the server.
rsprog() { # NAME FILE-OPERANDS ASSIGN-VALUE < code
  { cat <<EOF
        .program $1
        .convflags 0x0002
        .stackwords 4
        .file $2
        .data
RC:     .value x"0000"
FNAME:  .value "$3"
REC:    .space 10
FS:     .value "  "
RK:     .value "0000"
AB:     .value "AB        "
K1:     .value "0001AAA1BB"
LOCKED: .value "LOCKED"
TWO:    .value "2"
SLEEP:  .value "C\$SLEEP"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=${#3}, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-RK:   .descriptor type=16, size=4, at=RK, digits=4
D-AB:   .descriptor type=10, size=10, at=AB
D-K1:   .descriptor type=10, size=10, at=K1
D-LOCK: .descriptor type=10, size=6, at=LOCKED
D-TWO:  .descriptor type=16, size=1, at=TWO, digits=1
D-SLP:  .descriptor type=10, size=7, at=SLEEP
        .code
EOF
    cat
    echo "        Stop 0"
  } | asm_to "$1.zak"
}
relcode='        File 0, 52, 4
        LdB D-AB
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-RK >> 8, D-RK & 255
        File 0, 116
        Ext 120, 0xC0, D-RK >> 8, D-RK & 255
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 0, 52, 2
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 120, 0xC0, D-RK >> 8, D-RK & 255
        File 0, 62
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0'
seqcode='        File 0, 52, 4
        LdB D-AB
        StBA D-REC
        File 0, 116
        File 0, 116
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 0, 52, 2
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 120, 0x00, D-REC >> 8, D-REC & 255
        File 0, 62
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0'
echo "$relcode" | rsprog RELL "org=2, access=1, assign=D-FN, record=REC, status=D-FS, max=10, relkey=D-RK" rel.dat
echo "$relcode" | rsprog RELR "org=2, access=1, assign=D-FN, record=REC, status=D-FS, max=10, relkey=D-RK" "$R/rel.dat"
echo "$seqcode" | rsprog SEQL "org=1, access=1, kind=3, assign=D-FN, record=REC, status=D-FS, max=10" seq.txt
echo "$seqcode" | rsprog SEQR "org=1, access=1, kind=3, assign=D-FN, record=REC, status=D-FS, max=10" "$R/seq.txt"
for p in RELL RELR SEQL SEQR; do cob $p; done
grep -q "^10" "$work/cob.RELL" || fail "the local relative run lacks 10: $(cat "$work/cob.RELL")"
same "a relative file on a server gives the local results" "$(cat "$work/cob.RELL")" "$(cat "$work/cob.RELR")"
same "a line-sequential file on a server gives the local results" "$(cat "$work/cob.SEQL")" "$(cat "$work/cob.SEQR")"
same "the line-sequential file holds the lines" "$(printf 'AB\nAB')" "$(cat "$srv/data/seq.txt")"

# A record another runtime holds WITH LOCK, locally and on the server.
holdcode='        File 0, 52, 6
        LdB D-K1
        StBA D-REC
        File 0, 116
        File 0, 56, 0
        Ext 120, 0xC0, D-LOCK >> 8, D-LOCK & 255
        Param D-TWO, 0
        Call D-SLP
        File 0, 10, 0'
takecode='        File 0, 52, 6
        LdB D-K1
        StBA D-REC
        File 0, 56, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0'
for where in L R; do
  if [ $where = L ]; then f=idx.dat; else f="$R/cust"; fi
  echo "$holdcode" | rsprog HOLD$where "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, keys=\"0:4;4:4*\"" "$f"
  echo "$takecode" | rsprog TAKE$where "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, keys=\"0:4;4:4*\"" "$f"
  (cd "$cobdir" && as_user 4001 "$cobexec" HOLD$where >"$work/hold.$where" 2>&1 </dev/null) &
  hp=$!
  i=0
  while ! grep -q LOCKED "$work/hold.$where" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  cob TAKE$where WAIT_FOR_LOCKS=0
  wait $hp
done
grep -q "^99" "$work/cob.TAKEL" || fail "the local run does not meet the lock: $(cat "$work/cob.TAKEL")"
same "a second runtime meets the first one's record lock as locally" "$(cat "$work/cob.TAKEL")" "$(cat "$work/cob.TAKER")"

# A client that dies holding the lock: its connection goes, and with it its
# open file and the lock.
setpriv --reuid=4001 --regid=4001 --clear-groups env ZAKSERVER_PORT="$port" USE_LOCAL_SERVER=1 \
  "$harness" lock "$R/f_indexed" 20000 >"$work/lock3" 2>&1 &
lp=$!
i=0
while [ $i -lt 50 ] && ! grep -q "^read" "$work/lock3" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
kill -KILL $lp; wait $lp 2>/dev/null
i=0
while [ $i -lt 50 ]; do
  as_user 4001 "$harness" lock "$R/f_indexed" 0 >"$work/lock4" 2>&1
  grep -q "^read 20 0" "$work/lock4" && break
  sleep 0.1; i=$((i + 1))
done
grep -q "^read 20 0" "$work/lock4" && ok "a dead client's files are closed: its lock is gone" ||
  { fail "the dead client's lock stays"; cat "$work/lock4"; }

# --- A character map with the file's dictionary -----------------------------
# The dictionary tests/fixtures/remdict.xfd, found by the runtime's own
# reader along XFD_DIRECTORY: the text fields go out in server codes
# ("a" is "x" on the server), the numeric CODE keeps its bytes, AMOUNT is
# numeric only in records of type "A" and translated like text in the
# others; what is read back is what was written.
cp "$fixtures/remdict.xfd" "$cobdir/dict.xfd"
printf '# client server\n0x61 0x78\n' >"$cobdir/map.txt"
chmod 644 "$cobdir/dict.xfd" "$cobdir/map.txt"
{ cat <<EOF
        .program DICTR
        .convflags 0x0002
        .stackwords 4
        .file org=1, access=1, kind=3, assign=D-FN, record=REC, status=D-FS, max=13
        .data
RC:     .value x"0000"
FNAME:  .value "$R/dict.txt"
REC:    .space 13
FS:     .value "  "
R1:     .value "Aaaaaaaaaaaaa"
R2:     .value "Baaaaaaaaaaaa"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=$((${#R} + 9)), at=FNAME
D-REC:  .descriptor type=10, size=13, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-R1:   .descriptor type=10, size=13, at=R1
D-R2:   .descriptor type=10, size=13, at=R2
        .code
        File 0, 52, 4
        LdB D-R1
        StBA D-REC
        File 0, 116
        LdB D-R2
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 0, 52, 2
        File 0, 62
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        File 0, 62
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        Stop 0
EOF
} | asm_to DICTR.zak
cob DICTR DEFAULT_MAP_FILE="$cobdir/map.txt" XFD_DIRECTORY="$cobdir"
same "the dictionary's fields on the server: text translated, CODE kept, AMOUNT kept in type A only" \
  "$(printf 'Axxxaaaxxxaaa\nBxxxaaaxxxxxx')" "$(cat "$srv/data/dict.txt" 2>&1)"
same "... and read back as written" "$(printf '00\nAaaaaaaaaaaaa\nBaaaaaaaaaaaa\n00')" "$(cat "$work/cob.DICTR")"

# --- A user who may not read the file --------------------------------------
chmod 600 "$srv/data/f_indexed"*
as_user 4002 "$harness" open "$R/f_indexed" >"$work/bob.out" 2>&1
grep -q "^open 0 " "$work/bob.out" && ok "bob's open of alice's file is refused" || { fail "bob opened"; cat "$work/bob.out"; }
# ... also while alice has it open in the same server.
as_user 4001 "$harness" lock "$R/f_indexed" 1500 >"$work/alice.out" 2>&1 &
ap=$!
i=0
while [ $i -lt 50 ] && ! grep -q "^read" "$work/alice.out" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
as_user 4002 "$harness" open "$R/f_indexed" >"$work/bob2.out" 2>&1
wait $ap
grep -q "^open 0 16" "$work/bob2.out" && ok "... also while alice has it open (16)" || { fail "bob opened alice's open file"; cat "$work/bob2.out"; }

# --- Raw requests ------------------------------------------------------------
printf 'open a\nreq a 12 %s00000000000000\nreply a\nclosed a\n' "$(hexs "$srv/data/f_indexed")" | "$peer" "$port" >"$work/nologin.out" 2>&1
grep -q "^closed" "$work/nologin.out" && ok "an indexed request before a login closes the connection" ||
  { fail "no close before login"; cat "$work/nologin.out"; }
chmod 644 "$srv/data/f_indexed"*
mkfifo "$work/cmd"
"$peer" "$port" <"$work/cmd" >"$work/sess.out" 2>&1 &
sess=$!
exec 3>"$work/cmd"
lines=0
last=""
say() {
  printf '%s\n' "$1" >&3
  want=$((lines + ${2:-0}))
  i=0
  while [ "$(wc -l <"$work/sess.out")" -lt "$want" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  lines=$want
  [ "$lines" -gt 0 ] && last=$(sed -n "${lines}p" "$work/sess.out")
}
say "method 0"
say "open a" 1
say "rawlogin a alice" 2
say "open b" 1
say "rawlogin b alice" 2
say "req a 12 $(hexs "$srv/data/f_indexed")00000000000000000000"
say "reply a" 1
h=$(echo "$last" | sed -n 's/^ok 0 0 \(................\).*$/\1/p')
[ -n "$h" ] && ok "a raw open answers a handle" || fail "raw open: $last"
say "req b 15 ${h}0000"
say "reply b" 1
same "another connection's handle gives 9" "errno 9" "$last"
say "req a 15 ${h}00"
say "reply a" 1
same "a truncated next gives 22" "errno 22" "$last"
say "req a 15 ${h}0000"
say "reply a" 1
echo "$last" | grep -q "^ok 0 0 00000014" && ok "the owner's next still answers" || fail "owner's next: $last"
say "close a"
say "close b"
exec 3>&-
wait "$sess"
printf 'method 0\nopen a\nrawlogin a alice\nreq a 204\nreply a\n' | "$peer" "$port" >"$work/s204.out"
same "204 from alice: 13" "errno 13" "$(tail -1 "$work/s204.out")"
printf 'method 0\nopen a\nrawlogin a admin\nreq a 204\nreply a\n' | "$peer" "$port" >"$work/shut.out"
same "204 from a root login: empty reply" "ok 0 0 -" "$(tail -1 "$work/shut.out")"
i=0
while [ $i -lt 50 ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
kill -0 "$pid" 2>/dev/null && fail "kfsrv still runs after 204" || ok "kfsrv stopped"
started=""
"$kfsrv" -version >"$work/ver.out" 2>&1
grep -q "zakserve" "$work/ver.out" && ok "-version names the product" || { fail "-version"; cat "$work/ver.out"; }

if [ $failures -eq 0 ]; then echo "all passed"; exit 0; fi
echo "$failures failed"
exit 1
