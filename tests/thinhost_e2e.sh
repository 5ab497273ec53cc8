#!/bin/sh
# End-to-end checks of the user's machine through the thin client: cobexec
# runs as the application host of thinpeer (started as the remote call
# server would start it, with the connection in USE_SOCKET); the peer's
# store, registry and printer log stand for the display host's machine.
# Print files assigned to the spooler.
# usage: thinhost_e2e.sh OBJASM COBEXEC THINPEER
objasm=$1
cobexec=$2
peer=$3
. "$(dirname "$0")/e2e_lib.sh"

ok() {
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else
    echo "FAIL $1"
    echo "  log: $(cat "$work/log" 2>/dev/null)"
    echo "  stderr: $(cat "$work/err" 2>/dev/null)"
    failures=$((failures + 1))
  fi
}
has() { grep -qF -- "$1" "$work/log"; }
lacks() { ! grep -qF -- "$1" "$work/log"; }
count() { grep -cF -- "$1" "$work/log"; }

# run_host PEER-OPTIONS... -- COBEXEC-ARGUMENTS...: $rc is the runtime's
# exit status.
run_host() {
  opts=""
  while [ "$1" != "--" ]; do opts="$opts $1"; shift; done
  shift
  # shellcheck disable=SC2086
  "$peer" --log "$work/log" --store "$work/store" $opts -- "$cobexec" --app-host "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
}
mkdir -p "$work/store"

# ---- The spooler file system ----

