#!/bin/sh
# End-to-end tests of transactions over COBOL files kept by the engine:
# files opened WITH ROLLBACK on two engine instances (two vexel-standin
# servers), START TRANSACTION, a WRITE to each, then ROLLBACK or COMMIT;
# a READ and a REWRITE of each written key then show whether the record
# is there ("23" after the ROLLBACK, "00" after the COMMIT). The statuses are those
# of the same program on our own indexed files, with the operations on the
# server, with checksums and in the client.
# usage: vxtxn_e2e.sh COBEXEC OBJASM STANDIN
cobexec=$1
objasm=$2
standin=$3
. "$(dirname "$0")/e2e_lib.sh"
unset VEXEL_LIB VEXEL_DETACH VEXEL_LOG VEXEL_CONF VEXEL_CONF_DUMP DEFAULT_IDX_FILESYSTEM DEFAULT_FILESYSTEM || true
unset FILE_STATUS_CODES FILE_CONDITION ERRORS_OK STOP_RUN_ROLLBACK NO_TRANSACTIONS FILE_PREFIX || true
# Our indexed files' transaction logs stay in the scratch directory.
export TMPDIR="$work"

# Two servers, one per engine instance: txb.dat on the second by its
# name, everything else (txa.dat) on the first, which holds the default
# rule.
for s in a b; do
  mkdir "$work/srv$s"
  "$standin" --data "$work/srv$s" --port 0 --port-file "$work/port$s" 2>"$work/standin$s.err" &
  eval "pid$s=\$!"
done
trap 'kill $pida $pidb 2>/dev/null; wait $pida $pidb 2>/dev/null; rm -rf "$work"' EXIT
for s in a b; do
  i=0
  while [ ! -s "$work/port$s" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done
done
porta=$(cat "$work/porta")
portb=$(cat "$work/portb")

# prog NAME: two indexed files of 10-byte records (primary key the first
# 4 bytes), the code from standard input; SHOW0 and SHOW1 display the
# FILE STATUS of each.
prog() {
  {
    cat <<EOF
        .program $1
        .convflags 0x0002
        .stackwords 4
        .file org=3, access=3, assign=D-FN0, record=R0, max=10, status=D-FS0, keys="0:4"
        .file org=3, access=3, assign=D-FN1, record=R1, max=10, status=D-FS1, keys="0:4"
        .data
RC:     .value x"0000"
FN0:    .value "txa.dat"
FN1:    .value "txb.dat"
R0:     .space 10
R1:     .space 10
FS0:    .value "  "
FS1:    .value "  "
K1:     .value "0001AAA1BB"
K2:     .value "0002AAA2CC"
        .desc
        .word 0
D-FN0:  .descriptor type=10, size=7, at=FN0
D-FN1:  .descriptor type=10, size=7, at=FN1
D-R0:   .descriptor type=10, size=10, at=R0
D-R1:   .descriptor type=10, size=10, at=R1
D-FS0:  .descriptor type=10, size=2, at=FS0
D-FS1:  .descriptor type=10, size=2, at=FS1
D-K1:   .descriptor type=10, size=10, at=K1
D-K2:   .descriptor type=10, size=10, at=K2
        .code
EOF
    cat
    echo "        Stop 0"
  } | asm "$1.zak"
}
show0='        Ext 120, 0xC0, D-FS0 >> 8, D-FS0 & 255'
show1='        Ext 120, 0xC0, D-FS1 >> 8, D-FS1 & 255'

# MAKE: both files empty.
prog MAKE <<EOF
        File 0, 52, 4
        File 0, 10, 0
        File 1, 52, 4
        File 1, 10, 0
EOF

# TXN NAME END: both files OPEN I-O WITH ROLLBACK, START TRANSACTION, a
# WRITE to each, the END statement, then a READ and a REWRITE of each
# written key.
txn() {
  prog "$1" <<EOF
        File 0, 52, 0x806
$show0
        File 1, 52, 0x806
$show1
        Ext2 3, 0
        LdB D-K1
        StBA D-R0
        File 0, 116
$show0
        LdB D-K2
        StBA D-R1
        File 1, 116
$show1
$2
        LdB D-K1
        StBA D-R0
        File 0, 60, 0
$show0
        LdB D-K2
        StBA D-R1
        File 1, 60, 0
$show1
        LdB D-K1
        StBA D-R0
        File 0, 66
$show0
        LdB D-K2
        StBA D-R1
        File 1, 66
$show1
        File 0, 10, 0
        File 1, 10, 0
EOF
}
txn ROLLBK '        Ext2 4, 0'
txn COMMIT '        Ext 103'

run_cobexec() { "$cobexec" MAKE >/dev/null 2>&1 && "$cobexec" "$@"; }
rolledback="00${nl}00${nl}00${nl}00${nl}23${nl}23${nl}23${nl}23"
committed="00${nl}00${nl}00${nl}00${nl}00${nl}00${nl}00${nl}00"

check "our indexed files: ROLLBACK undoes both WRITEs" 0 "$rolledback" "" -- run_cobexec ROLLBK
check "our indexed files: COMMIT keeps both" 0 "$committed" "" -- run_cobexec COMMIT
rm -f txa.dat* txb.dat*

for mode in server checksums client; do
  case $mode in
  server) opts="" ;;
  checksums) opts='<rpc crc="yes">yes</rpc>' ;;
  client) opts='<rpc>no</rpc>' ;;
  esac
  cat >"$work/vexel.conf" <<EOF2
<config>
<log file="$work/vx.log"><error/></log>
<instance server="#$porta@127.0.0.1" user="admin" password="ADMIN" connect="yes">$opts<file/></instance>
<instance server="#$portb@127.0.0.1" user="admin" password="ADMIN" connect="yes">$opts<file name="txb*"/></instance>
</config>
EOF2
  export DEFAULT_FILESYSTEM=vexel
  check "$mode: ROLLBACK undoes the WRITEs on both instances" 0 "$rolledback" "" -- run_cobexec ROLLBK
  check "$mode: COMMIT keeps them on both" 0 "$committed" "" -- run_cobexec COMMIT
  for s in a b; do
    if [ -f "$work/srv$s/tx$s.dat.dat" ]; then echo "ok   $mode: tx$s.dat kept by server $s"; else fail "$mode: no tx$s.dat.dat in server $s"; fi
  done
  unset DEFAULT_FILESYSTEM
done

e2e_finish
