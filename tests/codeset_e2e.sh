#!/bin/sh
# End-to-end tests of CODE-SET on sequential files: WRITE and REWRITE send
# the record through the output alphabet, READ brings it back through the
# input alphabet before a short line is padded with spaces.
# usage: codeset_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# ROT: letters rotated by 13 (its own inverse). UPS: a-z to A-Z and the
# space to "_", so a padding space shows whether it was translated.
table() { awk "BEGIN { for (c = 0; c < 256; c++) printf \"%02X\", $1 }"; }
rot=$(table '(c >= 65 && c <= 90) ? (c - 65 + 13) % 26 + 65 : (c >= 97 && c <= 122) ? (c - 97 + 13) % 26 + 97 : c')
ups=$(table '(c >= 97 && c <= 122) ? c - 32 : c == 32 ? 95 : c')

# csprog NAME FILE-OPERANDS: one file named cs.dat; code from stdin.
csprog() {
  {
    cat <<EOF
        .program $1
        .file $2
        .data
RC:     .value x"0000"
FNAME:  .value "cs.dat"
REC:    .space 10
FS:     .value "  "
HELLO:  .value "Hello abc "
ZZZ:    .value "Zzz       "
AB:     .value "a b       "
ROT:    .value x"$rot"
UPS:    .value x"$ups"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=6, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-HEL:  .descriptor type=10, size=10, at=HELLO
D-ZZZ:  .descriptor type=10, size=10, at=ZZZ
D-AB:   .descriptor type=10, size=10, at=AB
D-ROT:  .descriptor type=10, size=256, at=ROT
D-UPS:  .descriptor type=10, size=256, at=UPS
        .code
EOF
    cat
    echo "        Stop 0"
  } | asm "$1.zak"
}

# WRITE through ROT, READ back through ROT, then REWRITE a new record.
csprog ROUND "org=1, access=1, kind=0, assign=D-FN, record=REC, status=D-FS, max=10, codeout=D-ROT, codein=D-ROT" <<'EOF'
        File 0, 52, 4
        LdB D-HEL
        StBA D-REC
        File 0, 116
        File 0, 10, 0
        File 0, 52, 2
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        File 0, 10, 0
EOF
check "WRITE and READ through the file's alphabets" 0 "00${nl}Hello abc" "" -- "$cobexec" ROUND
[ "$(cat cs.dat)" = "Uryyb nop " ] && echo "ok   ... the file holds the translated record" \
  || fail "cs.dat holds '$(cat cs.dat)'"

csprog REWR "org=1, access=1, kind=0, assign=D-FN, record=REC, status=D-FS, max=10, codeout=D-ROT, codein=D-ROT" <<'EOF'
        File 0, 52, 6
        File 0, 62
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        LdB D-ZZZ
        StBA D-REC
        File 0, 66
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
EOF
check "REWRITE through the output alphabet" 0 "Hello abc${nl}00" "" -- "$cobexec" REWR
[ "$(cat cs.dat)" = "Mmm       " ] && echo "ok   ... the file holds the translated new record" \
  || fail "cs.dat holds '$(cat cs.dat)'"

# Line sequential, an input alphabet alone: written as it is, read through
# UPS; the padding after the short line stays spaces.
csprog LINE "org=1, access=1, kind=3, assign=D-FN, record=REC, status=D-FS, max=10, codein=D-UPS" <<'EOF'
        File 0, 52, 4
        LdB D-AB
        StBA D-REC
        File 0, 116
        File 0, 10, 0
        File 0, 52, 2
        File 0, 62
        Ext 120, 0x00, D-REC >> 8, D-REC & 255
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
EOF
check "line sequential: READ translates, then pads with spaces" 0 "A_B       00" "" -- "$cobexec" LINE
[ "$(od -An -c cs.dat | tr -s ' ')" = " a b \n" ] && echo "ok   ... written without an output alphabet" \
  || fail "cs.dat holds $(od -An -c cs.dat)"

e2e_finish