# prt NAME PROGRAM STEPS...: a print file assigned to NAME, opened for
# output, the given WRITE steps, closed; the exit status is the file
# status's second character.
prt() {
  name=$1 prog=$2
  shift 2
  {
    cat <<EOF
        .program $prog
        .file org=1, access=1, kind=2, assign=D-FN, record=REC, status=D-FS, max=10
        .data
RC:     .value x"0000"
FNAME:  .value "$name"
REC:    .value "LINE      "
FS:     .value "  "
        .desc
        .word 0
D-FN:   .descriptor type=10, size=${#name}, at=FNAME
D-FS:   .descriptor type=10, size=2, at=FS
        .code
        File 0, 52, 4
EOF
    for step in "$@"; do printf '%s\n' "$step"; done
    cat <<'EOF'
        File 0, 10, 0
        Mov1NX FS, 1
        Stop 0
EOF
  } | asm "$prog.zak"
}

prt SPOOLER-DIRECT PRT2 "        File 0, 116" "        File 0, 116"
run_host -- PRT2
ok "SPOOLER-DIRECT opens a direct job with TC_SPOOLER2 101" $(has "<- TC_SPOOLER2/101" && has "open direct=1"; echo $?)
ok "two WRITE AFTER 1: two records each with its advance, no advance message" \
  $([ "$(count "print job=1 advance=")" -eq 2 ] && lacks "TC_SPOOLER2/103"; echo $?)
ok "CLOSE ends the job" $(has "close advance=0 job=1"; echo $?)
ok "the program ends with status 0" $([ "$rc" -eq 48 ]; echo $?)

# ADVANCING channel 2 (line 10 of COBLPFORM) from line 12: a page, then -9.
prt SPOOLER PRTC "        LdRegADirect 11
        Ext 8
        File 0, 116" "        LdRegADirect 10002
        Ext 8
        File 0, 116"
printf 'COBLPFORM 1:10::66\n' >"$work/lp.cfg"
run_host -- -c "$work/lp.cfg" PRTC
ok "SPOOLER opens a job that is not direct" $(has "open direct=0"; echo $?)
ok "ADVANCING channel 2 on line 12: a page advance, then -9 with the record" \
  $(has "advance job=1 by=10000" && has "print job=1 advance=-9 bytes 4"; echo $?)

# ---- The registry ----

# REG: DISPLAY_REG_CREATE_KEY under HKEY_CURRENT_USER, then a value set and
# queried back through the display host's registry; the exit status is the
# value's first byte.
asm REG.zak <<'EOF'
        .program REG
        .data
RC:     .value x"0000"
N-CK:   .value "DISPLAY_REG_CREATE_KEY"
N-SV:   .value "DISPLAY_REG_SET_VALUE_EX"
N-QV:   .value "DISPLAY_REG_QUERY_VALUE_EX"
HKCU:   .value "2147483649"
SUB:    .value "Software\\Zak"
KEY:    .value x"0000000000000000"
ONE:    .value "1"
DATA:   .value "hello"
FIVE:   .value "05"
VNAME:  .value "V"
TYPE:   .value x"0000000000000000"
BACK:   .value "          "
SIZE:   .value "10"
        .desc
D-CK:   .descriptor type=10, size=22, at=N-CK
D-SV:   .descriptor type=10, size=24, at=N-SV
D-QV:   .descriptor type=10, size=26, at=N-QV
D-HKCU: .descriptor type=16, size=10, at=HKCU, digits=10
D-SUB:  .descriptor type=10, size=12, at=SUB
D-KEY:  .descriptor type=10, size=8, at=KEY
D-ONE:  .descriptor type=16, size=1, at=ONE, digits=1
D-DATA: .descriptor type=10, size=5, at=DATA
D-FIVE: .descriptor type=16, size=2, at=FIVE, digits=2
D-VN:   .descriptor type=10, size=1, at=VNAME
D-TYPE: .descriptor type=10, size=8, at=TYPE
D-BACK: .descriptor type=10, size=10, at=BACK
D-SIZE: .descriptor type=16, size=2, at=SIZE, digits=2
        .code
        Param D-HKCU, 0
        Param D-SUB, 0
        Param D-KEY, 0
        Call D-CK
        Param D-HKCU, 0
        Param D-ONE, 0
        Param D-DATA, 0
        Param D-FIVE, 0
        Param D-VN, 0
        Call D-SV
        Param D-HKCU, 0
        Param D-VN, 0
        Param D-TYPE, 0
        Param D-BACK, 0
        Param D-SIZE, 0
        Call D-QV
        Mov1NX BACK, 1
        Stop 0
EOF
run_host -- REG
ok "DISPLAY_REG_CREATE_KEY reaches the display host's registry" \
  $(has '<- TC_REG_CREATE_KEY/0' && has 'key=0x80000001 "Software\Zak"'; echo $?)
ok "a value set through the display host comes back from it" \
  $(has '<- TC_REG_SET_VALUE_EX/0' && has '<- TC_REG_QUERY_VALUE_EX/0' && [ "$rc" -eq 104 ]; echo $?)

# ---- Automatic update ----

# RC7 ends with return code 7; the display host asks for the update at once,
# and its requests are handled inside the runtime's first wait.
asm RC7 <<'EOF'
        .program RC7
        .data
RC:     .value x"0000"
SEVEN:  .value x"0007"
        .code
        Mov2NX SEVEN, RC
        Stop 0
EOF
head -c 14336 /dev/zero | tr '\0' 'i' >"$work/zakthin.msi"
cat >"$work/upd.cfg" <<EOF
TC_INSTALLER_SERVER_FILE $work/zakthin.msi
TC_INSTALLER_CLIENT_FILE C:\\inst\\zakthin.msi
TC_DOWNLOAD_DIALOG 0
TC_SERVER_LOG_FILE +$work/upd.%c.log
EOF
printf 'old\n' >"$work/upd.pc7.log"
cat >"$work/upd.script" <<'EOF'
request 118 0 300 00
send 127 0 70633700 6c696e650a
send 127 0 2e2e2f7800 4c
EOF
run_host --script "$work/upd.script" -- -c "$work/upd.cfg" RC7
ok "an installer of one block: one TC_CACHE_BLOCK, the file in the display host's store" \
  $([ "$(count "<- TC_CACHE_BLOCK/0")" -eq 1 ] && cmp -s "$work/zakthin.msi" "$work/store/inst/zakthin.msi"; echo $?)
ok "the update is answered with success" $(has "<- TC_AUTO_UPDATE/0 id=300 flag=1 hdr=11 len=8 | | 01000000000001"; echo $?)
ok "the update log of pc7 is appended under TC_SERVER_LOG_FILE" \
  $([ "$(cat "$work/upd.pc7.log")" = "old${nl}line" ]; echo $?)
ok "a display host named ../x writes inside the directory" $([ "$(cat "$work/upd...x.log")" = L ]; echo $?)

: >"$work/empty.msi"
sed "s|$work/zakthin.msi|$work/empty.msi|" "$work/upd.cfg" >"$work/empty.cfg"
printf 'request 118 0 300 00\n' >"$work/empty.script"
run_host --script "$work/empty.script" -- -c "$work/empty.cfg" RC7
ok "an empty installer sends no block and still waits for the answer" \
  $(lacks "TC_CACHE_BLOCK" && has "<- TC_AUTO_UPDATE/0 id=300 flag=1" && [ -f "$work/store/inst/zakthin.msi" ] &&
    [ ! -s "$work/store/inst/zakthin.msi" ]; echo $?)

e2e_finish
