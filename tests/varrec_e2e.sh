#!/bin/sh
# End-to-end tests of variable-length records: WRITE and REWRITE take the
# length operand, READ and READ NEXT store the record's length into the
# DEPENDING ON item, lengths outside the record sizes give "44"; SORT keeps
# the lengths of USING records into GIVING files, RELEASE takes the length
# from the sort file's DEPENDING ON item and RETURN stores it there.
# usage: varrec_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
unset SORT_MEMORY SORT_FILES SORT_DIR USE_SYSTEM_QSORT USE_EXTSM A_TRACE || true

# vprog NAME FILES CODE-FROM-STDIN: the .file lines FILES (one per line);
# records REC (file 0), SREC and OREC; the DEPENDING ON items LEN, SLEN and
# OLEN (two digits); lengths L2 to L12 for operand B.
vprog() {
  {
    cat <<EOF
        .program $1
        .stackwords 4
$2
        .data
RC:     .value x"0000"
FNAME:  .value "var.dat"
FOUT:   .value "out.dat"
REC:    .space 10
SREC:   .space 10
OREC:   .space 10
FS:     .value "  "
LEN:    .value "00"
SLEN:   .value "00"
OLEN:   .value "00"
ABC:    .value "ABCDEFGHIJ"
CCC:    .value "CCCCCCCCCC"
BBB:    .value "BBBBBBBBBB"
DOTS:   .value ".........."
K1:     .value "0001"
K2:     .value "0002"
L0:     .value "00"
L2:     .value "02"
L3:     .value "03"
L4:     .value "04"
L5:     .value "05"
L6:     .value "06"
L7:     .value "07"
L10:    .value "10"
L12:    .value "12"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FNAME
D-FO:   .descriptor type=10, size=7, at=FOUT
D-REC:  .descriptor type=10, size=10, at=REC
D-SREC: .descriptor type=10, size=10, at=SREC
D-OREC: .descriptor type=10, size=10, at=OREC
D-KEY:  .descriptor type=10, size=4, at=REC
D-SK:   .descriptor type=10, size=1, at=SREC
D-FS:   .descriptor type=10, size=2, at=FS
D-LEN:  .descriptor type=16, size=2, at=LEN, digits=2
D-SLEN: .descriptor type=16, size=2, at=SLEN, digits=2
D-OLEN: .descriptor type=16, size=2, at=OLEN, digits=2
D-ABC:  .descriptor type=10, size=10, at=ABC
D-CCC:  .descriptor type=10, size=10, at=CCC
D-BBB:  .descriptor type=10, size=10, at=BBB
D-DOTS: .descriptor type=10, size=10, at=DOTS
D-K1:   .descriptor type=10, size=4, at=K1
D-K2:   .descriptor type=10, size=4, at=K2
D-L0:   .descriptor type=16, size=2, at=L0, digits=2
D-L2:   .descriptor type=16, size=2, at=L2, digits=2
D-L3:   .descriptor type=16, size=2, at=L3, digits=2
D-L4:   .descriptor type=16, size=2, at=L4, digits=2
D-L5:   .descriptor type=16, size=2, at=L5, digits=2
D-L6:   .descriptor type=16, size=2, at=L6, digits=2
D-L7:   .descriptor type=16, size=2, at=L7, digits=2
D-L10:  .descriptor type=16, size=2, at=L10, digits=2
D-L12:  .descriptor type=16, size=2, at=L12, digits=2
        .code
EOF
    cat
    echo "        Stop 0"
  } | asm "$1.zak"
}
show() { # ITEM [0x00: no line end]
  echo "        Ext 120, ${2:-0xC0}, $1 >> 8, $1 & 255"
}
# Reads file N to its end, showing the DEPENDING ON item and the record
# (filled with dots before each read).
readback() { # FILE RECORD LENGTH-ITEM LABEL
  cat <<EOF
        File $1, 52, 2
$4:     LdB D-DOTS
        StBA $2
        File $1, 62
        JmpC $4E
$(show "$3" 0x00)
$(show "$2")
        Jmp $4
$4E:    File $1, 10, 0
EOF
}

seqvar='        .file org=1, access=1, kind=0, variable=1, assign=D-FN, record=REC, status=D-FS, max=10, min=1, depend=D-LEN'

# Three records of 3, 7 and 5 bytes.
{
  cat <<EOF
        File 0, 52, 4
        LdB D-ABC
        StBA D-REC
        LdB D-L3
        File 0, 116
        LdB D-L7
        File 0, 116
        LdB D-L5
        File 0, 116
$(show D-FS)
        File 0, 10, 0
$(readback 0 D-REC D-LEN RD)
EOF
} | vprog SEQVAR "$seqvar"
check "sequential: WRITE lengths 3, 7, 5; READ NEXT gives them back" 0 \
  "00${nl}03ABC.......${nl}07ABCDEFG...${nl}05ABCDE....." "" -- "$cobexec" SEQVAR
cp var.dat seqvar.dat

# Lengths outside 1..10 (semantics level 20): "44" and nothing written.
for len in 12 0; do
  {
    cat <<EOF
        File 0, 52, 4
        LdB D-ABC
        StBA D-REC
        LdB D-L$len
        File 0, 116
$(show D-FS)
        File 0, 10, 0
EOF
  } | vprog "BAD$len" "        .semantics 20
        .file org=1, access=1, kind=0, variable=1, assign=D-FN, record=REC, status=D-FS, max=10, min=4, depend=D-LEN"
