#!/bin/sh
# End-to-end tests of the engine's COBOL file-system interface under
# cobexec: START TRANSACTION, COMMIT and ROLLBACK reach the interface, which
# logs them as its configuration asks; a run without vexel.conf starts as
# before, and a configuration named but missing, damaged or empty stops the
# start, saying why.
# usage: vxcobfs_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
unset VEXEL_LIB VEXEL_DETACH VEXEL_LOG VEXEL_CONF VEXEL_CONF_DUMP || true
cd "$work" || exit 1

asm TXN.zak <<'EOF2'
        .program TXN
        .stackwords 4
        .data
RC:     .value x"0000"
DONE:   .value "OK"
        .desc
        .word 0
D-DONE: .descriptor type=10, size=2, at=DONE
        .code
        Ext2 3, 0
        Ext 103
        Ext2 3, 0
        Ext2 4, 0
        Ext 120, 0xC0, D-DONE >> 8, D-DONE & 255
        Stop 0
EOF2

check "without vexel.conf the run starts as before" 0 "OK" "" -- "$cobexec" TXN

cat >"$work/vexel.conf" <<EOF2
<config>
<log file="$work/vx.log"><error/><info/><debug><tran/></debug></log>
<instance server="#1@127.0.0.1"/>
</config>
EOF2
check "with vexel.conf the run starts" 0 "OK" "" -- "$cobexec" TXN
for line in "vxl_starttransaction()" "vxl_endtransaction(VX_COMMIT)" \
  "vxl_endtransaction(VX_ROLLBACK)" "configuration file: vexel.conf"; do
  if grep -qF -- "$line" "$work/vx.log" 2>/dev/null; then
    echo "ok   the log has $line"
  else
    fail "the log has no $line"
  fi
done
rm -f "$work/vexel.conf"

check "a missing VEXEL_CONF stops the start" 255 "" "Unable to start file system" -- \
  env VEXEL_CONF="$work/no-such.conf" "$cobexec" TXN
# The start says why: the file and the reader's words, then the message.
check "a missing VEXEL_CONF says so" 255 "" "$work/no-such.conf: configuration file does not exist" -- \
  env VEXEL_CONF="$work/no-such.conf" "$cobexec" TXN
printf '<config>\n<instance server="x">\n</config>\n' >"$work/bad.conf"
check "a damaged VEXEL_CONF names its line" 255 "" \
  "$work/bad.conf: End tag 'config' does not match open tag 'instance' near line 3, column 10" -- \
  env VEXEL_CONF="$work/bad.conf" "$cobexec" TXN
: >"$work/empty.conf"
check "an empty VEXEL_CONF says it is empty" 255 "" "$work/empty.conf: configuration file is empty" -- \
  env VEXEL_CONF="$work/empty.conf" "$cobexec" TXN

e2e_finish
