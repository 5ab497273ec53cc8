#!/bin/sh
# End-to-end tests of SORT and MERGE on assembled programs: a spilled SORT
# USING one line-sequential file GIVING two, checked against sort(1); the
# trace; the merge files removed; the phase errors; an empty sort; MERGE of
# two files with equal keys; the external module's stand-in.
# usage: sort_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
unset SORT_MEMORY SORT_FILES SORT_DIR USE_SYSTEM_QSORT USE_EXTSM ECN_3228 A_TRACE || true

# A case-folding alphabet: a-z translate to A-Z, other bytes to themselves.
fold=$(awk 'BEGIN { for (c = 0; c < 256; c++) printf "%02X", (c >= 97 && c <= 122) ? c - 32 : c }')
# sortprog NAME CODE-FROM-STDIN: files 0 (the sort file), 1 in.txt, 2
# out1.txt, 3 out2.txt, all line sequential records of 80 bytes; keys K1
# (5 digits at 0) and K2 (X(10) at 5) in the sort record SREC.
sortprog() {
  {
    cat <<EOF
        .program $1
        .stackwords 4
${header:-}
        .file org=1, access=1, kind=0, record=SREC, max=80
        .file org=1, access=1, kind=3, assign=D-IN, record=SREC, max=80
        .file org=1, access=1, kind=3, assign=D-O1, record=O1REC, max=80
        .file org=1, access=1, kind=3, assign=D-O2, record=O2REC, max=80
        .file org=1, access=1, kind=3, assign=D-IN2, record=I2REC, max=80
        .data
RC:     .value x"0000"
FNIN:   .value "in.txt"
FO1:    .value "out1.txt"
FO2:    .value "out2.txt"
FNIN2:  .value "in2.txt"
SREC:   .space 80
IREC:   .space 80
O1REC:  .space 80
O2REC:  .space 80
I2REC:  .space 80
ATEND:  .value "AT END"
DONE:   .value "DONE"
REL:    .value "RELEASED"
FOLD:   .value x"$fold"
SIXTN:  .value "16"
SRET:   .value "99"
        .desc
        .word 0
D-IN:   .descriptor type=10, size=6, at=FNIN
D-O1:   .descriptor type=10, size=8, at=FO1
D-O2:   .descriptor type=10, size=8, at=FO2
D-IN2:  .descriptor type=10, size=7, at=FNIN2
D-K1:   .descriptor type=16, size=5, at=SREC, digits=5
D-K2:   .descriptor type=10, size=10, at=SREC+5
D-SREC: .descriptor type=10, size=80, at=SREC
D-END:  .descriptor type=10, size=6, at=ATEND
D-DONE: .descriptor type=10, size=4, at=DONE
D-REL:  .descriptor type=10, size=8, at=REL
D-FOLD: .descriptor type=10, size=256, at=FOLD
D-SHRT: .descriptor type=10, size=255, at=FOLD
D-SRET: .descriptor type=10, size=2, at=SRET
        .code
EOF
    cat
    cat <<EOF
        Ext 120, 0xC0, D-DONE >> 8, D-DONE & 255
        Stop 0
EOF
  } | asm "$1.zak"
}

# SORT header: flags, sort file 0, two keys (K1 descending, K2 ascending),
# the alphabet operand $2 (none by default).
sort_head() {
  cat <<EOF
        Ext 82
        .byte $1
        .word 0
        .byte 2
        .word ${2:-0}
        .byte 0
        .word D-K1
        .byte 1
        .word D-K2
EOF
}

{
  sort_head 0
  cat <<'EOF'
        .byte 1
        .word 1
        .byte 2
        .word 2
        .word 3
IN:     Ext 83
        JmpNC IN
        Ext 84
OUT:    Ext 85
        JmpNC OUT
        Ext 86
EOF
} | sortprog USEGIVE

# 20000 records: five digits, ten letters of three kinds, a serial number.
# Line-sequential WRITE strips trailing spaces: the records end in dots.
awk 'BEGIN { srand(7); pad = sprintf("%56s", ""); gsub(/ /, ".", pad); for (i = 0; i < 20000; i++) {
  k = sprintf("%05d", int(rand() * 3000)); t = "";
  for (j = 0; j < 10; j++) t = t substr("ABC", int(rand() * 3) + 1, 1);
  printf "%s%s#%08d%s\n", k, t, i, pad } }' >in.txt
# sort -s keeps input order among equal keys, as the engine does.
LC_ALL=C sort -s -k1.1,1.5r -k1.6,1.15 in.txt >want.txt
mkdir tmp
check "SORT USING GIVING two files, spilled" 0 "DONE" "There are 20000 records" -- \
  env SORT_MEMORY=1 SORT_FILES=4 SORT_DIR=tmp A_TRACE=1 "$cobexec" USEGIVE
