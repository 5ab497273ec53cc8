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

e2e_finish
