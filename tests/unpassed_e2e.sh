#!/bin/sh
# LINKAGE items that were not passed: the sample's subprogram started as the
# main program, and a CALL with fewer arguments than USING items. Each use
# reports message 836 and ends the run with 255; no access ever reaches
# memory (no memory-fault report, no sanitizer report). EXTERNAL items the
# run has not bound, read by the screen sub-operations that take a number,
# are reported the same way.
# usage: unpassed_e2e.sh COBEXEC OBJASM SAMPLE_DIR
cobexec=$1
objasm=$2
sample=$3
. "$(dirname "$0")/e2e_lib.sh"
text="Use of a LINKAGE data item not passed by the caller"

clean_stderr() { # NAME
  if grep -qE "Memory access violation|AddressSanitizer|runtime error" "$work/err"; then
    fail "$1: a fault instead of the report"
  fi
}

cp "$sample/CALC.zak" .
check_output "the sample's subprogram run as the main program" 255 "" "$text" -- "$cobexec" CALC
clean_stderr "CALC as the main program"

# CALC USING PRINCIPAL RATE YEARS INTEREST called with two arguments: the
# third is used first.
asm TWOARGS.zak <<'EOF'
        .program TWOARGS
        .data
RC:     .value x"0000"
NAME:   .value "CALC"
PRIN:   .value "000250000"
RATE:   .value "0425"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=4, at=NAME
D-PRIN: .descriptor type=16, size=9, at=PRIN, digits=9, scale=-2
D-RATE: .descriptor type=16, size=4, at=RATE, digits=4, scale=-2
        .code
        Param D-PRIN, 0
        Param D-RATE, 0
        Call D-NAME
        Stop 0
EOF
check_output "a CALL with fewer arguments than USING items" 255 "" "$text" -- "$cobexec" TWOARGS
clean_stderr "a CALL with fewer arguments"

# The fast paths: a MOVE into an unpassed item through its std descriptor,
# and a byte move through its address-table entry.
asm FASTPATH.zak <<'EOF'
        .program FASTPATH
        .using 0
        .data
RC:     .value x"0000"
SRC:    .value "abcd"
        .code
        MovD 2, 1
        Stop 0
        .std linkage(0), 0, 4, 10
        .std 0, SRC, 4, 10
        .end
EOF
check_output "a MOVE into an unpassed item" 255 "" "$text" -- "$cobexec" FASTPATH
clean_stderr "a MOVE into an unpassed item"
asm FASTIND.zak <<'EOF'
        .program FASTIND
        .using 0
        .data
RC:     .value x"0000"
SRC:    .value "abcd"
        .code
        Mov1I 2, 1
        Stop 0
        .indirect linkage(0), 2
        .indirect 0, SRC
        .end
EOF
check_output "a byte move into an unpassed item" 255 "" "$text" -- "$cobexec" FASTIND
clean_stderr "a byte move into an unpassed item"

# An EXTERNAL item whose pointer-table slot no EXTERNAL record binds
# decodes to no address: the cursor offset (Ext 92), the resource handle
# (Ext2 64) and the screen width (Ext2 43) report it.
for op in "Ext 0x80 | 92" "Ext2 0x80 | 64" "Ext2 0x80 | 43"; do
  asm UNBOUND.zak <<EOF
        .program UNBOUND
        .data
RC:     .value x"0000"
        .desc
        .word 0
D-X:    .descriptor type=16, size=2, ext=0x00000000
        .code
        $op, hi(D-X), lo(D-X)
        Stop 0
EOF
  check_output "$op with an unbound EXTERNAL item" 255 "" "Use of an EXTERNAL data item that is not bound" -- \
    "$cobexec" UNBOUND
  clean_stderr "$op with an unbound EXTERNAL item"
done

e2e_finish
