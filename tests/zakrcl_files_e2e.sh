#!/bin/sh
# OS files on a remote call server: zakrcl -start on a loopback port and
# clients as separate processes (the C client remfiles, cobexec, and the
# raw peer for malformed requests and other connections' handles). Files
# are used as the mapped test user; the objects cobexec loads are cached.
# Test users live in a private mount namespace. Needs root; exit 77
# otherwise.
# usage: zakrcl_files_e2e.sh ZAKRCL RCL_PEER REMFILES COBEXEC OBJASM
zakrcl=$1
peer=$2
remfiles=$3
cobexec=$4
objasm=$5
. "$(dirname "$0")/server_e2e_lib.sh"
export TERM=xterm
: "${A_TERMCAP:=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap}"
export A_TERMCAP
unset A_MESSAGE ACCESS_FILE DEFAULT_USER SECURITY_METHOD PASSWORD_ATTEMPTS FILE_TRACE CODE_PREFIX \
  CACHE_DIRECTORY CACHE_DIRECTORY_SIZE A_TMPDIR TMPDIR A_TRACE NO_LOCAL_CACHE A_CONFIG || true

# Test users alice (4001) and bob (4002), seen only in this namespace.
echo "alice:x:4001:4001::/tmp:/bin/sh" >>"$priv/passwd"
echo "bob:x:4002:4002::/tmp:/bin/sh" >>"$priv/passwd"
printf 'alice:x:4001:\nbob:x:4002:\n' >>"$priv/group"
printf 'alice:!:19000:0:99999:7:::\nbob:!:19000:0:99999:7:::\n' >>"$priv/shadow"
mount_accounts
za="$priv/ZakAccess"
printf 'access %s * - %% - 022\n' "$za" | "$peer" 0 >"$priv/access.out"
grep -q "access 0" "$priv/access.out" && ok "access entry made" || { fail "access entry"; cat "$priv/access.out"; }
echo "ACCESS_FILE $za" >"$priv/cfg"
export A_RCLCFG="$priv/cfg"

# The server's files.
srv="$work/srv"
mkdir -p "$srv/scratch" "$srv/list" "$srv/ro" "$srv/closed" "$srv/objs" "$srv/logs"
chmod 755 "$srv" "$srv/ro" "$srv/objs"
chown 4001:4001 "$srv/scratch" "$srv/list" "$srv/logs"
echo "may write" >"$srv/ro/exists"; chmod 666 "$srv/ro/exists"
echo "SECRET-OF-ROOT" >"$srv/rootonly"; chmod 600 "$srv/rootonly"
chmod 700 "$srv/closed"
for n in a b c; do echo "$n" >"$srv/list/$n"; done
chown 4001:4001 "$srv/list/a" "$srv/list/b" "$srv/list/c"

port=$("$peer" --free-port)
"$zakrcl" -start -f -e "$work/srv.err" -t3 -n "$port" >"$work/srv.out" 2>&1 &
pid=$!
started="$pid"
i=0
while [ $i -lt 50 ] && ! grep -q "Started at" "$work/srv.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
has "server started" "Started at" "$work/srv.err"

# as_alice COMMAND...: runs as alice with the server's port and the local
# server allowed.
as_alice() { setpriv --reuid=4001 --regid=4001 --clear-groups env ZAKSERVER_PORT="$port" USE_LOCAL_SERVER=1 "$@"; }
R="@127.0.0.1:$srv"
files() { as_alice "$remfiles" "$@" >"$work/files.out" 2>&1; }
alive() {
  printf 'open p\nreq p 7 0000000141\nreply p\n' | "$peer" "$port" >"$work/alive.out" 2>&1
  if grep -q "^ok 0 0 ........41$" "$work/alive.out"; then ok "$1: the server lives on"; else fail "$1: no ping answer"; cat "$work/alive.out"; fi
}

# --- Descriptors, streams, listings, names --------------------------------
files open "$R/scratch/f" 1 write hello seek 0 read 5 size close
same "write, seek, read and size round trip" \
  "$(printf 'open ok\nwrite 5\nseek 0\nread 5 hello\nsize 5\nclose 0')" "$(cat "$work/files.out")"
