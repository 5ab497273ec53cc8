#!/bin/sh
# check_dll.sh DLL EXPORTS: the cross-built driver is a PE32+ x86-64 DLL
# whose export table holds every name of the exports list,
# FDriverConnectProc, and WEP at ordinal 200.
set -u
dll=$1 list=$2
fail() {
  echo "FAIL: $*"
  exit 1
}
[ -f "$dll" ] || fail "$dll was not built (is mingw-w64 installed? scripts/install-deps)"
dump=$(x86_64-w64-mingw32-objdump -p "$dll") || fail "objdump cannot read $dll"
echo "$dump" | grep -q "file format pei-x86-64" || fail "not an x86-64 PE image"
echo "$dump" | grep -q "^Magic.*(PE32+)" || fail "not PE32+"
echo "$dump" | sed -n '/^Characteristics/,/^$/p' | grep -qx "[[:space:]]*DLL" || fail "not a DLL"
base=$(echo "$dump" | sed -n 's/^Ordinal Base[[:space:]]*//p' | head -1)
# The name table's lines: "[index] name", the ordinal being base + index.
names=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p')
for n in $(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$list") FDriverConnectProc; do
  echo "$names" | grep -q " $n\$" || fail "$n is not exported"
done
wep=$(echo "$names" | sed -n 's/^\([0-9]*\) WEP$/\1/p')
[ -n "$wep" ] && [ $((base + wep)) -eq 200 ] || fail "WEP is not at ordinal 200 (base $base, index ${wep:-none})"
extra=$(echo "$names" | awk '{print $2}' | grep -v -x -F -f "$list" | grep -v -x -e FDriverConnectProc -e WEP)
[ -z "$extra" ] || fail "exported beyond the list: $extra"
echo "PASS"
