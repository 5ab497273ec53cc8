#!/bin/sh
# End-to-end checks of the user's machine through the thin client: cobexec
# runs as the application host of thinpeer (started as the remote call
# server would start it, with the connection in USE_SOCKET); the peer's
# store, registry and printer log stand for the display host's machine.
# Print files assigned to the spooler, CALL and CANCEL of the display
# host's routines, the file and program routines on its machine, the
# registry and the automatic update.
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

# Not an application host: no printer behind the spooler names, so the OPEN
# fails and no local file of that name is made.
asm PRTO.zak <<'EOF'
        .program PRTO
        .file org=1, access=1, kind=2, assign=D-FN, record=REC, status=D-FS, max=10
        .data
RC:     .value x"0000"
FNAME:  .value "SPOOLER-DIRECT"
REC:    .value "LINE      "
FS:     .value "  "
        .desc
        .word 0
D-FN:   .descriptor type=10, size=14, at=FNAME
D-FS:   .descriptor type=10, size=2, at=FS
        .code
        File 0, 52, 4
        Mov1NX FS, 1
        Stop 0
EOF
run "$cobexec" PRTO
ok "without a display host the OPEN of SPOOLER-DIRECT fails" \
  $([ "$rc" -ne 48 ] && [ "$rc" -ne 0 ] && [ ! -e "$work/SPOOLER-DIRECT" ]; echo $?)
run_host -- PRTO
ok "... and with one it opens" $([ "$rc" -eq 48 ] && has "open direct=1"; echo $?)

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

# ---- Routines of the display host's machine ----