if cmp -s want.txt out1.txt && cmp -s want.txt out2.txt; then echo "ok   ... both GIVING files hold the order of sort(1)"
else fail "GIVING files differ from sort(1): $(cmp want.txt out1.txt) $(cmp want.txt out2.txt)"; fi
if grep -q "and 4 merge files" err; then echo "ok   ... 4 merge files"; else fail "trace: $(grep merge err)"; fi
if [ -z "$(ls tmp)" ]; then echo "ok   ... SORT_DIR is empty afterwards"; else fail "left in tmp: $(ls tmp)"; fi
check "USE_SYSTEM_QSORT=1" 0 "DONE" "" -- env SORT_MEMORY=1 SORT_FILES=4 SORT_DIR=tmp USE_SYSTEM_QSORT=1 "$cobexec" USEGIVE
if cmp -s want.txt out1.txt; then echo "ok   ... the same output"; else fail "USE_SYSTEM_QSORT output differs"; fi

# A small sort: in memory, or with ECN_3228=0 through one merge file.
head -50 in.txt >small.txt
LC_ALL=C sort -s -k1.1,1.5r -k1.6,1.15 small.txt >want.txt
cp small.txt in.txt
check "small sort in memory" 0 "DONE" "Merge phase skipped" -- env SORT_DIR=tmp A_TRACE=1 "$cobexec" USEGIVE
cmp -s want.txt out1.txt && echo "ok   ... sorted" || fail "small sort differs"
check "ECN_3228=0 passes through a merge file" 0 "DONE" "and 8 merge files" -- \
  env SORT_DIR=tmp ECN_3228=0 A_TRACE=1 "$cobexec" USEGIVE
cmp -s want.txt out1.txt && echo "ok   ... the same output" || fail "ECN_3228=0 output differs"
[ -z "$(ls tmp)" ] && echo "ok   ... no merge file left" || fail "left in tmp: $(ls tmp)"

# An empty input: empty GIVING files.
: >in.txt
echo x >out1.txt
check "empty sort" 0 "DONE" "" -- "$cobexec" USEGIVE
[ -f out1.txt ] && [ ! -s out1.txt ] && [ -f out2.txt ] && [ ! -s out2.txt ] && echo "ok   ... empty GIVING files" \
  || fail "GIVING files not empty"

# Input and output procedures: RELEASE from IREC, RETURN with AT END.
{
  sort_head 12
  cat <<'EOF'
        File 1, 52, 2
RD:     File 1, 62
        JmpC EOFIN
        Ext 87
        .word 0
        .word 80
        Jmp RD
EOFIN:  File 1, 10, 0
        Ext 84
RET:    Ext 88
        .word 0
        JmpC FIN
        Ext 120, 0xC0, D-SREC >> 8, D-SREC & 255
        Jmp RET
FIN:    Ext 120, 0xC0, D-END >> 8, D-END & 255
        Ext 86
EOF
} | sortprog PROCS
printf '%-80s\n' 00002BBB 00009AAA 00002AAA >in.txt
# Line-mode DISPLAY ends each record's line without its trailing spaces.
check "input and output procedures" 0 "$(printf '%s\n' 00009AAA 00002AAA 00002BBB)${nl}AT END${nl}DONE" "" -- "$cobexec" PROCS

# The statement's alphabet: alphanumeric keys compare through the table, so
# a case-folding one puts "b" between "A" and "C" and keeps equal folded keys
# in input order; numeric keys are not translated. An item shorter than a
# table is no alphabet: the keys compare as bytes.
procs_alpha() {
  {
    sort_head 12 "$2"
    cat <<'EOF'
        File 1, 52, 2
RD:     File 1, 62
        JmpC EOFIN
        Ext 87
        .word 0
        .word 80
        Jmp RD
EOFIN:  File 1, 10, 0
        Ext 84
RET:    Ext 88
        .word 0
        JmpC FIN
        Ext 120, 0xC0, D-SREC >> 8, D-SREC & 255
        Jmp RET
FIN:    Ext 86
EOF
  } | sortprog "$1"
}
procs_alpha FOLDED D-FOLD
procs_alpha SHORT D-SHRT
procs_alpha PLAIN 0
printf '%-80s\n' 00001C 00001b 00002z 00001A 00001a 00001B >in.txt
check "SORT with a case-folding alphabet" 0 "$(printf '%s\n' 00002z 00001A 00001a 00001b 00001B 00001C)${nl}DONE" "" -- "$cobexec" FOLDED
check "SORT without an alphabet" 0 "$(printf '%s\n' 00002z 00001A 00001B 00001C 00001a 00001b)${nl}DONE" "" -- "$cobexec" PLAIN
check "an alphabet item shorter than 256 bytes" 0 "$(printf '%s\n' 00002z 00001A 00001B 00001C 00001a 00001b)${nl}DONE" "" -- "$cobexec" SHORT

