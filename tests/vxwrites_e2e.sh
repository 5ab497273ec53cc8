#!/bin/sh
# End-to-end tests of COBOL record changes on indexed files kept by the
# engine: one program under cobexec with DEFAULT_FILESYSTEM=vexel against
# vexel-standin, with the operations on the server, with checksums and in
# the client, prints the statuses it prints on our own indexed files: four
# WRITEs with a duplicate primary key ("22"), REWRITE and DELETE by key,
# DELETE of a missing key ("23"), UNLOCK. The one difference is the
# duplicate alternate key: the engine reports no file error 101, so that
# WRITE gives "00" where our indexed files give "02".
# usage: vxwrites_e2e.sh COBEXEC OBJASM STANDIN
cobexec=$1
objasm=$2
standin=$3
. "$(dirname "$0")/e2e_lib.sh"
unset VEXEL_LIB VEXEL_DETACH VEXEL_LOG VEXEL_CONF VEXEL_CONF_DUMP DEFAULT_IDX_FILESYSTEM DEFAULT_FILESYSTEM || true
unset FILE_STATUS_CODES FILE_CONDITION ERRORS_OK WAIT_FOR_LOCKS EXTRA_KEYS_OK FILE_PREFIX || true

mkdir "$work/srv"
"$standin" --data "$work/srv" --port 0 --port-file "$work/port" 2>"$work/standin.err" &
spid=$!
trap 'kill $spid 2>/dev/null; wait $spid 2>/dev/null; rm -rf "$work"' EXIT
i=0
while [ ! -s "$work/port" ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done
port=$(cat "$work/port")

# Records of 10 bytes: the primary key is the first 4, an alternate key
# with duplicates the next 4. Each statement shows its label and status.
asm CHG.zak <<'EOF2'
        .program CHG
        .convflags 0x0002
        .stackwords 4
        .file org=3, access=3, assign=D-FN, record=REC, status=D-FS, max=10, keys="0:4;4:4*"
        .data
RC:     .value x"0000"
FNAME:  .value "chg.dat"
REC:    .space 10
LINE:   .value "        "
K0:     .value "0000AAA1AA"
K1:     .value "0001AAA1BB"
K2:     .value "0002AAA2CC"
K3:     .value "0003AAA3DD"
K9:     .value "0009AAA9EE"
KX:     .value "0002AAA8XX"
W-OPEN: .value "OPEN  "
W-WRIT: .value "WRITE "
W-REWR: .value "REWR  "
W-DELE: .value "DELETE"
W-UNLK: .value "UNLOCK"
W-CLOS: .value "CLOSE "
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=LINE + 6
D-LBL:  .descriptor type=10, size=6, at=LINE
D-LINE: .descriptor type=10, size=8, at=LINE
D-K0:   .descriptor type=10, size=10, at=K0
D-K1:   .descriptor type=10, size=10, at=K1
D-K2:   .descriptor type=10, size=10, at=K2
D-K3:   .descriptor type=10, size=10, at=K3
D-K9:   .descriptor type=10, size=10, at=K9
D-KX:   .descriptor type=10, size=10, at=KX
D-WOPN: .descriptor type=10, size=6, at=W-OPEN
D-WWRT: .descriptor type=10, size=6, at=W-WRIT
D-WRWR: .descriptor type=10, size=6, at=W-REWR
D-WDEL: .descriptor type=10, size=6, at=W-DELE
D-WUNL: .descriptor type=10, size=6, at=W-UNLK
D-WCLS: .descriptor type=10, size=6, at=W-CLOS
        .code
        LdB D-WOPN
        StBA D-LBL
        File 0, 52, 4
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-WWRT
        StBA D-LBL
        LdB D-K3
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-K1
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-K2
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        File 0, 116
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-K0
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-WCLS
        StBA D-LBL
        File 0, 10, 0
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-WOPN
        StBA D-LBL
        File 0, 52, 6
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-WRWR
        StBA D-LBL
        LdB D-KX
        StBA D-REC
        File 0, 66
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-WDEL
        StBA D-LBL
        LdB D-K3
        StBA D-REC
        File 0, 18
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-K9
        StBA D-REC
        File 0, 18
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-WUNL
        StBA D-LBL
        File 0, 114
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdB D-WCLS
        StBA D-LBL
        File 0, 10, 0
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
EOF2

# want ALTDUP: the statuses, with ALTDUP for the duplicate alternate key.
want() {
  printf '%s\n' "OPEN  00" "WRITE 00" "WRITE 00" "WRITE 00" "WRITE 22" "WRITE $1" "CLOSE 00" \
    "OPEN  00" "REWR  00" "DELETE00" "DELETE23" "UNLOCK00" "CLOSE 00"
}

# Our own indexed files first: the statuses the engine's must match.
check "our indexed files" 0 "$(want 02)" "" -- "$cobexec" CHG
rm -f chg.dat*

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
  export VEXEL_CONF="$work/vexel.conf"
  export DEFAULT_FILESYSTEM=vexel
  check "$mode: the same statuses, but 00 for the duplicate alternate key" 0 "$(want 00)" "" -- "$cobexec" CHG
  if ls "$work"/chg.dat* >/dev/null 2>&1; then fail "$mode: an engine file beside the program"; else echo "ok   $mode: none beside the program"; fi
  unset DEFAULT_FILESYSTEM VEXEL_CONF
  # The next way starts from a new file.
  rm -f "$work"/srv/chg.dat.*
done

e2e_finish