done
check "length 12 of a 10-byte record: 44" 0 "44" "" -- "$cobexec" BAD12
[ -s var.dat ] && fail "a record was written: $(od -c var.dat)" || echo "ok   ... nothing written"
check "length 0 writes the maximum size" 0 "00" "" -- "$cobexec" BAD0
[ "$(wc -c <var.dat)" -eq 14 ] && echo "ok   ... one record of 10 bytes" || fail "var.dat: $(od -c var.dat)"
# Below the minimum of 4: "44" too; before semantics level 20 it is written.
{
  cat <<EOF
        File 0, 52, 4
        LdB D-ABC
        StBA D-REC
        LdB D-L2
        File 0, 116
$(show D-FS)
        File 0, 10, 0
EOF
} >short.code
vprog SHORT20 "        .semantics 20
        .file org=1, access=1, kind=0, variable=1, assign=D-FN, record=REC, status=D-FS, max=10, min=4, depend=D-LEN" <short.code
vprog SHORT0 "        .file org=1, access=1, kind=0, variable=1, assign=D-FN, record=REC, status=D-FS, max=10, min=4, depend=D-LEN" <short.code
check "length 2 below the minimum 4: 44" 0 "44" "" -- "$cobexec" SHORT20
check "... before semantics level 20 it is written" 0 "00" "" -- "$cobexec" SHORT0
[ "$(wc -c <var.dat)" -eq 6 ] && echo "ok   ... a record of 2 bytes" || fail "var.dat: $(od -c var.dat)"

# Indexed: records of 6 and 10 bytes; READ by key and REWRITE to 5 bytes.
{
  cat <<EOF
        File 0, 52, 4
        LdB D-ABC
        StBA D-REC
        LdB D-K1
        StBA D-KEY
        LdB D-L6
        File 0, 116
        LdB D-K2
        StBA D-KEY
        LdB D-L10
        File 0, 116
$(show D-FS)
        File 0, 10, 0
        File 0, 52, 6
        LdB D-DOTS
        StBA D-REC
        LdB D-K1
        StBA D-KEY
        File 0, 60, 0
$(show D-LEN 0x00)
$(show D-REC)
        LdB D-K2
        StBA D-KEY
        File 0, 60, 0
$(show D-LEN 0x00)
$(show D-REC)
        LdB D-L5
        File 0, 66
$(show D-FS)
        LdB D-DOTS
        StBA D-REC
        LdB D-K2
        StBA D-KEY
        File 0, 60, 0
$(show D-LEN 0x00)
$(show D-REC)
        File 0, 10, 0
EOF
} | vprog IDXVAR "        .file org=3, access=2, variable=1, assign=D-FN, record=REC, status=D-FS, max=10, min=4, depend=D-LEN, keys=\"0:4\""
rm -f var.dat
check "indexed: READ gives each record's length; REWRITE shortens one" 0 \
  "00${nl}060001EF....${nl}100002EFGHIJ${nl}00${nl}050002E....." "" -- "$cobexec" IDXVAR

# SORT (variable-length mode) USING the three records of 3, 7 and 5 bytes
# GIVING a file of variable-length records: each keeps its length.
sortfiles='        .file org=1, access=1, kind=0, variable=1, record=SREC, max=10, min=1, depend=D-SLEN
        .file org=1, access=1, kind=0, variable=1, assign=D-FN, record=REC, max=10, min=1, depend=D-LEN
        .file org=1, access=1, kind=0, variable=1, assign=D-FO, record=OREC, max=10, min=1, depend=D-OLEN'
sort_head() { # FLAGS, one key: the first byte ascending
  cat <<EOF
        Ext 82
        .byte $1
        .word 0
        .byte 1
        .word 0
        .byte 1
        .word D-SK
EOF
}
cp seqvar.dat var.dat
{
  sort_head 3
  cat <<EOF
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
$(readback 2 D-OREC D-OLEN RB)
EOF
} | vprog SORTVAR "$sortfiles"
check "SORT USING GIVING keeps the record lengths" 0 \
  "03ABC.......${nl}07ABCDEFG...${nl}05ABCDE....." "" -- "$cobexec" SORTVAR

# Input and output procedures: RELEASE takes the length from the sort
# file's DEPENDING ON item (not the operand, 10); RETURN puts it back.
{
  sort_head 15
  cat <<EOF
        LdB D-CCC
        StBA D-SREC
        LdB D-L4
        StBA D-SLEN
        Ext 87
        .word 0
        .word 10
        LdB D-BBB
        StBA D-SREC
        LdB D-L7
        StBA D-SLEN
        Ext 87
        .word 0
        .word 10
        Ext 84
RET:    LdB D-DOTS
        StBA D-SREC
        Ext 88
        .word 0
        JmpC FIN
$(show D-SLEN 0x00)
$(show D-SREC)
        Jmp RET
FIN:    Ext 86
EOF
} | vprog RELRET "$sortfiles"
check "RELEASE and RETURN through the DEPENDING ON item" 0 "07BBBBBBB...${nl}04CCCC......" "" -- "$cobexec" RELRET

e2e_finish
