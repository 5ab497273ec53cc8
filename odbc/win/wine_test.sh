#!/bin/sh
# wine_test.sh CASE WINDIR STANDIN
# One test of vxodbc9.dll under wine: the stand-in SQL server runs natively
# on a loopback port chosen at run time, the cross-built harness (in WINDIR
# with the DLL) drives the driver in the prefix that WINE_RUN and
# WINEPREFIX name (cmake/wine-tests.cmake makes it).
set -u
case=$1 windir=$2 standin=$3
work=$(mktemp -d)
spid= bpid=
cleanup() {
  [ -n "$bpid" ] && kill "$bpid" 2>/dev/null && wait "$bpid" 2>/dev/null
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/out" ] && sed 's/^/  out: /' "$work/out"
  [ -f "$work/trace" ] && sed 's/^/  trace: /' "$work/trace"
  exit 1
}
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
dll=$(winpath "$windir/vxodbc9.dll")
harness=$windir/vxodbc-harness.exe

# start_standin [OPTION...]: the stand-in with alice/secret; sets $port.
start_standin() {
  "$standin" --hash alice secret >"$work/users"
  ASAN_OPTIONS=detect_leaks=0 "$standin" --data "$work" --port 0 --port-file "$work/port" --users "$work/users" \
    --trace "$work/trace" "$@" &
  spid=$!
  i=0
  while [ ! -s "$work/port" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done
  port=$(cat "$work/port" 2>/dev/null) || fail "the stand-in did not start"
}
# The harness's output without the console's carriage returns; its exit
# code.
# start_bridge [OPTION...]: the pipe bridge under wine for the stand-in's
# port, logging to $work/bridge; waits (bounded) until its pipe exists.
start_bridge() {
  "$WINE_RUN" exec "$WINEPREFIX" "$windir/vxsql-pipebridge.exe" --port "$port" --log "$(winpath "$work/bridge")" "$@" \
    >"$work/bridge.out" 2>&1 &
  bpid=$!
  i=0
  while ! grep -q ready "$work/bridge" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
  grep -q ready "$work/bridge" 2>/dev/null || { cat "$work/bridge.out"; fail "the pipe bridge did not start"; }
}
stop_standin() {
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
  spid=
  rm -f "$work/port" "$work/trace" "$work"/demo.db*
}
# certs: a test CA, another CA, and leaves of the test CA for 127.0.0.1
# (srv) and for another name (wrong).
certs() {
  (
    cd "$work" || exit 1
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=testca -keyout ca.key -out ca.pem &&
      openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=otherca -keyout other.key -out other.pem &&
      for leaf in srv:IP:127.0.0.1 wrong:DNS:other.example; do
        n=${leaf%%:*}
        echo "subjectAltName=${leaf#*:}" >"$n.ext"
        openssl req -newkey rsa:2048 -nodes -subj "/CN=$n" -keyout "$n.key" -out "$n.csr" &&
          openssl x509 -req -in "$n.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "$n.ext" \
            -out "$n.pem" || exit 1
      done
  ) >/dev/null 2>&1 || fail "openssl could not make the test certificates"
}
# A file name in the option text, whose colons separate options: the
# drive's colon is written as '*'.
optpath() { winpath "$1" | sed 's/^Z:/Z*/'; }
harness() {
  "$WINE_RUN" exec "$WINEPREFIX" ${WINE_XVFB:-} "$harness" "$dll" "$@" >"$work/raw" 2>&1
  rc=$?
  tr -d '\r' <"$work/raw" >"$work/out"
  return $rc
}
connstr() { echo "DRIVER={vxodbc9};HOST=127.0.0.1;DATABASE=demo;SERVICE=$port;UID=alice;PWD=${1:-secret}"; }

case $case in
  sql)
    start_standin
    harness sql "$(connstr)" || fail "connect and SQL"
    grep -qx connected "$work/out" || fail "not connected"
    printf 'row 1 one\nrow 2 two\n' >"$work/want"
    grep '^row' "$work/out" | cmp -s - "$work/want" || fail "rows differ"
    grep -q "attach alice demo tcp" "$work/trace" || fail "no TCP attach"
    ;;
  badpw)
    start_standin
    harness fail "$(connstr wrong)" || fail "a wrong password connected"
    grep -qx "state 28817" "$work/out" || fail "no 28817"
    grep -qx "native -20228" "$work/out" || fail "no -20228"
    ;;
  shm)
    start_standin
    start_bridge
    harness sql "$(connstr)" || fail "connect and SQL over shared memory"
    grep -q "attach alice demo tcp" "$work/trace" || fail "the bridge did not reach the stand-in"
    [ "$(grep -c '^session [0-9]*$' "$work/bridge")" -eq 1 ] || { cat "$work/bridge"; fail "not one session"; }
    # More than the first section's 4,096 bytes each way.
    harness long "$(connstr)" 6000 || fail "a long value over shared memory"
    grep -qx "long ok 6000" "$work/out" || fail "the long value came back changed"
    grep -q "request section 6[0-9]* bytes" "$work/bridge" || { cat "$work/bridge"; fail "no larger request section"; }
    grep -q "reply section 6[0-9]* bytes" "$work/bridge" || { cat "$work/bridge"; fail "no larger reply section"; }
    [ "$(grep -c '^session [0-9]*$' "$work/bridge")" -eq 2 ] || fail "the second connect did not use shared memory"
    ;;
  shm_978)
    start_standin
    start_bridge --deny-978
    harness sql "$(connstr)" || fail "connect after the grant"
    pid=$(sed -n 's/^denied //p' "$work/bridge")
    [ -n "$pid" ] || { cat "$work/bridge"; fail "the bridge did not ask for access"; }
    grep -qx "session $pid" "$work/bridge" || { cat "$work/bridge"; fail "no session after the grant"; }
    ;;
  dsn)
    start_standin
    key='HKCU\Software\ODBC\ODBC.INI\demo'
    "$WINE_RUN" reg "$WINEPREFIX" "$key" Driver vxodbc9 || fail "reg add"
    "$WINE_RUN" reg "$WINEPREFIX" "$key" Host 127.0.0.1 || fail "reg add"
    "$WINE_RUN" reg "$WINEPREFIX" "$key" Database demo || fail "reg add"
    "$WINE_RUN" reg "$WINEPREFIX" "$key" Service "$port" || fail "reg add"
    harness dsn demo alice secret || fail "SQLConnect to the registry's data source"
    grep -qx "row 7 seven" "$work/out" || fail "no row"
    # A data source the registry lacks has no host: -301.
    harness dsn nosuch alice secret && fail "an unknown data source connected"
    grep -q "Host and Database must be specified" "$work/out" || fail "no -301 text"
    ;;
  logon_dh)
    start_standin --logon dh
    harness sql "$(connstr)" || fail "connect with the key exchange"
    grep -q "attach alice demo tcp" "$work/trace" || fail "no attach"
    harness fail "$(connstr wrong)" || fail "a wrong password connected with the key exchange"
    grep -qx "state 28817" "$work/out" || fail "no 28817"
    ;;
  tls)
    certs
    start_standin --tls "$work/srv.pem" "$work/srv.key"
    harness sql "$(connstr);SSL=BASIC" || fail "SSL=BASIC"
    grep -q "attach alice demo tls" "$work/trace" || fail "no TLS attach"
    stop_standin
    start_standin --tls "$work/srv.pem" "$work/srv.key"
    harness sql "$(connstr);SSL=$(optpath "$work/ca.pem")" || fail "the test CA's certificate file"
    grep -q "attach alice demo tls" "$work/trace" || fail "no TLS attach with the certificate file"
    # Another CA's file, and a certificate for another name: -18104.
    harness fail "$(connstr);SSL=$(optpath "$work/other.pem")" || fail "another CA's file connected"
    grep -qx "native -18104" "$work/out" || fail "no -18104 for another CA"
    stop_standin
    start_standin --tls "$work/wrong.pem" "$work/wrong.key"
    harness fail "$(connstr);SSL=$(optpath "$work/ca.pem")" || fail "a certificate for another host connected"
    grep -qx "native -18104" "$work/out" || fail "no -18104 for another host"
    harness sql "$(connstr);SSL=BASIC" || fail "SSL=BASIC checks nothing"
    # With the connection time-out the socket is non-blocking: TLS waits.
    harness timeout "$(connstr);SSL=BASIC" "select 1, 'x'"
    grep -qx "row 1 x" "$work/out" || fail "TLS with the connection time-out"
    ;;
  timeout)
    start_standin --delay 5000
    harness timeout "$(connstr)" "create table d (x integer)" || fail "the delayed query did not fail"
    grep -qx "native -30034" "$work/out" || fail "no -30034"
    ms=$(sed -n 's/^elapsed //p' "$work/out")
    [ -n "$ms" ] && [ "$ms" -lt 3000 ] || fail "took ${ms:-?} ms"
    ;;
  completion)
    start_standin
    # connection string | completion | result | what the diagnostics hold
    while IFS='|' read -r cs mode want text; do
      harness completion "$cs" "$mode" || fail "harness"
      grep -qx "result $want" "$work/out" || fail "\"$cs\" with completion $mode did not give $want"
      [ -z "$text" ] || grep -q "$text" "$work/out" || fail "\"$cs\" with completion $mode: no \"$text\""
    done <<EOF