same "the file holds what was written" hello "$(cat "$srv/scratch/f")"
files fopen "$R/scratch/s" w fwrite 100000 fclose fopen "$R/scratch/s" r fread 1000 100 fclose
same "a stream read of 1000 x 100 items gives 32 items" "fread 32" "$(grep fread "$work/files.out")"
files fopen "$R/scratch/l" w fputs 'line one\nline two\n' fclose fopen "$R/scratch/l" r+ fgets 100 fgets 100 ftruncate 4 fclose
same "line reads and a truncation answering 0" \
  "$(printf 'fopen ok\nfputs 1\nfclose 0\nfopen ok\nfgets line one\nfgets line two\nftruncate 0\nfclose 0')" \
  "$(cat "$work/files.out")"
same "the truncation took effect" 4 "$(stat -c %s "$srv/scratch/l")"
files list "$R/list"
same "a listing of three files, then the end" \
  "$(printf 'entry a F 2\nentry b F 2\nentry c F 2\nend')" "$(sort "$work/files.out" | sed '/^end$/d'; echo end)"
same "the listing ends with an empty name" end "$(tail -1 "$work/files.out")"
files mkdir "$R/scratch/d" info "$R/scratch/f" rmdir "$R/scratch/d" unlink "$R/scratch/s" info "$R/scratch/s"
same "make and remove a directory, file information, remove a file" \
  "$(printf 'mkdir 0\ninfo 1 5\nrmdir 0\nunlink 0\ninfo 0 0')" "$(cat "$work/files.out")"
[ ! -e "$srv/scratch/s" ] && ok "the removed file is gone" || fail "the removed file is still there"

# Two client processes: the second gets 1234 for the range the first holds.
as_alice "$remfiles" open "$R/scratch/f" 2 lock 0 10 3 sleep 1500 close >"$work/lock1.out" 2>&1 &
lockpid=$!
sleep 0.5
files open "$R/scratch/f" 2 lock 0 10 3 close
wait "$lockpid"
same "the first process locks the range" "lock 0" "$(grep lock "$work/lock1.out")"
same "a second client process gets 1234" "lock 1234" "$(grep lock "$work/files.out")"

# --- Rights of the mapped user ----------------------------------------------
files open "$R/ro/exists" 1
same "a create in a directory the user may not write is refused" "open -1 13" "$(cat "$work/files.out")"
same "the writable file there is untouched" "may write" "$(cat "$srv/ro/exists")"
files open "$R/scratch/new" 1 close
same "a created file belongs to the user with the file mode" "4001 4001 644" "$(stat -c '%u %g %a' "$srv/scratch/new")"
files mkdir "$R/scratch/newdir"
same "a made directory gets the execute bits and the owner" "4001 755" "$(stat -c '%u %a' "$srv/scratch/newdir")"
files list "$R/closed"
same "listing a directory the user may not read is refused" "list failed 13" "$(cat "$work/files.out")"
files info "$R/closed/../rootonly"
same "file information through a directory the user may not search" "info 0 0" "$(cat "$work/files.out")"

# A name swapped between the user's own file and a link to a root-only
# file while opens run: no open ever reaches the root-only file.
echo "alice's own" >"$srv/scratch/mine"; chown 4001:4001 "$srv/scratch/mine"
(
  n=0
  while [ $n -lt 400 ]; do
    ln -sfn "$srv/rootonly" "$srv/scratch/swap.new" && mv -f "$srv/scratch/swap.new" "$srv/scratch/swap"
    cp -p "$srv/scratch/mine" "$srv/scratch/swap.new" 2>/dev/null && mv -f "$srv/scratch/swap.new" "$srv/scratch/swap"
    n=$((n + 1))
  done
) &
swapper=$!
started="$started $swapper"
args=""
k=0
while [ $k -lt 150 ]; do args="$args open $R/scratch/swap 0 read 40 close"; k=$((k + 1)); done
# shellcheck disable=SC2086
as_alice "$remfiles" $args >"$work/swap.out" 2>&1
kill "$swapper" 2>/dev/null; wait "$swapper" 2>/dev/null
started="$pid"
lacks "a link planted after the check does not open the root-only file" "SECRET" "$work/swap.out"
grep -q "alice's own" "$work/swap.out" && ok "the user's own file was read meanwhile" || fail "no open succeeded: $(sort "$work/swap.out" | uniq -c | head)"