# calls FILE PROGRAM: a program built from the steps on standard input, one
# a line: "ROUTINE|ARG|ARG..." CALLs ROUTINE with the arguments (texts;
# "#N" an unsigned display number), "!ROUTINE|..." the same ON EXCEPTION;
# "exit S.A" ends with the first byte of step S's argument A (from 1) as
# the exit status. Otherwise the exit status is RETURN-CODE.
calls() {
  awk -v prog="$2" '
    function esc(t) { gsub(/\\/, "\\\\\\\\", t); return t }
    { steps[++n] = $0 }
    END {
      print "        .program " prog
      print "        .data"
      print "RC:     .value x\"0000\""
      for (s = 1; s <= n; s++) {
        if (steps[s] ~ /^exit /) continue
        line = steps[s]; sub(/^!/, "", line)
        k = split(line, f, "|")
        for (a = 1; a <= k; a++) {
          t = f[a]; if (t ~ /^#/) t = substr(t, 2)
          data = data sprintf("S%dA%d: .value \"%s\"\n", s, a - 1, esc(t))
          if (f[a] ~ /^#/) desc = desc sprintf("D%dA%d: .descriptor type=16, size=%d, at=S%dA%d, digits=%d\n", s, a - 1, length(t), s, a - 1, length(t))
          else desc = desc sprintf("D%dA%d: .descriptor type=10, size=%d, at=S%dA%d\n", s, a - 1, length(t), s, a - 1)
        }
        count[s] = k
      }
      printf "%s", data
      print "        .desc"
      print "        .word 0"
      printf "%s", desc
      print "        .code"
      for (s = 1; s <= n; s++) {
        if (steps[s] ~ /^exit /) {
          split(substr(steps[s], 6), w, ".")
          printf "        Mov1NX S%dA%d, 1\n", w[1], w[2]
          continue
        }
        if (steps[s] ~ /^!/) print "        Ext 80"
        for (a = 1; a < count[s]; a++) printf "        Param D%dA%d, 0\n", s, a
        printf "        Call D%dA0\n", s
      }
      print "        Stop 0"
    }' | asm "$1"
}

# CALL "@[DISPLAY]:R": the display host's answer of result 1 gives the
# item back; another result leaves it and still sets RETURN-CODE.
printf '@[DISPLAY]:R|abc\nexit 1.1\n' | calls CALLR.zak CALLR
printf 'answer 111 00000001 00000000 00000003 0010 0000 58595a 0000 0000002a 00000007\n' >"$work/call1.script"
run_host --script "$work/call1.script" -- CALLR
ok "CALL \"@[DISPLAY]:R\" runs R on the display host with its argument" \
  $(has '<- TC_CALL/0' && has 'routine="R" count=1' && has '616263'; echo $?)
ok "result 1: the parameter comes back into the item" $([ "$rc" -eq 88 ]; echo $?)
printf 'answer 111 00000000 0000002b 00000000\n' >"$work/call0.script"
run_host --script "$work/call0.script" -- CALLR
ok "another result: the item stays as it was" $([ "$rc" -eq 97 ]; echo $?)
printf '@[DISPLAY]:R|abc\n' | calls CALLRC.zak CALLRC
run_host --script "$work/call0.script" -- CALLRC
ok "the routine's return code reaches RETURN-CODE" $([ "$rc" -eq 43 ]; echo $?)
# No usable answer: call error 1, fatal without ON EXCEPTION (its message
# in the display host's message box).
run_host -- CALLR
ok "a CALL the display host does not answer is call error 1" \
  $([ "$rc" -eq 255 ] && has '<- TC_W_MESSAGE_BOX/0' && has '"@[DISPLAY]:R: Program missing or inaccessible'; echo $?)
printf '!@[DISPLAY]:R|abc\nexit 1.1\n' | calls CALLX.zak CALLX
run_host -- CALLX
ok "... and ON EXCEPTION goes on behind the CALL" $([ "$rc" -eq 97 ]; echo $?)
# CANCEL of the routine reaches the display host too.
asm CANR.zak <<'EOF'
        .program CANR
        .data
RC:     .value x"0000"
NAME:   .value "@[DISPLAY]:R"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=12, at=NAME
        .code
        Cancel D-NAME
        Stop 0
EOF
run_host -- CANR
ok "CANCEL \"@[DISPLAY]:R\" sends TC_CANCEL for R" $(has '<- TC_CANCEL/0' && has 'routine="R" flag=0'; echo $?)
# Without a display host the prefixed name is an ordinary missing program.
run "$cobexec" CALLX
ok "without a display host the CALL is call error 1 and ON EXCEPTION goes on" $([ "$rc" -eq 97 ]; echo $?)

# ---- Files of the display host's machine ----

head -c 14336 /dev/zero | tr '\0' 'a' >"$work/full.txt"
head -c 14337 /dev/zero | tr '\0' 'b' >"$work/more.txt"
: >"$work/none.txt"
mkdir -p "$work/store/up"
head -c 100 /dev/zero | tr '\0' 'u' >"$work/store/up/u.txt"
# copy_run PROGRAM FROM TO: one C$COPY; its RETURN-CODE is $rc.
copy_run() {
  printf 'C$COPY|%s|%s\n' "$2" "$3" | calls "$1.zak" "$1"
  run_host -- "$1"
}
copy_run DL1 "$work/full.txt" '@[DISPLAY]:C:\dl\full.txt'
ok "C\$COPY to the display host: a file of 14336 bytes announces 1 block and arrives" \
  $([ "$rc" -eq 0 ] && has '"C:\dl\full.txt" 1 14336 |' && [ "$(count "<- TC_CACHE_BLOCK/0")" -eq 1 ] &&
    cmp -s "$work/full.txt" "$work/store/dl/full.txt"; echo $?)
copy_run DL2 "$work/more.txt" '@[DISPLAY]:C:\dl\more.txt'
ok "... 14337 bytes announce 2 blocks" \
  $([ "$rc" -eq 0 ] && has '"C:\dl\more.txt" 2 14337 |' && [ "$(count "<- TC_CACHE_BLOCK/0")" -eq 2 ] &&
    cmp -s "$work/more.txt" "$work/store/dl/more.txt"; echo $?)
copy_run DL0 "$work/none.txt" '@[DISPLAY]:C:\dl\none.txt'
ok "... an empty file announces 0 blocks and sends none" \
  $([ "$rc" -eq 0 ] && has '"C:\dl\none.txt" 0 0 |' && lacks "TC_CACHE_BLOCK" && [ -f "$work/store/dl/none.txt" ]; echo $?)
copy_run UP '@[DISPLAY]:C:\up\u.txt' "$work/got.txt"
ok "C\$COPY from the display host: the upload is written here" \
  $([ "$rc" -eq 0 ] && has '<- TC_C_COPY/0' && cmp -s "$work/store/up/u.txt" "$work/got.txt"; echo $?)
copy_run ON '@[DISPLAY]:C:\up\u.txt' '@[DISPLAY]:C:\up\v.txt'
ok "C\$COPY with both names on the display host copies there" \
  $([ "$rc" -eq 0 ] && cmp -s "$work/store/up/u.txt" "$work/store/up/v.txt"; echo $?)
copy_run MISSUP '@[DISPLAY]:C:\up\nothing.txt' "$work/nothing.txt"
ok "C\$COPY of a file the display host lacks: RETURN-CODE 1, nothing written" \
  $([ "$rc" -eq 1 ] && [ ! -e "$work/nothing.txt" ]; echo $?)

printf 'C$MAKEDIR|@[DISPLAY]:C:\\made\n' | calls MKD.zak MKD
run_host -- MKD
ok "C\$MAKEDIR makes the directory on the display host" $([ "$rc" -eq 0 ] && [ -d "$work/store/made" ]; echo $?)
printf 'CBL_DELETE_DIR|@[DISPLAY]:C:\\made\n' | calls RMD.zak RMD
run_host -- RMD
ok "CBL_DELETE_DIR removes it" $([ "$rc" -eq 0 ] && [ ! -e "$work/store/made" ]; echo $?)
printf 'C$DELETE|@[DISPLAY]:C:\\up\\v.txt\n' | calls DEL.zak DEL
run_host -- DEL
ok "C\$DELETE deletes the display host's file" $([ "$rc" -eq 0 ] && [ ! -e "$work/store/up/v.txt" ]; echo $?)
run_host -- DEL
ok "... and a file it lacks is RETURN-CODE 1" $([ "$rc" -eq 1 ]; echo $?)
# C$FILEINFO: the record's byte 7 is the size's low byte (100).
printf 'C$FILEINFO|@[DISPLAY]:C:\\up\\u.txt|................\n' | calls FINFO.zak FINFO
run_host -- FINFO
ok "C\$FILEINFO asks the display host: RETURN-CODE 0 for its file" \
  $([ "$rc" -eq 0 ] && has '<- TC_C_FILEINFO/0' && has 'name="C:\up\u.txt"'; echo $?)
printf 'C$FILEINFO|@[DISPLAY]:C:\\up\\none|................\n' | calls FNONE.zak FNONE
run_host -- FNONE
ok "... a file it lacks: the display host's status is RETURN-CODE" $([ "$rc" -eq 2 ]; echo $?)
# C$CHDIR with an empty name asks (method 1, the answer carries method 0)
# and the item receives the display host's directory.
printf 'C$CHDIR|@[DISPLAY]:C:\\up\nC$CHDIR|@[DISPLAY]:         \nexit 2.1\n' | calls CHD.zak CHD
run_host -- CHD
ok "C\$CHDIR changes the display host's directory, and an empty name asks it with method 1" \
  $(has '<- TC_C_CHDIR/0' && has '<- TC_C_CHDIR/1' && has '-> TC_C_CHDIR/0' && [ "$rc" -eq 67 ]; echo $?)
# A listing: open (handle 1), the next name into a 20-byte item, close.
printf 'C$LIST-DIRECTORY|#1|@[DISPLAY]:C:\\up|*\nC$LIST-DIRECTORY|#2|#1|....................\nC$LIST-DIRECTORY|#3|#1\nexit 2.3\n' |
  calls LST.zak LST
run_host -- LST
ok "C\$LIST-DIRECTORY lists the display host's directory" \
  $(has '<- TC_C_LISTDIR/1' && has '<- TC_C_LISTDIR/2' && has '<- TC_C_LISTDIR/3' && [ "$rc" -eq 117 ]; echo $?)

# C$RESOURCE loads on the display host (RETURN-CODE its handle) and
# releases the handle there.
printf 'C$RESOURCE|#2|#42\nC$RESOURCE|#1|pic.res\n' | calls RES.zak RES
printf 'answer 64 0000002a\n' >"$work/res.script"
run_host --script "$work/res.script" -- RES
ok "C\$RESOURCE loads and releases on the display host" \
  $([ "$rc" -eq 42 ] && has '<- TC_C_RESOURCE_DESTROY/0' && has '<- TC_C_RESOURCE_LOAD/0'; echo $?)

# ---- Programs of the display host's machine ----

printf 'C$RUN|@[DISPLAY]:notepad x.txt\n' | calls CRUN.zak CRUN
run_host -- CRUN
ok "C\$RUN starts the command on the display host with flags 17" \
  $([ "$rc" -eq 0 ] && has 'cmd="notepad x.txt" flags=17'; echo $?)
printf 'answer 81 00000007\n' >"$work/start.script"
run_host --script "$work/start.script" -- CRUN
ok "... and its result is RETURN-CODE" $([ "$rc" -eq 7 ]; echo $?)

e2e_finish
