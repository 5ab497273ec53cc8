#!/bin/sh
# End-to-end tests of files across programs: two programs that declare one
# EXTERNAL file share its open state and its record area through the
# EXTERNAL item; a file that is not EXTERNAL stays each program's own;
# CLOSE_ON_EXIT closes a called program's files at its EXIT PROGRAM.
# usage: extfile_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# xprog NAME EXTERNAL CODE-FROM-STDIN: file 0 is ext.txt, line sequential,
# 10-byte records; with EXTERNAL=1 it is the EXTERNAL file of the item
# "EXTF" (56 bytes of state, then the record): pointer-table entries XP
# (the item) and the address words of D-XREC (its record area).
xprog() {
  if [ "$2" = 1 ]; then
    file='.file org=1, access=1, kind=3, assign=D-FN, status=D-FS, max=10, external=XP'
    ext='        .external "EXTF", 66
        .extptr XP, D-XREC+1'
    # The loader reads the item offset 56 from the two words low first.
    rec='D-XREC: .descriptor type=10, size=10, ext=0x00380000'
  else
    file='.file org=1, access=1, kind=3, assign=D-FN, status=D-FS, record=REC, max=10'
    ext=''
    rec='D-XREC: .descriptor type=10, size=10, at=REC'
  fi
  {
    cat <<EOF
        .program $1
        $file
$ext
        .data
RC:     .value x"0000"
FNAME:  .value "ext.txt"
SUB:    .value "SUB"
REC:    .space 10
FS:     .value "  "
MAIN:   .value "FROM-MAIN "
FSUB:   .value "FROM-SUB  "
        .desc
        .word 0
XP:     .word 0, 0
$rec
D-FN:   .descriptor type=10, size=7, at=FNAME
D-SUB:  .descriptor type=10, size=3, at=SUB
D-FS:   .descriptor type=10, size=2, at=FS
D-MAIN: .descriptor type=10, size=10, at=MAIN
D-FSUB: .descriptor type=10, size=10, at=FSUB
        .code
EOF
    cat
  } | asm "$1.zak"
}
show() { echo "        Ext 120, 0xC0, $1 >> 8, $1 & 255"; }

# MAIN opens and writes; SUB writes into the same open file (the record it
# moves is the shared area) and closes it; MAIN's next WRITE finds it
# closed, "48".
main_code() {
  cat <<EOF
        File 0, 52, 4
        LdB D-MAIN
        StBA D-XREC
        File 0, 116
        Call D-SUB
        File 0, 116
$(show D-FS)
        Stop 0
EOF
}
sub_code() {
  cat <<EOF
        LdB D-FSUB
        StBA D-XREC
        File 0, 116
$(show D-FS)
        File 0, 10, 0
$(show D-FS)
        Ext 4
EOF
}
main_code | xprog XMAIN 1
sub_code | xprog SUB 1
check "EXTERNAL: the called program writes into the caller's open file" 0 "00${nl}00${nl}48" "" -- "$cobexec" XMAIN
[ "$(cat ext.txt)" = "FROM-MAIN${nl}FROM-SUB" ] && echo "ok   ... ext.txt holds both records" \
  || fail "ext.txt holds $(cat ext.txt)"

# Without EXTERNAL the called program's file is not open: "48", then "42".
rm -f ext.txt
main_code | xprog LMAIN 0
sub_code | xprog SUB 0
check "not EXTERNAL: each program has its own file" 0 "48${nl}42${nl}00" "" -- "$cobexec" LMAIN
[ "$(cat ext.txt)" = "FROM-MAIN${nl}FROM-MAIN" ] && echo "ok   ... ext.txt holds the caller's records" \
  || fail "ext.txt holds $(cat ext.txt)"

# SUB opens its file and leaves it open: called twice, its second OPEN finds
# it open ("41") unless CLOSE_ON_EXIT=1 closed it; other values unlock only.
rm -f ext.txt
{
  cat <<EOF
        Call D-SUB
        Call D-SUB
        Stop 0
EOF
} | xprog TWICE 0
{
  cat <<EOF
        File 0, 52, 4
$(show D-FS)
        Ext 4
EOF
} | xprog SUB 0
check "EXIT PROGRAM leaves the file open" 0 "00${nl}41" "" -- "$cobexec" TWICE
check "CLOSE_ON_EXIT=1 closes it" 0 "00${nl}00" "" -- env CLOSE_ON_EXIT=1 "$cobexec" TWICE
check "CLOSE_ON_EXIT=2 unlocks only" 0 "00${nl}41" "" -- env CLOSE_ON_EXIT=2 "$cobexec" TWICE

# An EXTERNAL descriptor whose pointer-table index lies outside the extra
# segment names no file: its statements have no file to work on, and the
# program goes on.
{
  cat <<'EOF'
        .program BADEXT
        .file org=1, access=1, kind=3, assign=D-FN, max=10, external=4000
        .data
RC:     .value x"0000"
FNAME:  .value "ext.txt"
AFTER:  .value "AFTER"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FNAME
D-AFT:  .descriptor type=10, size=5, at=AFTER
        .code
        File 0, 52, 4
        CheckDecl 0, 1
        File 0, 116
        CheckDecl 0, 1
        Ext 120, 0xC0, D-AFT >> 8, D-AFT & 255
        Stop 0
EOF
} | asm BADEXT.zak
rm -f ext.txt
check "an EXTERNAL file whose item does not exist" 0 "AFTER" "" -- "$cobexec" BADEXT
[ -f ext.txt ] && fail "ext.txt was made" || echo "ok   ... no file made"

e2e_finish