# --- Raw requests: other connections' handles, malformed payloads ----------
# One peer session fed line by line: the handles it is answered are used
# in later requests of the same connections.
mkfifo "$work/cmd"
"$peer" "$port" <"$work/cmd" >"$work/sess.out" 2>&1 &
sess=$!
exec 3>"$work/cmd"
lines=0
say() { # COMMAND [REPLIES]: sends a line; waits for REPLIES more output lines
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
say "req a 121 $(hexs "$srv/scratch/f")00 7200"
say "reply a" 1
sh_a=$(echo "$last" | sed -n 's/^ok 0 0 \(................\)$/\1/p')
say "req a 101 $(hexs "$srv/scratch/f")00 0000"
say "reply a" 1
dh_a=$(echo "$last" | sed -n 's/^ok 0 0 \(................\)$/\1/p')
say "req a 109 2a00$(hexs "$srv/list")00"
say "reply a" 1
lh_a=$(echo "$last" | sed -n 's/^ok 0 0 \(........\)$/\1/p')
[ -n "$sh_a" ] && [ -n "$dh_a" ] && [ -n "$lh_a" ] && ok "a stream, a descriptor and a listing opened on a raw connection" ||
  { fail "raw opens"; cat "$work/sess.out"; }
while read -r conn code payload expected what; do
  payload=$(echo "$payload" | sed "s/SH/$sh_a/; s/DH/$dh_a/; s/LH/$lh_a/")
  say "req $conn $code $payload"
  say "reply $conn" 1
  same "$(echo "$what" | tr _ ' ')" "$(echo "$expected" | tr _ ' ')" "$last"
  say "req $conn 7 00000000"
  say "reply $conn" 1
  echo "$last" | grep -q "^ok 0 0 " || fail "  the connection did not go on after: $what ($last)"
done <<'EOF'
b 126 SH errno_9 another_connection's_stream_handle_gives_9
b 102 DH0010 errno_9 another_connection's_descriptor_handle_gives_9
b 110 LH00000020 errno_9 another_connection's_listing_gives_9
b 111 LH errno_9 another_connection's_listing_close_gives_9
a 102 SH0010 errno_9 a_stream_handle_in_a_descriptor_read_gives_9
a 122 DH00010001 errno_9 a_descriptor_handle_in_a_stream_read_gives_9
a 102 7fffff0000000000_0010 errno_9 a_number_that_is_no_handle_gives_9
a 101 2f6e6f6e756c errno_22 a_name_without_its_NUL_gives_22
a 102 SH00 errno_22 a_truncated_read_gives_22
a 105 DH0000 errno_22 a_truncated_seek_gives_22
a 132 SH0000000400000000 errno_9 a_control_selector_above_3_gives_9
a 110 LH00002000 errno_22 a_name_buffer_above_4096_gives_22
a 126 SH ok_0_0_00000000 the_stream_of_the_connection_still_answers
a 108 DH ok_0_0_00000005 the_descriptor_of_the_connection_still_answers
EOF
say "req a 110 ${lh_a}00000020"
say "reply a" 1
echo "$last" | grep -q "^ok 0 0 " && ok "the listing then gives its next entry" || fail "next entry: $last"
say "close a"
say "close b"
exec 3>&-
wait "$sess"
alive "after the malformed requests"
has "trace: invalid file ID" "invalid file ID" "$work/srv.err"
has "trace: open" "open: " "$work/srv.err"
has "trace: access checks" "Checking access for '" "$work/srv.err"

# --- The object cache --------------------------------------------------------
cat >"$work/rc7.asm" <<'EOF'
        .program RC7
        .data
RC:     .value x"0000"
VALUE:  .value x"0007"
        .code
        Mov2NX VALUE, RC
        Stop 0
EOF
"$objasm" "$work/rc7.asm" -o "$srv/objs/RC7.zak" || fail "assembling RC7"
chmod 644 "$srv/objs/RC7.zak"
cache="$work/alicetmp"
mkdir "$cache"; chown 4001:4001 "$cache"
run_rc7() {
  (cd "$work/srv/scratch" && as_alice A_TMPDIR="$cache" CODE_PREFIX="$R/objs" "$@" "$cobexec" RC7 >"$work/cob.out" 2>&1)
  echo $?
}
reads_before=$(grep -c "^read: " "$work/srv.err")
same "cobexec runs RC7 from the server" 7 "$(run_rc7)" || cat "$work/cob.out"
dev=$(printf '%X' "$(stat -c %d "$srv/objs/RC7.zak")")
ino=$(printf '%X' "$(stat -c %i "$srv/objs/RC7.zak")")
size=$(printf '%X' "$(stat -c %s "$srv/objs/RC7.zak")")
mtime=$(printf '%X' "$(stat -c %Y "$srv/objs/RC7.zak")")
cached="$cache/zak/127.0.0.1_${port}_${dev}_${ino}_${size}_${mtime}.zak"
[ -f "$cached" ] && ok "the cache file is named after host, port and the file's identity" ||
  { fail "no cache file $cached"; ls -la "$cache/zak" 2>&1; cat "$work/cob.out"; }
same "the cache directory is private" 700 "$(stat -c %a "$cache/zak" 2>/dev/null)"
cmp -s "$cached" "$srv/objs/RC7.zak" && ok "the cached copy is the object" || fail "the cached copy differs"
reads_first=$(grep -c "^read: " "$work/srv.err")
[ "$reads_first" -gt "$reads_before" ] && ok "the first run read the object remotely" || fail "no remote read on the first run"
same "a second run finds the cached copy" 7 "$(run_rc7)"
same "the second run sends no read request" "$reads_first" "$(grep -c "^read: " "$work/srv.err")"
grep "^open: .*RC7.zak, 32" "$work/srv.err" >/dev/null && ok "the object open asks for a cached copy" || fail "no open with 0x20"

# Over CACHE_DIRECTORY_SIZE (1 MB): the oldest files go, only until below.
rm -f "$cached"
for f in old1:01010000 old2:01020000 new1:12300000; do
  n=${f%%:*}; t=${f#*:}
  head -c 400000 /dev/zero >"$cache/zak/127.0.0.1_${port}_$n"
  touch -a -t "2020$t" "$cache/zak/127.0.0.1_${port}_$n"
done
chown -R 4001:4001 "$cache/zak"
same "a run with a full cache" 7 "$(run_rc7 CACHE_DIRECTORY_SIZE=1 A_TRACE=1)"
has "trace: the cache directory and its limit" "Caching object file in directory '$cache/zak' (max size 1048576 bytes)" "$work/cob.out"
has "trace: the directory is too big" "Directory too big, removing files" "$work/cob.out"
has "trace: the oldest file removed" "Removing file '$cache/zak/127.0.0.1_${port}_old1', new size is 800000" "$work/cob.out"
has "trace: the file cached" "File cached" "$work/cob.out"
[ ! -e "$cache/zak/127.0.0.1_${port}_old1" ] && ok "the oldest file was removed" || fail "the oldest file is still there"
[ -e "$cache/zak/127.0.0.1_${port}_old2" ] && [ -e "$cache/zak/127.0.0.1_${port}_new1" ] &&
  ok "only until below the limit" || fail "too many files removed: $(ls "$cache/zak")"

# An output open is sent without the cache bit.
files open "$R/scratch/out" 33 close
grep -q "^open: [0-9]*, $srv/scratch/out, 1$" "$work/srv.err" && ok "an output open is sent without 0x20" ||
  { fail "output open flags"; grep "scratch/out" "$work/srv.err"; }

# --- Locks never stop the server ---------------------------------------------
# A process outside the server holds bytes 0-9 for a few seconds; a client
# waiting for that range must not keep the server from answering another.
echo "lockable file" >"$srv/scratch/lk"; chown 4001:4001 "$srv/scratch/lk"
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "r+"); fcntl.lockf(f, fcntl.LOCK_EX, 10, 0)
open(sys.argv[2], "w").close(); time.sleep(float(sys.argv[3]))' "$srv/scratch/lk" "$work/held" 6 &
holder=$!
started="$started $holder"
i=0
while [ $i -lt 50 ] && [ ! -f "$work/held" ]; do sleep 0.1; i=$((i + 1)); done
as_alice "$remfiles" open "$R/scratch/lk" 2 lock 0 10 1 close >"$work/waiter.out" 2>&1 &
waiter=$!
started="$started $waiter"
sleep 0.5
printf 'open p\nreq p 7 0000000141\nreply p\n' | timeout 3 "$peer" "$port" >"$work/alive.out" 2>&1
grep -q "^ok 0 0 ........41$" "$work/alive.out" && ok "while a client waits for a lock, a ping is answered" ||
  { fail "no ping answer during a lock wait"; cat "$work/alive.out"; }
timeout 3 setpriv --reuid=4001 --regid=4001 --clear-groups env ZAKSERVER_PORT="$port" USE_LOCAL_SERVER=1 \
  "$remfiles" open "$R/scratch/f" 2 read 5 seek 0 write hello close >"$work/files.out" 2>&1
same "while a client waits for a lock, another opens, reads and writes at once" \
  "$(printf 'open ok\nread 5 hello\nseek 0\nwrite 5\nclose 0')" "$(cat "$work/files.out")"
wait "$waiter"
same "the waiting client gets its lock once the holder lets go" \
  "$(printf 'open ok\nlock 0\nclose 0')" "$(cat "$work/waiter.out")"
wait "$holder" 2>/dev/null

# Two clients of the one server: the system's locks are the server
# process's, so the server itself must keep them apart.
as_alice "$remfiles" open "$R/scratch/lk" 2 lock 20 10 3 sleep 1500 lock 20 10 0 close >"$work/holder.out" 2>&1 &
holder=$!
sleep 0.5
as_alice "$remfiles" open "$R/scratch/lk" 2 lock 25 2 2 lock 20 10 3 lock 40 5 3 lock 20 10 1 close \
  >"$work/second.out" 2>&1
wait "$holder"
same "the first client locks, waits and unlocks" "$(printf 'open ok\nlock 0\nlock 0\nclose 0')" \
  "$(cat "$work/holder.out")"
same "the second client: test refused, held, another range granted, then the wait gets the lock" \
  "$(printf 'open ok\nlock -1\nlock 1234\nlock 0\nlock 0\nclose 0')" "$(cat "$work/second.out")"

# One client's close releases its own locks only: the second client's range
# stays locked for a process outside the server and for a third client.
as_alice "$remfiles" open "$R/scratch/lk" 2 lock 70 10 3 sleep 3000 close >"$work/keeper.out" 2>&1 &
keeper=$!
started="$started $keeper"
sleep 0.5
as_alice "$remfiles" open "$R/scratch/lk" 2 lock 50 10 3 close >"$work/closer.out" 2>&1
same "the first client locks its range and closes" "$(printf 'open ok\nlock 0\nclose 0')" "$(cat "$work/closer.out")"
if python3 -c 'import fcntl, sys
f = open(sys.argv[1], "r+"); fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 10, 70)' "$srv/scratch/lk" 2>/dev/null; then
  fail "after another client's close, a process outside the server took the second client's range"
