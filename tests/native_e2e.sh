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
native_object() { # OUTPUT RC [FIXTURE]
  "$cc" -c -O2 -fPIC -fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none \
    -DD_LIT=1 -DD_DST=3 -DRC="$2" -o hello.o "$fixtures/${3:-native_hello.c}" || return 1
  "$objcopy" -O binary -j .text hello.o hello.bin || return 1
  size=$(wc -c <hello.bin)
  {
    cat <<CAS
        .program ${1%.zak}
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

# A native program built against the table of 123 services finds entry
# 122 set and the null at 123, where its walk of the table stops.
native_object TABLE.zak 7 native_table.c
check_output "native code walking the table stops at the null at 123" 7 "*" "" -- "$cobexec" TABLE

# Services of the table one after the other, each checked from native code
# (tests/fixtures/native_services.c): the return code is the first check
# that failed, 100 when all passed. The ACCEPT reads the line given here.
"$cc" -c -O2 -fPIC -fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none \
  -fno-jump-tables -fno-builtin -fno-tree-loop-distribute-patterns \
  -o services.o "$fixtures/native_services.c" &&
  "$objcopy" -O binary -j .text services.o services.bin || fail "native services: compiling"
size=$(wc -c <services.bin)
{
  cat <<'CAS'
        .program SERVICES
        .kind 255
        .data
RC:     .value x"0000"
NUM:    .value "00042"
TGT:    .value "00000"
E42:    .value "00042"
B32:    .value x"00000064"
EB32:   .value x"0000008E"
B64:    .value x"0000000000000001"
EB64:   .value x"000000000000002B"
UD:     .value "00100"
EUD:    .value "00142"
C1:     .value x"0000002A"
C2:     .value x"000001A4"
STR:    .value ".........."
ESTR:   .value "ABCD......"
PTR:    .value "01"
EPTR:   .value "05"
STR2:   .value ".........."
AB:     .value "AB"
CDX:    .value "CD*E"
X:      .value "*"
MV:     .value "xxxx"
EMV:    .value "AB  "
SPC:    .value "   "
INC:    .value "00009"
EINC:   .value "00010"
DEC1:   .value "00005"
DEC2:   .value "00010"
EDEC:   .value "00015"
R125:   .value "125"
R1:     .value x"0000"
E13:    .value x"000D"
UD2:    .value "00100"
EUD2:   .value "00105"
STR3:   .value "......"
ESTR3:  .value "..AB.."
P3:     .value "03"
EP3:    .value "05"
PK1:    .value x"042C"
PK2:    .value x"00100C"
EPK2:   .value x"00142C"
U1:     .value ".."
ECD:    .value "CD"
U2:     .value ".."
EQZ:    .value "QZ"
        .desc
        .word 0
D-NUM:  .descriptor type=16, size=5, at=NUM, digits=5
D-TGT:  .descriptor type=16, size=5, at=TGT, digits=5
D-E42:  .descriptor type=10, size=5, at=E42
D-TGTA: .descriptor type=10, size=5, at=TGT
D-B32A: .descriptor type=10, size=4, at=B32
D-EB32: .descriptor type=10, size=4, at=EB32
D-B64A: .descriptor type=10, size=8, at=B64
D-EB64: .descriptor type=10, size=8, at=EB64
D-UDA:  .descriptor type=10, size=5, at=UD
D-EUD:  .descriptor type=10, size=5, at=EUD
D-STRA: .descriptor type=10, size=10, at=STR
D-ESTR: .descriptor type=10, size=10, at=ESTR
D-PTRA: .descriptor type=10, size=2, at=PTR
D-EPTR: .descriptor type=10, size=2, at=EPTR
D-STR2: .descriptor type=10, size=10, at=STR2
D-AB:   .descriptor type=10, size=2, at=AB
D-CDX:  .descriptor type=10, size=4, at=CDX
D-X:    .descriptor type=10, size=1, at=X
D-MVA:  .descriptor type=10, size=4, at=MV
D-EMV:  .descriptor type=10, size=4, at=EMV
D-INCA: .descriptor type=10, size=5, at=INC
D-EINC: .descriptor type=10, size=5, at=EINC
D-DEC2A: .descriptor type=10, size=5, at=DEC2
D-EDEC: .descriptor type=10, size=5, at=EDEC
D-R125: .descriptor type=16, size=3, at=R125, digits=3, scale=-2
D-R1A:  .descriptor type=10, size=2, at=R1
D-E13:  .descriptor type=10, size=2, at=E13
D-UD2A: .descriptor type=10, size=5, at=UD2
D-EUD2: .descriptor type=10, size=5, at=EUD2
D-STR3A: .descriptor type=10, size=6, at=STR3
D-ESTR3: .descriptor type=10, size=6, at=ESTR3
D-P3A:  .descriptor type=10, size=2, at=P3
D-EP3:  .descriptor type=10, size=2, at=EP3
D-PK2A: .descriptor type=10, size=3, at=PK2
D-EPK2: .descriptor type=10, size=3, at=EPK2
D-U1:   .descriptor type=10, size=2, at=U1
D-ECD:  .descriptor type=10, size=2, at=ECD
D-U2:   .descriptor type=10, size=2, at=U2
D-EQZ:  .descriptor type=10, size=2, at=EQZ
        .code
        .byte 0x40, 0x00, 0x05, 0x00, 0x03
CAS
  od -An -v -tu1 services.bin | awk 'NF { $1 = $1; gsub(/ /, ", "); print "        .byte " $0 }'
  echo "        .dword $size"
  cat <<'CAS'
        .indirect 0, INC
        .indirect 0, NUM
        .indirect 0, E42
        .indirect 0, PK1
        .std 0, NUM, 5, 16, 5, 0
        .std 0, TGT, 5, 16, 5, 0
        .std 0, B32, 4, 21, 9, 0
        .std 0, B64, 8, 21, 18, 0
        .std 0, UD, 5, 16, 5, 0
        .std 0, C1, 4, 21, 9, 0
        .std 0, C2, 4, 21, 9, 0
        .std 0, STR, 10, 10
        .std 0, AB, 2, 10
        .std 0, CDX, 4, 10
        .std 0, X, 1, 10
        .std 0, PTR, 2, 16, 2, 0
        .std 0, MV, 4, 10
        .std 0, SPC, 3, 10
        .std 0, E42, 5, 16, 5, 0
        .std 0, DEC1, 5, 16, 5, 0
        .std 0, DEC2, 5, 16, 5, 0
        .std 0, R1, 2, 21, 4, -1
        .std 0, UD2, 5, 16, 5, 0
        .std 0, STR3, 6, 10
        .std 0, P3, 2, 16, 2, 0
        .std 0, PK1, 2, 26, 3, 0
        .std 0, PK2, 3, 26, 5, 0
CAS
} | asm SERVICES.zak
printf 'QZ\n' | "$cobexec" SERVICES >"$work/out" 2>"$work/err"
rc=$?
if [ "$rc" -eq 100 ]; then echo "ok   services of the table run from native code"; else
  fail "services of the table: check $rc failed (100: all passed)"; fi

# The code bytes of a fixture as .byte lines and the entry's distance word.
native_code() { # FIXTURE CFLAGS...
  src=$1
  shift
  "$cc" -c -O2 -fPIC -fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none \
    -fno-jump-tables -fno-builtin "$@" -o code.o "$fixtures/$src" || return 1
  "$objcopy" -O binary -j .text code.o code.bin || return 1
  od -An -v -tu1 code.bin | awk 'NF { $1 = $1; gsub(/ /, ", "); print "        .byte " $0 }'
  echo "        .dword $(wc -c <code.bin)"
}

# An interpreted program calls a native one twice. The callee CANCELs
# itself while it runs; the cancel waits for its code entry to return, so
# the second call finds it loaded afresh and counts 1 again.
{
  cat <<'CAS'
        .program NATSUB
        .kind 255
        .data
RC:     .value x"0000"
COUNT:  .value x"00"
SELF:   .value "NATSUB"
        .desc
        .word 0
D-SELF: .descriptor type=10, size=6, at=SELF
        .code
CAS
  native_code native_calls.c -DCALLEE -DD_SELF=1
} | asm NATSUB.zak
asm CALLS.zak <<'EOF'
        .program CALLS
        .data
RC:     .value x"0000"
NAME:   .value "NATSUB"
        .desc
D-NAME: .descriptor type=10, size=6, at=NAME
        .code
        Call D-NAME
        Call D-NAME
        Stop 0
EOF
check_output "a native program cancelled while active is cancelled once its entry returns" 1 "" "" -- \
  "$cobexec" CALLS

# A native program calls an interpreted one and goes on after its EXIT
# PROGRAM with the return code it handed back.
{
  cat <<'CAS'
        .program NATMAIN
        .kind 255
        .data
RC:     .value x"0000"
NAME:   .value "SUB"
        .desc
        .word 0
D-SUB:  .descriptor type=10, size=3, at=NAME
        .code
CAS
  native_code native_calls.c -DD_SUB=1
} | asm NATMAIN.zak
asm SUB.zak <<'EOF'
        .program SUB
        .data
RC:     .value x"0000"
SIX:    .value x"0006"
        .code
        Mov2NX SIX, RC
        Ext 4
EOF
check_output "a native program calls an interpreted one and goes on" 7 "" "" -- "$cobexec" NATMAIN

# The window entries: a pop-up window is made and closed, and its handle
# item is 0 after each close (tests/fixtures/native_window.c).
{
  cat <<'CAS'
        .program NATWIN
        .kind 255
        .data
RC:     .value x"0000"
H:      .value x"00000000"
ZERO:   .value x"00000000"
V1:     .value "0001"
V5:     .value "0005"
V10:    .value "0010"
V20:    .value "0020"
        .desc
        .word 0
D-H:    .descriptor type=10, size=4, at=H
D-ZERO: .descriptor type=10, size=4, at=ZERO
D-1:    .descriptor type=16, size=4, at=V1, digits=4
D-5:    .descriptor type=16, size=4, at=V5, digits=4
D-10:   .descriptor type=16, size=4, at=V10, digits=4
D-20:   .descriptor type=16, size=4, at=V20, digits=4
        .code
CAS
  native_code native_window.c
} | asm NATWIN.zak
check_output "native entries 64 and 65 open a pop-up window and close it" 100 "*" "" -- "$cobexec" NATWIN

e2e_finish
