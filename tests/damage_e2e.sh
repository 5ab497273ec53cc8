#!/bin/sh
# Damaged objects, each made from a working one by changing one byte: a
# file declarative past the code or inside an instruction, a record area
# beyond the data, an address-table entry of no defined kind, the SORT list
# layout bit, a screen option operand without storage. The intact object
# runs to its end; the damaged one ends with "Corrupted program" (or the
# run's own error), never with a fault or a sanitizer report.
# usage: damage_e2e.sh COBEXEC OBJASM SAMPLE_DIR
cobexec=$1
objasm=$2
sample=$3
. "$(dirname "$0")/e2e_lib.sh"
check() { check_output "$@"; }

# byte_at FILE OFFSET, word_at FILE OFFSET (big-endian), set_byte FILE OFFSET VALUE
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
word_at() { echo $(($(byte_at "$1" "$2") * 256 + $(byte_at "$1" $(($2 + 1))))); }
set_byte() {
  # shellcheck disable=SC2059
  printf "$(printf '\\%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
# The file offset of 256-byte block b (numbered from 1).
block_at() { echo $((($1 - 1) * 256)); }
# damaged COPY FROM OFFSET VALUE: FROM copied to COPY with one byte changed.
damaged() {
  cp "$2" "$1"
  set_byte "$1" "$3" "$4"
}

clean_stderr() { # NAME
  if grep -qE "Memory access violation|AddressSanitizer|runtime error" "$work/err"; then
    fail "$1: a fault instead of the report"
  fi
}
corrupted() { # NAME PROGRAM
  check "$1" 255 "" "Corrupted program" -- "$cobexec" "$2"
  clean_stderr "$1"
}

# --- A file declarative and the record area (file description 0) ---
asm FDECL.zak <<'EOF'
        .program FDECL
        .version 73
        .convflags 0x0002
        .stackwords 4
        .file org=1, access=1, assign=D-FN, record=REC, status=D-FS, max=10, decl=P-DECL
        .data
RC:     .value x"0000"
FNAME:  .value "none.dat"
REC:    .space 10
FS:     .value "  "
DECL:   .value "DECL"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=8, at=FNAME
D-FS:   .descriptor type=10, size=2, at=FS
D-DECL: .descriptor type=10, size=4, at=DECL
P-DECL: .para DPARA, 1
        .code
        File 0, 52, 2
        CheckDecl 0, 1
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Stop 0
DPARA:  Ext 120, 0xC0, D-DECL >> 8, D-DECL & 255
        ParaEndR 1
EOF
check "intact: OPEN INPUT of a missing file performs the declarative" 0 "DECL${nl}35" "" -- "$cobexec" FDECL
files=$(block_at "$(word_at FDECL.zak 18)")
desc=$(block_at "$(word_at FDECL.zak 24)")
para=$(word_at FDECL.zak $((files + 10)))
# The paragraph entry's second word is the offset of the paragraph.
offset=$((desc + 2 * (para + 1)))
cp FDECL.zak FDECL.ok
damaged FDECL.zak FDECL.ok "$offset" 255
corrupted "a declarative entry past the code" FDECL
damaged FDECL.zak FDECL.ok $((offset + 1)) $(($(byte_at FDECL.ok $((offset + 1))) + 1))
corrupted "a declarative entry inside an instruction" FDECL
# Bytes 40-41: the high half of the record area's offset.
damaged FDECL.zak FDECL.ok $((files + 41)) 1
corrupted "a record area 64K beyond the data" FDECL
damaged FDECL.zak FDECL.ok $((files + 40)) 255
corrupted "a record area 4G beyond the data" FDECL
# Bytes 4-5: the FILE STATUS item's descriptor, which OPEN stores into.
damaged FDECL.zak FDECL.ok $((files + 4)) 255
corrupted "a FILE STATUS descriptor outside the descriptor area" FDECL

# --- An address-table entry of no defined kind (the sample's main program) ---
cp "$sample/INTEREST.zak" INTEREST.ok
cp "$sample/CALC.zak" .
cp INTEREST.ok INTEREST.zak
check "intact: the sample runs" 0 "*" "" -- "$cobexec" INTEREST
nind=$(word_at INTEREST.ok 226)
nstd=$(word_at INTEREST.ok 224)
tables=$(word_at INTEREST.ok 228)
stds=$(block_at $((tables + (nind * 8 + 255) / 256)))
# The first std entry of kind 0 (a data address); kind 3 keeps the value
# as it stands, an offset that no EXTERNAL item binds.
i=0
while [ "$i" -lt "$nstd" ] && [ "$(byte_at INTEREST.ok $((stds + 16 * i + 3)))" != 0 ]; do i=$((i + 1)); done
if [ "$i" -lt "$nstd" ]; then
  for kind in 3 5 7; do
    damaged INTEREST.zak INTEREST.ok $((stds + 16 * i + 3)) "$kind"
    corrupted "a std entry of address kind $kind" INTEREST
  done
else
  fail "the sample has no std entry of kind 0"
fi
if [ "$nind" -gt 0 ]; then
  damaged INTEREST.zak INTEREST.ok $(($(block_at "$tables") + 3)) 4
  corrupted "an indirect entry of address kind 4 (descriptors only)" INTEREST
fi

# --- The SORT operand lists' layout: bit 0x10 of header byte 33 ---
printf '3\n1\n2\n' >in.txt
asm SRT.zak <<'EOF'
        .program SRT
        .version 73
        .stackwords 4
        .file org=1, access=1, kind=0, record=SREC, max=1
        .file org=1, access=1, kind=3, assign=D-IN, record=IREC, max=1
        .file org=1, access=1, kind=3, assign=D-OUT, record=OREC, max=1
        .data
RC:     .value x"0000"
FNIN:   .value "in.txt"
FNOUT:  .value "out.txt"
SREC:   .space 1
IREC:   .space 1
OREC:   .space 1
DONE:   .value "DONE"
        .desc
        .word 0
D-IN:   .descriptor type=10, size=6, at=FNIN
D-OUT:  .descriptor type=10, size=7, at=FNOUT
D-K:    .descriptor type=10, size=1, at=SREC
D-DONE: .descriptor type=10, size=4, at=DONE
        .code
        Ext 82
        .byte 0
        .word 0
        .byte 1
        .word 0
        .byte 1
        .word D-K
        .byte 1
        .word 1
        .byte 1
        .word 2
IN:     Ext 83
        JmpNC IN
        Ext 84
OUT:    Ext 85
        JmpNC OUT
        Ext 86
        Ext 120, 0xC0, D-DONE >> 8, D-DONE & 255
        Stop 0
EOF
check "intact: SORT USING GIVING" 0 "DONE" "" -- "$cobexec" SRT
if [ "$(cat out.txt)" = "1${nl}2${nl}3" ]; then echo "ok   ... sorted"; else fail "out.txt: $(cat out.txt)"; fi
cp SRT.zak SRT.ok
damaged SRT.zak SRT.ok 33 $(($(byte_at SRT.ok 33) | 16))
corrupted "SORT lists read with a flag byte per file" SRT
# The alphabet word of the SORT (Ext 82: sub-code, flags, file, key count,
# then the alphabet at byte 6 of the instruction).
code=$(block_at "$(word_at SRT.ok 12)")
damaged SRT.zak SRT.ok $((code + 6)) 255
corrupted "a SORT alphabet outside the descriptor area" SRT

# --- A screen option operand that decodes to no storage ---
asm OPT.zak <<'EOF'
        .program OPT
        .version 73
        .data
RC:     .value x"0000"
N1:     .value "03"
        .desc
        .word 0
D1:     .descriptor type=14, size=2, at=N1, digits=2
        .code
        NumTermAttr D1, 1
        Stop 0
EOF
check "intact: a numeric screen option" 0 "" "" -- "$cobexec" OPT
cp OPT.zak OPT.ok
desc=$(block_at "$(word_at OPT.ok 24)")
# D1's head byte at word 1: the pointer-table form (0x40), whose item the
# run does not hold.
damaged OPT.zak OPT.ok $((desc + 2)) $(($(byte_at OPT.ok $((desc + 2))) | 64))
check "a screen option operand without storage" 255 "" "*** Internal error #291 ***" -- "$cobexec" OPT
clean_stderr "a screen option operand without storage"
# Type 7, a group of a 32-bit size whose high half is read from the
# digits and scale bytes: far beyond the data.
damaged OPT.zak OPT.ok $((desc + 2)) 7
corrupted "a screen option operand of another type" OPT

e2e_finish
