#!/bin/sh
# End-to-end tests of COBOL indexed files kept by the engine: programs run
# under cobexec with DEFAULT_FILESYSTEM=vexel against vexel-standin, once
# with the operations on the server, once with checksums and once in the
# client. OPEN OUTPUT creates the file set in the server's directory (none
# beside the program), CLOSE and OPEN INPUT find it, OPEN INPUT of a missing
# file gives 35, another record size 39, and DELETE FILE removes it.
# usage: vxfiles_e2e.sh COBEXEC OBJASM STANDIN
cobexec=$1
objasm=$2
standin=$3
. "$(dirname "$0")/e2e_lib.sh"
unset VEXEL_LIB VEXEL_DETACH VEXEL_LOG VEXEL_CONF VEXEL_CONF_DUMP DEFAULT_IDX_FILESYSTEM || true

mkdir "$work/srv"
"$standin" --data "$work/srv" --port 0 --port-file "$work/port" 2>"$work/standin.err" &
spid=$!
trap 'kill $spid 2>/dev/null; wait $spid 2>/dev/null; rm -rf "$work"' EXIT
i=0
while [ ! -s "$work/port" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done
port=$(cat "$work/port")

# prog NAME FILENAME MAXLEN: a program with one indexed file of records of
# MAXLEN bytes (one key of 4), its statements from standard input; each
# Ext 120 line shows the FILE STATUS.
prog() {
  {
    cat <<EOF2
        .program $1
        .convflags 0x0002
        .stackwords 4
        .file org=3, access=3, assign=D-FN, record=REC, max=$3, status=D-FS, keys="0:4"
        .data
RC:     .value x"0000"
FNAME:  .value "$2"
REC:    .space $3
FS:     .value "  "
        .desc
        .word 0
D-FN:   .descriptor type=10, size=${#2}, at=FNAME
D-REC:  .descriptor type=10, size=$3, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
        .code
EOF2
    cat
    echo "        Stop 0"
  } | asm "$1.zak"
}
show='        Ext 120, 0xC0, D-FS >> 8, D-FS & 255'

prog MAKE cust.dat 10 <<EOF2
        File 0, 52, 4
$show
        File 0, 10, 0
$show
        File 0, 52, 2
$show
        File 0, 10, 0
$show
EOF2
prog MISSING none.dat 10 <<EOF2
        File 0, 52, 2
$show
EOF2
prog OTHER cust.dat 20 <<EOF2
        File 0, 52, 2
$show
EOF2
prog DELETE cust.dat 10 <<EOF2
        Ext 1, 0, 0
$show
        File 0, 52, 2
$show
EOF2

for mode in server checksums client; do
  case $mode in
  server) opts="" ;;
  checksums) opts='<rpc crc="yes">yes</rpc>' ;;
  client) opts='<rpc>no</rpc>' ;;
  esac
  cat >"$work/vexel.conf" <<EOF2
<config>
<log file="$work/vx.log"><error/></log>
<instance server="#$port@127.0.0.1" user="admin" password="ADMIN" connect="yes">$opts<file/></instance>
</config>
EOF2
  export DEFAULT_FILESYSTEM=vexel
  check "$mode: OPEN OUTPUT, CLOSE, OPEN INPUT, CLOSE" 0 "00${nl}00${nl}00${nl}00" "" -- "$cobexec" MAKE
  # the rule's data-file suffix is appended to the program's name
  if [ -f "$work/srv/cust.dat.dat" ] && [ -f "$work/srv/cust.dat.idx" ]; then
    echo "ok   $mode: the server keeps the data and index files"
  else
    fail "$mode: no cust.dat.dat and cust.dat.idx in the server's directory"
  fi
  if ls "$work"/cust* >/dev/null 2>&1; then fail "$mode: an engine file beside the program"; else echo "ok   $mode: none beside the program"; fi
  check "$mode: OPEN INPUT of a missing file" 0 "35" "" -- "$cobexec" MISSING
  check "$mode: OPEN INPUT with another record size" 0 "39" "" -- "$cobexec" OTHER
  check "$mode: DELETE FILE, then OPEN INPUT" 0 "00${nl}35" "" -- "$cobexec" DELETE
  if ls "$work"/srv/cust.dat.* >/dev/null 2>&1; then fail "$mode: DELETE FILE left $(ls "$work"/srv/cust.dat.*)"; else echo "ok   $mode: the files are gone"; fi
  unset DEFAULT_FILESYSTEM
done

e2e_finish