else
  ok "after another client's close, the second client's range is still locked outside the server"
fi
python3 -c 'import fcntl, sys
f = open(sys.argv[1], "r+"); fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 10, 50)' "$srv/scratch/lk" 2>/dev/null &&
  ok "the closed client's range is free" || fail "the closed client's range is still locked"
as_alice "$remfiles" open "$R/scratch/lk" 2 lock 70 10 3 close >"$work/third.out" 2>&1
same "a third client gets the locked status" "$(printf 'open ok\nlock 1234\nclose 0')" "$(cat "$work/third.out")"
wait "$keeper"
same "the second client kept its lock to its close" "$(printf 'open ok\nlock 0\nclose 0')" "$(cat "$work/keeper.out")"

# A "zak" directory of another user is not used.
other="$work/othertmp"
mkdir -p "$other/zak"; chmod 755 "$other"; chown 4002:4002 "$other/zak"; chmod 700 "$other/zak"
(cd "$srv/scratch" && as_alice A_TMPDIR="$other" CODE_PREFIX="$R/objs" "$cobexec" RC7 >"$work/cob.out" 2>&1)
same "another user's zak directory: the program still runs" 7 "$?"
same "another user's zak directory is left empty" "" "$(ls -A "$other/zak")"

# --- The error file on the server -------------------------------------------
cat >"$work/miss.asm" <<'EOF'
        .program MISS
        .data
