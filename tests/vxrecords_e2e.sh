#!/bin/sh
# End-to-end tests of COBOL records on indexed files kept by the engine:
# assembled programs under cobexec with DEFAULT_FILESYSTEM=vexel against
# vexel-standin, with the operations on the server, with checksums and in
# the client, print the statuses and records they print on our own indexed
# files: WRITEs with a duplicate, READ by the primary and the alternate
# key, START and READ NEXT to the end, REWRITE and DELETE, READ PREVIOUS
# from the end, START greater on a key with duplicates, START equal on a
# partial key; variable-length records; a record locked by another
# process. The one difference is the duplicate alternate key: the engine
# reports no file error 101, so that WRITE gives "00" where our files
# give "02".
# usage: vxrecords_e2e.sh COBEXEC OBJASM STANDIN
cobexec=$1
objasm=$2
standin=$3
. "$(dirname "$0")/e2e_lib.sh"
unset VEXEL_LIB VEXEL_DETACH VEXEL_LOG VEXEL_CONF VEXEL_CONF_DUMP DEFAULT_IDX_FILESYSTEM DEFAULT_FILESYSTEM || true
unset FILE_STATUS_CODES FILE_CONDITION ERRORS_OK WAIT_FOR_LOCKS EXTRA_KEYS_OK FILE_PREFIX || true