HOST=127.0.0.1;DATABASE=demo;SERVICE=$port;UID=alice;PWD=secret|0|-1|state IM007
DRIVER={vxodbc9};HOST=127.0.0.1;SERVICE=$port;UID=alice;PWD=secret|0|-1|Host and Database must be specified
$(connstr)|99|-1|state HY110
$(connstr)|1|0|
$(connstr wrong)|0|-1|native -20228
EOF
    ;;
  shm_dead)
    # The server process ends while a request waits: the driver notices
    # and fails the request instead of waiting on.
    start_standin --delay 4000
    start_bridge
    ( harness timeout "$(connstr)" "create table d (x integer)" ) &
    hpid=$!
    i=0
    while ! grep -q "^session" "$work/bridge" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
    sleep 1
    "$WINE_RUN" exec "$WINEPREFIX" taskkill /F /IM vxsql-pipebridge.exe >/dev/null 2>&1 || fail "taskkill"
    wait "$hpid"
    rc=$?
    [ $rc -eq 0 ] || fail "the request did not fail when the server ended (harness $rc)"
    grep -q "^native -30" "$work/out" || fail "no network error"
    ms=$(sed -n 's/^elapsed //p' "$work/out")
    [ -n "$ms" ] && [ "$ms" -lt 3500 ] || fail "took ${ms:-?} ms"
    ;;
  dialog_ok)
    start_standin
    harness dialog "DRIVER={vxodbc9};HOST=127.0.0.1;DATABASE=demo;SERVICE=$port;UID=alice" secret || fail "harness"
    grep -qx "dialog host=127.0.0.1 database=demo uid=alice pwd= service=$port" "$work/out" ||
      fail "the dialog did not show the connection string's values"
    grep -qx "result 0" "$work/out" || fail "OK did not connect"
    grep -qx "row 1 one" "$work/out" || fail "no row"
    ;;
  dialog_cancel)
    start_standin
    harness dialog "$(connstr)" CANCEL || fail "harness"
    grep -qx "dialog host=127.0.0.1 database=demo uid=alice pwd=secret service=$port" "$work/out" || fail "no dialog"
    grep -qx "result 100" "$work/out" || fail "Cancel did not give SQL_NO_DATA"
    grep -qx "text .*User cancelled operation" "$work/out" || fail "no cancel diagnostic"
    ;;
  dialog_badpw)
    start_standin
    harness dialog "DRIVER={vxodbc9};HOST=127.0.0.1;DATABASE=demo;SERVICE=$port;UID=alice" wrong secret || fail "harness"
    grep -qx "box Authorization failure" "$work/out" || fail "no Authorization failure box"
    [ "$(grep -c "^dialog .* pwd= " "$work/out")" -eq 2 ] || fail "the dialog did not come back with an empty password"
    grep -qx "result 0" "$work/out" || fail "the second OK did not connect"
    ;;
  winlayer)
    t=$windir/vxsql-winlayer-test.exe
    "$WINE_RUN" exec "$WINEPREFIX" "$t" >"$work/out" 2>&1 || fail "the socket layer's cases"
    "$WINE_RUN" reg "$WINEPREFIX" 'HKLM\SOFTWARE\Plexidor\Vexelon SQL' DEFAULT_DIR 'C:\vx\root' || fail "reg add"
    "$WINE_RUN" exec "$WINEPREFIX" "$t" --registry 'C:\vx\root' >"$work/out" 2>&1 ||
      fail "the socket layer's cases with the installation directory"
    ;;
  dialog_nodsn)
    # Every field given but neither DSN nor DRIVER: the box, then the
    # dialog (whose Cancel ends the call) instead of the box without end.
    start_standin
    harness dialog_complete "HOST=127.0.0.1;DATABASE=demo;SERVICE=$port;UID=alice;PWD=secret" CANCEL || fail "harness"
    grep -qx "box Datasource name required" "$work/out" || fail "no Datasource name required box"
    grep -q "^dialog host=127.0.0.1 " "$work/out" || fail "no dialog after the box"
    grep -qx "result 100" "$work/out" || fail "Cancel did not end the call"
    ;;
  wep)
    harness entry || fail "the entry routine refused a thread's attach or detach"
    harness wep "$(winpath "$work/wep")" || { cat "$work/wep"; fail "writes after WEP did not fail"; }
    tr -d '\r' <"$work/wep" | grep -qx "wep 0" || fail "WEP's result"
    ;;
  *) fail "unknown case $case" ;;
esac
echo "PASS: $case"