RC:     .value x"0000"
NAME:   .value "NOSUCH"
        .desc
D-NAME: .descriptor type=10, size=6, at=NAME
        .code
        Call D-NAME
        Stop 0
EOF
"$objasm" "$work/miss.asm" -o "$srv/scratch/MISS.zak" || fail "assembling MISS"
chown 4001:4001 "$srv/scratch/MISS.zak"
(cd "$srv/scratch" && as_alice "$cobexec" -e "$R/logs/err.txt" MISS >"$work/cob.out" 2>&1)
same "a failing program with a remote error file" 255 "$?" || cat "$work/cob.out"
has "the error text is in the server's file" "NOSUCH: Program missing or inaccessible" "$srv/logs/err.txt"
same "the error file belongs to the user" 4001 "$(stat -c %u "$srv/logs/err.txt" 2>/dev/null)"
# An error file the server cannot open: the run says why, with the
# server's reason after the name.
(cd "$srv/scratch" && as_alice "$cobexec" -e "$R/nodir/err.txt" MISS >"$work/cob.out" 2>&1)
has "a remote error file in no directory: the server's reason" "$R/nodir/err.txt: No such file or directory" \
  "$work/cob.out"
(cd "$srv/scratch" && as_alice "$cobexec" -e "$R/closed/err.txt" MISS >"$work/cob.out" 2>&1)
has "a remote error file the user may not write: the server's reason" "$R/closed/err.txt: Permission denied" \
  "$work/cob.out"