# SORT-RETURN set to 16 in the input procedure: the later RELEASE and the
# RETURN of the output procedure take AT END, and the sort, whose engine did
# not fail, ends with SORT-RETURN 0. Std entry 1 is SORT-RETURN, 2 shows it,
# 3 holds 16.
{
  sort_head 12
  cat <<'EOF'
        Ext 87
        .word 0
        .word 80
        LdBNumI 3
        StNumBA 1
        Ext 87
        .word 0
        .word 80
        JmpNC NOEND1
        Ext 120, 0xC0, D-END >> 8, D-END & 255
NOEND1: Ext 84
        Ext 88
        .word 0
        JmpNC NOEND2
        Ext 120, 0xC0, D-END >> 8, D-END & 255
NOEND2: Ext 86
        LdBNumI 1
        StNumBA 2
        Ext 120, 0xC0, D-SRET >> 8, D-SRET & 255
        .std 3, 0, 4, 31, 9, 0
        .std 0, SRET, 2, 16, 2, 0
        .external "SORT-RETURN", 4
        .extstd 1
        .std 0, SIXTN, 2, 16, 2, 0
EOF
} | sortprog SRET16
check "SORT-RETURN 16 in the input procedure" 0 "AT END${nl}AT END${nl}00${nl}DONE" "" -- "$cobexec" SRET16

# RELEASE in the output procedure; SORT inside an input procedure.
{
  sort_head 12
  cat <<'EOF'
        Ext 84
        Ext 87
        .word 0
        .word 80
EOF
} | sortprog BADREL
check "RELEASE in the output procedure" 255 "" "Illegal RELEASE" -- "$cobexec" BADREL
{
  sort_head 12
  sort_head 12
} | sortprog BADSORT
check "SORT in an input procedure" 255 "" "Illegal SORT" -- "$cobexec" BADSORT
{
  sort_head 12
} | sortprog EXTSM
check "USE_EXTSM=1 without a module" 255 "" "No EXTSM routine linked in!" -- env USE_EXTSM=1 "$cobexec" EXTSM

# MERGE of two ordered files with equal keys: file 1's record first.
{
  cat <<'EOF'
        Ext 89
        .byte 8
        .word 0
        .byte 1
        .word 0
        .byte 1
        .word D-K1
        .byte 2
        .word 1
        .word 4
PRIME:  Ext 91
        JmpNC PRIME
MRG:    Ext 90
        JmpNC MRG
RET:    Ext 88
        .word 0
        JmpC FIN
        Ext 120, 0xC0, D-SREC >> 8, D-SREC & 255
        Jmp RET
FIN:    Ext 86
EOF
} | sortprog MERGE
printf '%-80s\n' 00001-in1 00003-in1 00005-in1 >in.txt
printf '%-80s\n' 00001-in2 00004-in2 00005-in2 >in2.txt
check "MERGE with equal keys" 0 "$(printf '%s\n' 00001-in1 00001-in2 00003-in1 00004-in2 00005-in1 00005-in2)${nl}DONE" "" \
  -- "$cobexec" MERGE

# The program's option bit 0x10 (header byte 33): a flag byte follows each
# file of the USING and GIVING lists, as in objects of version 81 and later.
{
  cat <<'EOF'
        Ext 89
        .byte 0
        .word 0
        .byte 1
        .word 0
        .byte 1
        .word D-K1
        .byte 2
        .word 1
        .byte 0
        .word 4
        .byte 0
        .byte 1
        .word 2
        .byte 0
PRIME:  Ext 91
        JmpNC PRIME
MRG:    Ext 90
        JmpNC MRG
OUT:    Ext 85
        JmpNC OUT
        Ext 86
EOF
} | header="        .compat 16" sortprog MERGEFL
check "MERGE with list flag bytes under option bit 0x10" 0 "DONE" "" -- "$cobexec" MERGEFL
[ "$(sed 's/ *$//' out1.txt | tr '\n' ' ')" = "00001-in1 00001-in2 00003-in1 00004-in2 00005-in1 00005-in2 " ] \
  && echo "ok   ... the GIVING file holds the merged records" || fail "out1.txt: $(cat out1.txt)"

# STOP RUN in the output phase of a spilled sort ends it: no merge file left.
awk 'BEGIN { for (i = 0; i < 3000; i++) printf "%05d%075d\n", (i * 7919) % 3000, i }' >in.txt
{
  sort_head 8
  cat <<'EOF'
        .byte 1
        .word 1
IN:     Ext 83
        JmpNC IN
        Ext 84
EOF
} | sortprog STOPRUN
rm -rf tmp && mkdir tmp
check "STOP RUN during a spilled sort" 0 "DONE" "There are 3000 records, " -- \
  env SORT_MEMORY=1 SORT_FILES=4 SORT_DIR=tmp A_TRACE=1 "$cobexec" STOPRUN
[ -z "$(ls tmp)" ] && echo "ok   ... no merge file left" || fail "left in tmp: $(ls tmp)"

e2e_finish