mkdir "$work/srv"
"$standin" --data "$work/srv" --port 0 --port-file "$work/port" 2>"$work/standin.err" &
spid=$!
holder=
trap 'kill $spid $holder 2>/dev/null; wait $spid 2>/dev/null; rm -rf "$work"' EXIT
i=0
while [ ! -s "$work/port" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done
port=$(cat "$work/port")

# prog NAME FILE-OPERANDS [FILENAME]: a program with one file (rec.dat
# unless named), its code from standard input. Records of 10 bytes (REC) or, for variable lengths, up to 100
# (VREC with the DEPENDING ON item LEN).
prog() {
  {
    cat <<EOF
        .program $1
        .convflags 0x0002
        .stackwords 4
        .file $2
        .data
RC:     .value x"0000"
FNAME:  .value "${3:-rec.dat}"
REC:    .space 10
VREC:   .space 100
FS:     .value "  "
LEN:    .value "000"
K0:     .value "0000AAA1AA"
K1:     .value "0001AAA1BB"
K2:     .value "0002AAA2CC"
K3:     .value "0003AAA3DD"
K9:     .value "0009AAA9EE"
KX:     .value "0002AAA8XX"
A1:     .value "xxxxAAA1xx"
A3:     .value "xxxxAAA3xx"
L30:    .value "030"
L80:    .value "080"
L50:    .value "050"
LOCKED: .value "LOCKED"
UNLK:   .value "UNLOCKED"
TWO:    .value "2"
SLEEP:  .value "C\$SLEEP"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-VREC: .descriptor type=10, size=100, at=VREC
D-VKEY: .descriptor type=10, size=4, at=VREC
D-FS:   .descriptor type=10, size=2, at=FS
D-LEN:  .descriptor type=16, size=3, at=LEN, digits=3
D-K0:   .descriptor type=10, size=10, at=K0
D-K1:   .descriptor type=10, size=10, at=K1
D-K2:   .descriptor type=10, size=10, at=K2
D-K3:   .descriptor type=10, size=10, at=K3
D-K9:   .descriptor type=10, size=10, at=K9
D-KX:   .descriptor type=10, size=10, at=KX
D-A1:   .descriptor type=10, size=10, at=A1
D-A3:   .descriptor type=10, size=10, at=A3
D-L30:  .descriptor type=16, size=3, at=L30, digits=3
D-L80:  .descriptor type=16, size=3, at=L80, digits=3
D-L50:  .descriptor type=16, size=3, at=L50, digits=3
D-LOCK: .descriptor type=10, size=6, at=LOCKED
D-TWO:  .descriptor type=16, size=1, at=TWO, digits=1
D-UNLK: .descriptor type=10, size=8, at=UNLK
D-SLP:  .descriptor type=10, size=7, at=SLEEP
        .code
EOF
    cat
    echo "        Stop 0"
  } | asm "$1.zak"
}
fs='        Ext 120, 0xC0, D-FS >> 8, D-FS & 255'
rec='        Ext 120, 0xC0, D-REC >> 8, D-REC & 255'
len='        Ext 120, 0xC0, D-LEN >> 8, D-LEN & 255'
idx='org=3, access=3, assign=D-FN, record=REC, status=D-FS, max=10, keys="0:4;4:4*"'
var='org=3, access=3, variable=1, assign=D-FN, record=VREC, status=D-FS, max=100, min=10, depend=D-LEN, keys="0:4"'
# set ITEM: REC becomes ITEM.
set_rec() { printf '        LdB %s\n        StBA D-REC\n' "$1"; }

{
  echo "        File 0, 52, 4"
  for k in D-K3 D-K1 D-K2 D-K2 D-K0; do set_rec $k; echo "        File 0, 116"; echo "$fs"; done
  echo "        File 0, 10, 0"; echo "$fs"
  echo "        File 0, 52, 6"
  # READ by the primary key, by the alternate key, of a missing key
  set_rec D-K2; echo "        File 0, 60, 0"; echo "$fs"; echo "$rec"
  set_rec D-A3; echo "        File 0, 60, 1"; echo "$fs"; echo "$rec"
  set_rec D-K9; echo "        File 0, 60, 0"; echo "$fs"
  # START not less than 0001, three READ NEXT, the end, past the end
  set_rec D-K1; echo "        File 0, 86, 0x40"; echo "$fs"
  for n in 1 2 3 4; do echo "        File 0, 62"; echo "$fs"; echo "$rec"; done
  echo "        File 0, 62"; echo "$fs"
  # REWRITE and DELETE by key; READ of the deleted key
  set_rec D-KX; echo "        File 0, 66"; echo "$fs"
  echo "        File 0, 18"; echo "$fs"
  echo "        File 0, 60, 0"; echo "$fs"
  # READ PREVIOUS from the end: descending keys, then the end
  set_rec D-K9; echo "        File 0, 86, 0x90"; echo "$fs"
  for n in 1 2 3; do echo "        Ext 45, 0"; echo "$fs"; echo "$rec"; done
  echo "        Ext 45, 0"; echo "$fs"
  # START greater on the alternate key AAA1, which two records hold
  set_rec D-A1; echo "        File 0, 86, 0x81"; echo "$fs"
  echo "        File 0, 62"; echo "$fs"; echo "$rec"
  # START equal on the first 3 bytes of 0003: the first key beginning 000
  set_rec D-K3; echo "        LdRegADirect 3"; echo "        File 0, 86, 0x20"; echo "$fs"
  echo "        File 0, 62"; echo "$fs"; echo "$rec"
  echo "        File 0, 10, 0"
} | prog RECS "$idx"

# Variable-length records: 30 and 80 bytes written, read back by key; the
# second rewritten to 50 bytes.
{
  echo "        File 0, 52, 4"
  echo "        LdB D-K1"; echo "        StBA D-VKEY"; echo "        LdB D-L30"; echo "        File 0, 116"; echo "$fs"
  echo "        LdB D-K2"; echo "        StBA D-VKEY"; echo "        LdB D-L80"; echo "        File 0, 116"; echo "$fs"
  echo "        File 0, 10, 0"
  echo "        File 0, 52, 2"
  for k in D-K1 D-K2; do
    echo "        LdB $k"; echo "        StBA D-VKEY"; echo "        File 0, 60, 0"; echo "$fs"; echo "$len"
  done
  echo "        File 0, 10, 0"
  # REWRITE of 0002 to 50 bytes, read back
  echo "        File 0, 52, 6"
  echo "        LdB D-K2"; echo "        StBA D-VKEY"; echo "        LdB D-L50"; echo "        File 0, 66"; echo "$fs"
  echo "        File 0, 60, 0"; echo "$fs"; echo "$len"
  echo "        File 0, 10, 0"
} | prog VAR "$var" var.dat

# Locks between two processes: HOLD reads 0001 with lock, shows LOCKED and
# keeps the lock until a line comes on its standard input (however long a
# busy machine takes to run TAKE and PEEK), then unlocks and shows UNLOCKED;
# TAKE reads it with lock, PEEK without (OPEN INPUT).
prog HOLD "$idx" <<EOF
        File 0, 52, 6
$(set_rec D-K1)
        File 0, 56, 0
        Ext 120, 0xC0, D-LOCK >> 8, D-LOCK & 255
        Ext 121, 0x80, D-A1 >> 8, D-A1 & 255
        File 0, 114
        Ext 120, 0xC0, D-UNLK >> 8, D-UNLK & 255
        Param D-TWO, 0
        Call D-SLP
        Param D-TWO, 0
        Call D-SLP
        File 0, 10, 0
EOF
prog TAKE "$idx" <<EOF
        File 0, 52, 6
$(set_rec D-K1)
        File 0, 56, 0
$fs
        File 0, 10, 0
EOF
prog PEEK "$idx" <<EOF
        File 0, 52, 2
$(set_rec D-K1)
        File 0, 60, 0
$fs
$rec
        File 0, 10, 0
EOF

# runs LABEL ALTDUP [WRITES]: every program on the current file system, the
# statuses and records checked against our own files' (ALTDUP the status of
# the duplicate alternate key; WRITES the statuses of the five WRITEs and
# the CLOSE, by default the duplicate on its own WRITE).
runs() {
  check "$1: statements, statuses and records" 0 "${3:-00${nl}00${nl}00${nl}22${nl}$2${nl}00}${nl}\
00${nl}0002AAA2CC${nl}00${nl}0003AAA3DD${nl}23${nl}\
00${nl}00${nl}0001AAA1BB${nl}00${nl}0002AAA2CC${nl}00${nl}0003AAA3DD${nl}10${nl}0003AAA3DD${nl}46${nl}\
00${nl}00${nl}23${nl}\
00${nl}00${nl}0003AAA3DD${nl}00${nl}0001AAA1BB${nl}00${nl}0000AAA1AA${nl}10${nl}\
00${nl}00${nl}0003AAA3DD${nl}\
00${nl}00${nl}0000AAA1AA" "" -- "$cobexec" RECS
  check "$1: variable-length records keep their lengths" 0 \
    "00${nl}00${nl}00${nl}030${nl}00${nl}080${nl}00${nl}00${nl}050" "" -- "$cobexec" VAR
  rm -f hold.in hold.out
  mkfifo hold.in
  "$cobexec" HOLD >hold.out 2>&1 <hold.in &
  holder=$!
  exec 3>hold.in
  i=0
  while ! grep -q LOCKED hold.out 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  check "$1: a record locked by another process" 0 "99" "" -- env WAIT_FOR_LOCKS=0 "$cobexec" TAKE
  check "$1: ... read without lock" 0 "00${nl}0001AAA1BB" "" -- "$cobexec" PEEK
  echo go >&3
  exec 3>&-
  i=0
  while ! grep -q UNLOCKED hold.out 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  check "$1: ... locked after the holder's UNLOCK" 0 "00" "" -- env WAIT_FOR_LOCKS=2 "$cobexec" TAKE
  wait "$holder"
  holder=
}

runs "our indexed files" 02
rm -f rec.dat* var.dat*

# The speed features change no result: records read ahead, the open-file
# pool, start on read and delete current, on the server and (without the
# ones that need it) in the client. With batch addition too (all five on),
# the duplicate is reported when its batch is sent, by design: batches of
# 3 send K3 K1 K2 on the third WRITE, the CLOSE sends the duplicate K2
# and K0, reports the duplicate's "22" and keeps K0 (which the reads
# below find); a batch of 10 sends all five at the CLOSE, with the same
# result.
speed='<prefetch records="3">yes</prefetch><inpool>yes</inpool><startonread>yes</startonread><delcurrent>yes</delcurrent>'
batched="00${nl}00${nl}00${nl}00${nl}00${nl}22"
for mode in server checksums client speed speed-client all-five all-five-client all-five-close; do
  pool="" writes=""
  case $mode in
  server) opts="" ;;
  checksums) opts='<rpc crc="yes">yes</rpc>' ;;
  client) opts='<rpc>no</rpc>' ;;
  speed) opts=$speed pool='<filepool size="4">yes</filepool>' ;;
  speed-client) opts="<rpc>no</rpc>$speed" ;;
  all-five) opts="$speed<batchadd records=\"3\">yes</batchadd>" pool='<filepool size="4">yes</filepool>' writes=$batched ;;
  all-five-client) opts="<rpc>no</rpc>$speed<batchadd records=\"3\">yes</batchadd>" writes=$batched ;;
  # a batch of 10: all five go at the CLOSE, the duplicate fourth
  all-five-close) opts="$speed<batchadd records=\"10\">yes</batchadd>" writes=$batched ;;
  esac
  cat >"$work/vexel.conf" <<EOF2
<config>
$pool
<log file="$work/vx.log"><error/></log>
<instance server="#$port@127.0.0.1" user="admin" password="ADMIN" connect="yes">$opts<file/></instance>
</config>
EOF2
  export DEFAULT_FILESYSTEM=vexel
  runs "$mode" 00 "$writes"
  unset DEFAULT_FILESYSTEM
done

e2e_finish