# The same machine named by its own name with USE_LOCAL_SERVER: whether the
# name is remote is known only once the settings are read. The server runs
# in a mount namespace of its own where the error file's directory exists
# (a tmpfs seen by nobody else); the host name resolves to the loopback
# address here.
me=$(hostname)
printf '127.0.0.1 %s\n' "$me" >"$priv/hosts"
cat /etc/hosts >>"$priv/hosts"
mount --bind "$priv/hosts" /etc/hosts || fail "binding /etc/hosts"
mkdir "$work/srvonly"
port3=$("$peer" --free-port)
unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs "$1" && mkdir "$1/logs" && chown 4001:4001 "$1/logs" &&
  exec "$2" -start -f -e "$3" -t3 -n "$4"' sh "$work/srvonly" "$zakrcl" "$work/srv3.err" "$port3" >"$work/srv3.out" 2>&1 &
pid3=$!
started="$started $pid3"
i=0
while [ $i -lt 50 ] && ! grep -q "Started at" "$work/srv3.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
has "a server with a directory of its own started" "Started at" "$work/srv3.err"
mkdir "$work/run3"; cp "$srv/scratch/MISS.zak" "$work/run3/"; chown -R 4001:4001 "$work/run3"
(cd "$work/run3" && as_alice ZAKSERVER_PORT="$port3" "$cobexec" -e "@$me:$work/srvonly/logs/err.txt" MISS \
  >"$work/cob.out" 2>&1)
same "own host name, USE_LOCAL_SERVER: the run ends as the program does" 255 "$?" || cat "$work/cob.out"
theirs="/proc/$pid3/root$work/srvonly/logs/err.txt"
if [ -f "$theirs" ]; then
  has "own host name: the error text is in the server's file" "NOSUCH: Program missing or inaccessible" "$theirs"
  same "own host name: the server's file belongs to the mapped user" 4001 "$(stat -c %u "$theirs")"
else
  fail "own host name: no error file on the server"; cat "$work/cob.out"
fi
same "own host name: nothing was made under the local path" "" "$(ls -A "$work/srvonly")"
same "own host name: nothing was made in the working directory" "" "$(ls -A "$work/run3" | grep -v '^MISS.zak$')"
kill -TERM "$pid3"
wait "$pid3" 2>/dev/null

# A server with CODE_PREFIX: a simple name is searched along it and found
# in the second directory only.
mkdir -p "$srv/pa" "$srv/pb"; chmod 755 "$srv/pa" "$srv/pb"
echo "in pb" >"$srv/pb/ONLYB.txt"; chmod 644 "$srv/pb/ONLYB.txt"
port2=$("$peer" --free-port)
CODE_PREFIX="$srv/pa:$srv/pb" "$zakrcl" -start -f -e "$work/srv2.err" -t3 -n "$port2" >"$work/srv2.out" 2>&1 &
pid2=$!
started="$started $pid2"
i=0
while [ $i -lt 50 ] && ! grep -q "Started at" "$work/srv2.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
as_alice ZAKSERVER_PORT="$port2" "$remfiles" open "@127.0.0.1:ONLYB.txt" 0 read 5 close >"$work/files.out" 2>&1
same "a simple name is opened along the server's CODE_PREFIX" "read 5 in pb" "$(grep read "$work/files.out")"
kill -TERM "$pid2"
wait "$pid2" 2>/dev/null

kill -TERM "$pid"
wait "$pid" 2>/dev/null
started=""
e2e_finish
