#!/bin/sh
# End-to-end check of native programs: machine code compiled from C runs
# as an object of kind 255 under cobexec and reaches the runtime through
# the native service table.
# usage: native_e2e.sh COBEXEC OBJASM CC OBJCOPY FIXTURE_DIR
cobexec=$1
objasm=$2
cc=$3
objcopy=$4
fixtures=$5
. "$(dirname "$0")/e2e_lib.sh"

# The code bytes of the C function as .byte lines, then the distance back
# from the last four bytes to the entry (the function starts the code).
native_object() { # OUTPUT RC
  "$cc" -c -O2 -fPIC -fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none \
    -DD_LIT=1 -DD_DST=3 -DRC="$2" -o hello.o "$fixtures/native_hello.c" || return 1
  "$objcopy" -O binary -j .text hello.o hello.bin || return 1
  size=$(wc -c <hello.bin)
  {
    cat <<'CAS'
        .program NATIVE
        .kind 255
        .data
RC:     .value x"0000"
LIT:    .value "HELLO"
DST:    .value "....."
        .desc
        .word 0
D-LIT:  .descriptor type=10, size=5, at=LIT
D-DST:  .descriptor type=10, size=5, at=DST
        .code
CAS
    od -An -v -tu1 hello.bin | awk 'NF { $1 = $1; gsub(/ /, ", "); print "        .byte " $0 }'
    echo "        .dword $size"
  } | asm "$1"
}

native_object NATIVE.zak 7
# The Display entry draws a field on the screen: the item's text stands
# after the cursor and attribute sequences.
check_output "native code moves, displays and stops with its return code" 7 "*" "" -- "$cobexec" NATIVE
case "$(cat "$work/out")" in
  *HELLO) echo "ok   ... the field shows HELLO" ;;
  *) fail "native code: no HELLO on the screen" ;;
esac

e2e_finish
