#!/bin/sh
# The test host on the RISC targets: built with each cross compiler and
# started under qemu's user mode with an image whose code is a small probe
# assembled for the target. The probe checks the host's code entry (the
# five arguments, and $$dyncall on PA-RISC), calls the DISPLAY service and
# returns 42; the host prints the item and ends with the code's result.
# The disassembler of each target, PA-RISC 2.0's too, must be installed.
# usage: nativehost_targets_e2e.sh NATIVEHOST_SOURCE_DIR
nativehost_src=$1
. "$(dirname "$0")/nativehost/targets.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# image CODE OUT: an "NHI1" image whose code is CODE then a 3-byte operand
# stream (flags 0x80, an ended line; descriptor 0) and its length; data two
# bytes (which the host, as the runtime, sets to 0) and "HELLO"; descriptor
# 0 a 5-byte item at offset 2; address-table entry 1 the data's offset 0.
image() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
code = open(sys.argv[1], 'rb').read() + bytes([0x80, 0, 0]) + struct.pack('>I', 3)
sections = [code, b'RCHELLO', bytes([0, 5, 0, 2]), bytes(8), bytes(4)]
with open(sys.argv[2], 'wb') as f:
    f.write(b'NHI1')
    for s in sections:
        f.write(struct.pack('<I', len(s)) + s)
PY
}

for target in pa11 sparc sparcv9 pa20; do
  if ! require_tools "$target"; then failures=$((failures + 1)); continue; fi
  [ -n "$tt_emu" ] || { echo "ok   $target: tools"; continue; }
  case $target in
    pa11) probe=probe_hppa.S ;;
    *) probe=probe_sparc.S ;;
  esac
  # shellcheck disable=SC2086
  if ! build_host "$target" "$work/host-$target" 2>"$work/err" ||
     ! $tt_cc -c -o "$work/probe-$target.o" "$nativehost_src/$probe" 2>>"$work/err" ||
     ! "${tt_cc%%-gcc*}-objcopy" -O binary -j .text "$work/probe-$target.o" "$work/probe-$target.bin" 2>>"$work/err"; then
    echo "FAIL $target: build"; cat "$work/err"; failures=$((failures + 1)); continue
  fi
  image "$work/probe-$target.bin" "$work/probe-$target.nhi"
  out=$("$tt_emu" "$work/host-$target" "$work/probe-$target.nhi" 2>"$work/err")
  rc=$?
  if [ "$rc" -ne 42 ] || [ "$out" != HELLO ]; then
    echo "FAIL $target: rc $rc (want 42), stdout '$out' (want HELLO)"; cat "$work/err"; failures=$((failures + 1))
  else
    echo "ok   $target: host entry and service call"
  fi
  # A bad image is refused by the host on the target too.
  printf 'XXXX' >"$work/bad.nhi"
  "$tt_emu" "$work/host-$target" "$work/bad.nhi" >/dev/null 2>"$work/err"
  rc=$?
  if [ "$rc" -ne 98 ] || ! grep -q "not an image" "$work/err"; then
    echo "FAIL $target: bad image rc $rc"; failures=$((failures + 1))
  else
    echo "ok   $target: bad image refused"
  fi
done
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
