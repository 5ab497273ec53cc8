#!/bin/sh
# End-to-end tests of the COBOL file statements: the FILE STATUS of each
# indexed-file statement, the stop on an unhandled error, declaratives, the
# status sets, the key map, locked records between two processes, relative
# and line-sequential files, file names and isolated creation.
# usage: files_e2e.sh COBEXEC OBJASM IDXSTATUS.cas
cobexec=$1
objasm=$2
idxstatus=$3
. "$(dirname "$0")/e2e_lib.sh"
unset FILE_STATUS_CODES FILE_CONDITION ERRORS_OK WAIT_FOR_LOCKS EXTRA_KEYS_OK FILE_PREFIX || true

# The statement sequence, its statuses checked line by line.
asm IDX.zak <"$idxstatus"
want="OPEN  00
WRITE 00
WRITE 00
WRITE 00
WRITE 22
WRITE 02
CLOSE 00
OPEN  00
READ  00
0002AAA2CC
READ  23
INVALID KEY
START 00
NEXT  00
0002AAA2CC
NEXT  00
0003AAA3DD
NEXT  10
AT END
NEXT  46
REWR  00
READ  00
0002AAA8XX
DELETE00
READ  23
CLOSE 00"
check "indexed statements and their FILE STATUS" 0 "$want" "" -- "$cobexec" IDX
if [ -f idx.dat ]; then echo "ok   the indexed file is made"; else fail "no idx.dat"; fi

# prog NAME FILE-OPERANDS: a program with one file (.file FILE-OPERANDS)
# whose code comes from standard input; DPARA is a declarative that shows
# DECL and the status.
prog() {
  {
    cat <<EOF
        .program $1
        .convflags 0x0002
        .stackwords 4
        .file $2
        .data
RC:     .value x"0000"
FNAME:  .value "idx.dat"
REC:    .space 10
FS:     .value "  "
K1:     .value "0001AAA1BB"
K2:     .value "0002AAA2CC"
K9:     .value "0009AAA9EE"
KCC:    .value "xxxxxxxxCC"
AFTER:  .value "AFTER"
DECL:   .value "DECL"
LOCKED: .value "LOCKED"
TWO:    .value "2"
SLEEP:  .value "C\$SLEEP"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-K1:   .descriptor type=10, size=10, at=K1
D-K2:   .descriptor type=10, size=10, at=K2
D-K9:   .descriptor type=10, size=10, at=K9
D-KCC:  .descriptor type=10, size=10, at=KCC
D-AFT:  .descriptor type=10, size=5, at=AFTER
D-DECL: .descriptor type=10, size=4, at=DECL
D-LOCK: .descriptor type=10, size=6, at=LOCKED
D-TWO:  .descriptor type=16, size=1, at=TWO, digits=1
D-SLP:  .descriptor type=10, size=7, at=SLEEP
P-DECL: .para DPARA, 1
        .code
EOF
    cat
    cat <<EOF
        Stop 0
DPARA:  Ext 120, 0xC0, D-DECL >> 8, D-DECL & 255
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        ParaEndR 1
EOF
  } | asm "$1.zak"
}
keys2='keys="0:4;4:4*"'

# A READ of a missing key with neither FILE STATUS nor declarative stops.
frag_read_missing='        File 0, 52, 6
        CheckDecl 0, 1
        LdB D-K9
        StBA D-REC
        File 0, 60, 0
        CheckDecl 0, 1
        Ext 120, 0xC0, D-AFT >> 8, D-AFT & 255'
echo @read_missing | prog STOP23 "org=3, access=3, assign=D-FN, record=REC, max=10, $keys2"
check "unhandled READ of a missing key stops" 255 "" "File error 23 on idx.dat" -- "$cobexec" STOP23
# ERRORS_OK=1 never stops.
check "ERRORS_OK=1 goes on" 0 "AFTER" "" -- env ERRORS_OK=1 "$cobexec" STOP23

# The file's own declarative runs, and the program goes on after the READ.
echo @read_missing | prog DECL23 "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, decl=P-DECL, $keys2"
check "the file's declarative runs and the READ is left" 0 "DECL${nl}23${nl}AFTER" "" -- "$cobexec" DECL23

# A failed OPEN has no open state to choose a USE declarative by: the mode
# the statement asked for chooses it (information-block words 26 INPUT,
# 28 OUTPUT, 30 I-O; P-DECL is the descriptor area's word 1). An OPEN INPUT
# of a missing file performs the INPUT declarative and goes on; the OUTPUT
# one does not serve it.
# openuse NAME INFO-LINE OPEN-PARAMS
openuse() {
  cat <<EOF | asm "$1.zak"
        .program $1
        .convflags 0x0002
        .stackwords 4
        .file org=1, access=1, assign=D-FN, record=REC, max=10, status=D-FS
        $2
        .data
RC:     .value x"0000"
FNAME:  .value "nosuch.dat"
REC:    .space 10
FS:     .value "  "
AFTER:  .value "AFTER"
DECL:   .value "DECL"
        .desc
        .word 0
P-DECL: .para DPARA, 1
D-FN:   .descriptor type=10, size=10, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-AFT:  .descriptor type=10, size=5, at=AFTER
D-DECL: .descriptor type=10, size=4, at=DECL
        .code
        File 0, 52, $3
        CheckDecl 0, 1
        Ext 120, 0xC0, D-AFT >> 8, D-AFT & 255
        Stop 0
DPARA:  Ext 120, 0xC0, D-DECL >> 8, D-DECL & 255
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        ParaEndR 1
EOF
}
openuse USEIN ".info 26, 2, 1" 2
check "failed OPEN INPUT performs the INPUT declarative" 0 "DECL${nl}35${nl}AFTER" "" -- "$cobexec" USEIN
openuse USEOUT ".info 28, 2, 1" 2
check "... but not the OUTPUT one" 255 "" "File error 35 on nosuch.dat" -- "$cobexec" USEOUT
openuse USEIO ".info 30, 2, 1" 6
check "failed OPEN I-O performs the I-O declarative" 0 "DECL${nl}35${nl}AFTER" "" -- "$cobexec" USEIO

# OPEN of a file closed WITH LOCK: "38", or "93" with secondary 03 in the
# "74" set.
prog LOCK93 "org=3, access=3, assign=D-FN, record=REC, max=10, $keys2" <<'EOF'
        File 0, 52, 6
        CheckDecl 0, 1
        File 0, 10, 1
        CheckDecl 0, 1
        File 0, 52, 6
        CheckDecl 0, 1
        Ext 120, 0xC0, D-AFT >> 8, D-AFT & 255
EOF
check "OPEN after CLOSE WITH LOCK" 255 "" "File error 38 on idx.dat" -- "$cobexec" LOCK93
check "... in the 74 set" 255 "" "File error 93,03 on idx.dat" -- env FILE_STATUS_CODES=74 "$cobexec" LOCK93
prog LOCKFS "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, $keys2" <<'EOF'
        File 0, 52, 6
        File 0, 10, 1
        File 0, 52, 6
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 2
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
check "... shown in FILE STATUS" 0 "93${nl}91" "" -- env FILE_STATUS_CODES=74 "$cobexec" LOCKFS

# CLOSE REEL gives "07" and leaves the file open.
prog REEL "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, $keys2" <<'EOF'
        File 0, 52, 6
        File 0, 10, 2
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
check "CLOSE REEL" 0 "07${nl}00" "" -- "$cobexec" REEL

# An absent OPTIONAL file: "05" at OPEN, READ "23", READ NEXT "10", and no
# file is made.
prog OPT "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, optional=1, $keys2" <<'EOF'
        File 0, 52, 2
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 60, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
mkdir opt && (cd opt && check "absent OPTIONAL file" 0 "05${nl}23${nl}10${nl}00" "" -- "$cobexec" ../OPT)
if [ -e opt/idx.dat ]; then fail "an absent OPTIONAL file was made"; else echo "ok   ... and not made"; fi

# The key map: the file holds keys (P, A1, A2), the program names them
# (P, A2, A1); a READ on program key 1 reads by A2.
mkdir km && cd km
prog MK3 "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, keys=\"0:4;4:4;8:2\"" <<'EOF'
        File 0, 52, 4
        LdB D-K1
        StBA D-REC
        File 0, 116
        LdB D-K2
        StBA D-REC
        File 0, 116
        File 0, 10, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
check "a file of three keys" 0 "00" "" -- "$cobexec" MK3
prog SWAP "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, keys=\"0:4;8:2;4:4\"" <<'EOF'
        File 0, 52, 2
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        LdB D-KCC
        StBA D-REC
        File 0, 60, 1
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
EOF
check "program key 1 reads by the file's key 2" 0 "00${nl}00${nl}0002AAA2CC" "" -- "$cobexec" SWAP
prog FEWER "org=3, access=3, assign=D-FN, record=REC, max=10, keys=\"0:4;4:4\"" <<'EOF'
        File 0, 52, 2
        CheckDecl 0, 1
        LdB D-K2
        StBA D-REC
        File 0, 60, 1
        CheckDecl 0, 1
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
EOF
check "one file key more than the program: 39,04" 255 "" "File error 39,04 on idx.dat" -- "$cobexec" FEWER
check "... opens with EXTRA_KEYS_OK" 0 "0002AAA2CC" "" -- env EXTRA_KEYS_OK=1 "$cobexec" FEWER
prog OTHER "org=3, access=3, assign=D-FN, record=REC, max=10, keys=\"0:4;4:3;8:2\"" <<'EOF'
        File 0, 52, 2
        CheckDecl 0, 1
EOF
check "a key of another size: 39 with 5 + its number" 255 "" "File error 39,06 on idx.dat" -- "$cobexec" OTHER
prog LONGER "org=3, access=3, assign=D-FN, record=REC, max=12, keys=\"0:4;4:4;8:2\"" <<'EOF'
        File 0, 52, 2
        CheckDecl 0, 1
EOF
check "another record size: 39,02" 255 "" "File error 39,02 on idx.dat" -- "$cobexec" LONGER
cd ..

# A record that another process holds WITH LOCK: "99" at once without
# waiting (or the status FILE_CONDITION gives condition 19), "00" after the
# holder's UNLOCK when waiting.
prog HOLD "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, $keys2" <<'EOF'
        File 0, 52, 6
        LdB D-K1
        StBA D-REC
        File 0, 56, 0
        Ext 120, 0xC0, D-LOCK >> 8, D-LOCK & 255
        Param D-TWO, 0
        Call D-SLP
        File 0, 114
        Param D-TWO, 0
        Call D-SLP
        Param D-TWO, 0
        Call D-SLP
        File 0, 10, 0
EOF
prog TAKE "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, $keys2" <<'EOF'
        File 0, 52, 6
        LdB D-K1
        StBA D-REC
        File 0, 56, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
EOF
# hold: starts HOLD in the background and waits until it holds the lock.
hold() {
  "$cobexec" HOLD >hold.out 2>&1 </dev/null &
  holder=$!
  i=0
  while ! grep -q LOCKED hold.out 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
}
hold
check "a locked record without waiting" 0 "99" "" -- env WAIT_FOR_LOCKS=0 "$cobexec" TAKE
check "... FILE_CONDITION 19 9X" 0 "9X" "" -- env WAIT_FOR_LOCKS=0 FILE_CONDITION="19 9X" "$cobexec" TAKE
# From a configuration file under "-l", both settings are confirmed.
printf 'FILE_STATUS_CODES 74\nFILE_CONDITION 19 9X\n' >codes.cfg
check "... FILE_STATUS_CODES and FILE_CONDITION confirmed under -l" 0 "*" "Use 74 file status values" -- \
  env WAIT_FOR_LOCKS=0 "$cobexec" -l -c codes.cfg TAKE
grep -q "^Set status type 19 to 9X$" "$work/err" && grep -q "^9X$" "$work/out" && echo "ok   ... 716 and the status 9X" \
  || fail "no 'Set status type 19 to 9X' or 9X"
start=$(date +%s)
check "... waiting with WAIT_FOR_LOCKS=2" 0 "00" "" -- env WAIT_FOR_LOCKS=2 "$cobexec" TAKE
took=$(($(date +%s) - start))
if [ "$took" -ge 1 ]; then echo "ok   ... after the holder's UNLOCK (${took} s)"; else fail "no wait (${took} s)"; fi
wait "$holder"


# rsprog NAME FILE-OPERANDS ASSIGN-VALUE: a program with one file whose
# code comes from standard input.
rsprog() {
  {
    cat <<EOF
        .program $1
        .file $2
        .data
RC:     .value x"0000"
FNAME:  .value "$3"
REC:    .space 10
FS:     .value "  "
RK:     .value "0000"
AB:     .value "AB        "
        .desc
        .word 0
D-FN:   .descriptor type=10, size=${#3}, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-RK:   .descriptor type=16, size=4, at=RK, digits=4
D-AB:   .descriptor type=10, size=10, at=AB
        .code
EOF
    cat
    echo "        Stop 0"
  } | asm "$1.zak"
}

# Relative files: sequential WRITEs fill RELATIVE KEY with 1, 2, 3; a
# random WRITE of key 0 is "24" unless ALLOW_REL_RANDOM_KEY_0.
rsprog RELSEQ "org=2, access=1, assign=D-FN, record=REC, status=D-FS, max=10, relkey=D-RK" rel.dat <<'EOF'
        File 0, 52, 4
        LdB D-AB
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-RK >> 8, D-RK & 255
        File 0, 116
        Ext 120, 0xC0, D-RK >> 8, D-RK & 255
        File 0, 116
        Ext 120, 0xC0, D-RK >> 8, D-RK & 255
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
EOF
check "relative WRITEs number the records" 0 "0001${nl}0002${nl}0003${nl}00" "" -- "$cobexec" RELSEQ
rsprog RELRND "org=2, access=2, assign=D-FN, record=REC, status=D-FS, max=10, relkey=D-RK" rel.dat <<'EOF'
        File 0, 52, 6
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 116
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 60, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
EOF
check "RELATIVE KEY 0" 0 "00${nl}24${nl}23" "" -- "$cobexec" RELRND
check "... with ALLOW_REL_RANDOM_KEY_0" 0 "00${nl}00${nl}00" "" -- env ALLOW_REL_RANDOM_KEY_0=1 "$cobexec" RELRND

# Line sequential with stripping: "AB" and 8 spaces with MIN_REC_SIZE 4 is
# stored as "AB  " and read back padded to the record size; such a file
# cannot be opened I-O.
rsprog LSEQ "org=1, access=1, kind=3, assign=D-FN, record=REC, status=D-FS, max=10" seq.txt <<'EOF'
        File 0, 52, 4
        LdB D-AB
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 0, 52, 2
        LdB D-RK
        StBA D-REC
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 120, 0x00, D-REC >> 8, D-REC & 255
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 0, 52, 6
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
# The record's line stays open, so its padding shows before the next status.
check "line sequential: stripped to MIN_REC_SIZE, padded on READ" 0 "00${nl}00${nl}AB        10${nl}37" "" -- \
  env MIN_REC_SIZE=4 "$cobexec" LSEQ
if [ "$(od -An -c seq.txt | tr -s ' ')" = " A B \n" ]; then echo "ok   ... the file holds AB and two spaces"
else fail "seq.txt holds $(od -An -c seq.txt)"; fi

# REVERSED: a sequential file read backwards from its last record; the
# step back from the first record is the end; an empty file is at its end
# at once.
revprog() {
  {
    cat <<EOF
        .program $1
        .file org=1, access=1, assign=D-FN, record=REC, status=D-FS, max=10
        .data
FNAME:  .value "rev.dat"
REC:    .space 10
FS:     .value "  "
R1:     .value "RECORD-1  "
R2:     .value "RECORD-2  "
R3:     .value "RECORD-3  "
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-R1:   .descriptor type=10, size=10, at=R1
D-R2:   .descriptor type=10, size=10, at=R2
D-R3:   .descriptor type=10, size=10, at=R3
        .code
EOF
    cat
    echo "        Stop 0"
  } | asm "$1.zak"
}
revprog REVW <<'EOF'
        File 0, 52, 4
        LdB D-R1
        StBA D-REC
        File 0, 116
        LdB D-R2
        StBA D-REC
        File 0, 116
        LdB D-R3
        StBA D-REC
        File 0, 116
        File 0, 10, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
revprog REVE <<'EOF'
        File 0, 52, 4
        File 0, 10, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
readrev='        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255'
revprog REVR <<EOF
        File 0, 52, 0x2002
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
$readrev
$readrev
$readrev
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
EOF
check "REVERSED reads the last record first" 0 \
  "00${nl}00${nl}00${nl}RECORD-3${nl}00${nl}RECORD-2${nl}00${nl}RECORD-1${nl}10" "" -- \
  sh -c '"$0" REVW && "$0" REVR' "$cobexec"
check "... an empty file is at its end" 0 "00${nl}00${nl}10" "" -- sh -c '"$0" REVE && "$0" REVR | head -3' "$cobexec"

# FILE_CASE and FILE_SUFFIX change ordinary names; FILE_PREFIX is searched.
mkdir DATA
rsprog CASE "org=1, access=1, assign=D-FN, record=REC, status=D-FS, max=10" DATA/Cust <<'EOF'
        File 0, 52, 4
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
EOF
check "FILE_CASE=LOWER_BASE, FILE_SUFFIX=dat" 0 "00" "" -- env FILE_CASE=LOWER_BASE FILE_SUFFIX=dat "$cobexec" CASE
if [ -f DATA/cust.dat ] && [ ! -e DATA/Cust ]; then echo "ok   ... DATA/Cust is DATA/cust.dat"; else fail "no DATA/cust.dat"; fi
mkdir P1 P2
rsprog PFX "org=2, access=1, assign=D-FN, record=REC, status=D-FS, max=10, relkey=D-RK" pf.dat <<'EOF'
        File 0, 52, 4
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 0, 52, 2
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
EOF
check "FILE_PREFIX: made in the first directory, found there" 0 "00${nl}00" "" -- env FILE_PREFIX="P1 P2" "$cobexec" PFX
if [ -f P1/pf.dat ] && [ ! -e P2/pf.dat ] && [ ! -e pf.dat ]; then echo "ok   ... P1/pf.dat"; else fail "pf.dat not in P1 alone"; fi

# Two processes creating one file under ISOLATE_FILE_CREATES both open it,
# and no temporary "TM" file is left.
mkdir iso && cd iso
rsprog ISO "org=2, access=3, assign=D-FN, record=REC, status=D-FS, max=10, relkey=D-RK" shared.dat <<'EOF'
        File 0, 52, 6
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
EOF
for round in 1 2 3 4 5; do
  rm -f shared.dat
  env ISOLATE_FILE_CREATES=1 IO_CREATES=1 "$cobexec" ISO >a.out 2>&1 &
  first=$!
  env ISOLATE_FILE_CREATES=1 IO_CREATES=1 "$cobexec" ISO >b.out 2>&1
  wait "$first"
  if [ "$(cat a.out)" != "00" ] || [ "$(cat b.out)" != "00" ]; then
    fail "ISOLATE_FILE_CREATES round $round: $(cat a.out) / $(cat b.out)"
  fi
done
if ls TM* >/dev/null 2>&1; then fail "a TM file was left: $(ls TM*)"; else echo "ok   two isolated creations, no TM file left"; fi
cd ..

# DELETE FILE of a closed file removes it; of a missing one gives "05", of
# an open one "41". READ PREVIOUS walks back from the end.
mkdir del && cd del
prog DELF "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, $keys2" <<'EOF'
        File 0, 52, 4
        LdB D-K1
        StBA D-REC
        File 0, 116
        LdB D-K2
        StBA D-REC
        File 0, 116
        Ext 1, 0, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        LdB D-K9
        StBA D-REC
        File 0, 86, 0x90
        Ext 45, 0
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        Ext 46, 0
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        Ext 45, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        Ext 1, 0, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 1, 0, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
check "DELETE FILE and READ PREVIOUS" 0 "41${nl}0002AAA2CC${nl}0001AAA1BB${nl}10${nl}00${nl}05" "" -- "$cobexec" DELF
if ls idx.dat* >/dev/null 2>&1; then fail "DELETE FILE left $(ls idx.dat*)"; else echo "ok   ... the files are gone"; fi
cd ..

# LINAGE 10 with the counter at 9: WRITE ADVANCING 2 raises END-OF-PAGE and
# sets LINAGE-COUNTER to 1.
cat >LIN.cas <<'EOF'
        .program LIN
        .file org=1, access=1, kind=2, assign=D-FN, record=REC, status=D-FS, max=10, linage=D-LIN, counter=D-LC
        .data
RC:     .value x"0000"
FNAME:  .value "lin.txt"
REC:    .value "LINE      "
FS:     .value "  "
LIN:    .value "10"
LC:     .value "0000"
EOP:    .value "END-OF-PAGE"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FNAME
D-FS:   .descriptor type=10, size=2, at=FS
D-LIN:  .descriptor type=16, size=2, at=LIN, digits=2
D-LC:   .descriptor type=16, size=4, at=LC, digits=4
D-EOP:  .descriptor type=10, size=11, at=EOP
        .code
        File 0, 52, 4
        Ext 120, 0xC0, D-LC >> 8, D-LC & 255
EOF
for i in 1 2 3 4 5 6 7 8; do echo "        File 0, 116" >>LIN.cas; done
cat >>LIN.cas <<'EOF'
        Ext 120, 0xC0, D-LC >> 8, D-LC & 255
        LdRegADirect 2
        Ext 6
        File 0, 116
        JmpNC NOEOP
        Ext 120, 0xC0, D-EOP >> 8, D-EOP & 255
NOEOP:  Ext 120, 0xC0, D-LC >> 8, D-LC & 255
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        Stop 0
EOF
asm LIN.zak <LIN.cas
check "LINAGE: END-OF-PAGE and LINAGE-COUNTER 1" 0 "0001${nl}0009${nl}END-OF-PAGE${nl}0001${nl}00" "" -- "$cobexec" LIN

# The file-error items: the flag text of the condition and a copy of the
# record, stored when the status is handled.
{
  cat <<'EOF'
        .program ERRI
        .flags 8
        .convflags 0x0002
        .stackwords 4
        .file org=3, access=3, assign=D-FN, record=REC, max=10, errflags=D-EF, errrecord=D-ER, decl=P-D, keys="0:4;4:4*"
        .data
RC:     .value x"0000"
FNAME:  .value "idx.dat"
REC:    .value "0009AAA9EE"
EF:     .space 8
ER:     .space 10
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FNAME
D-EF:   .descriptor type=10, size=8, at=EF
D-ER:   .descriptor type=10, size=10, at=ER
P-D:    .para DP, 1
        .code
        File 0, 52, 2
        File 0, 60, 0
        CheckDecl 0, 1
        Ext 120, 0xC0, D-EF >> 8, D-EF & 255
        Ext 120, 0xC0, D-ER >> 8, D-ER & 255
        Stop 0
DP:     ParaEndR 1
EOF
} | asm ERRI.zak
check "file-error items: flags of 23 and the record" 0 "01000000${nl}0009AAA9EE" "" -- "$cobexec" ERRI

# Sequential access to an indexed file (semantics level 5): WRITE keys in
# ascending order only ("21"); REWRITE needs the record last read ("43")
# and its key unchanged ("21"); DELETE removes the record last read, not
# the one whose key the area holds.
mkdir sk && cd sk
{
  cat <<'EOF'
        .program SEQKEY
        .semantics 5
        .file org=3, access=1, assign=D-FN, record=REC, max=10, status=D-FS, keys="0:4"
        .data
RC:     .value x"0000"
FNAME:  .value "sk.dat"
REC:    .space 10
FS:     .value "  "
K1:     .value "0001AAAAAA"
K2:     .value "0002BBBBBB"
K3:     .value "0003CCCCCC"
K9:     .value "0009ZZZZZZ"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=6, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-K1:   .descriptor type=10, size=10, at=K1
D-K2:   .descriptor type=10, size=10, at=K2
D-K3:   .descriptor type=10, size=10, at=K3
D-K9:   .descriptor type=10, size=10, at=K9
D-KEY:  .descriptor type=10, size=4, at=REC
        .code
        File 0, 52, 4
        LdB D-K2
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        LdB D-K1
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        LdB D-K3
        StBA D-REC
        File 0, 116
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 0, 52, 6
        File 0, 66
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 62
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        LdB D-K9
        StBA D-KEY
        File 0, 66
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 0, 52, 6
        File 0, 62
        File 0, 66
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 62
        LdB D-K1
        StBA D-REC
        File 0, 18
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 0, 52, 2
        File 0, 62
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        File 0, 62
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Stop 0
EOF
} | asm SEQKEY.zak
check "sequential access: key order, current record, unchanged key" 0 \
  "00${nl}21${nl}00${nl}43${nl}0002BBBBBB${nl}21${nl}00${nl}00${nl}0002BBBBBB${nl}10" "" -- "$cobexec" SEQKEY

# Ext2 60 (StFileId): the file system's id of an open file (a sequential
# file's inode number), -1 for a file that is not open (shown unsigned).
{
  cat <<'EOF'
        .program FILEID
        .file org=1, access=1, kind=3, assign=D-FN, record=REC, max=10
        .data
RC:     .value x"0000"
FNAME:  .value "id.txt"
REC:    .space 10
ID:     .space 20
        .desc
        .word 0
D-FN:   .descriptor type=10, size=6, at=FNAME
D-ID:   .descriptor type=10, size=20, at=ID
        .code
        Ext2 60, 0
        .word 1
        Ext 120, 0xC0, D-ID >> 8, D-ID & 255
        File 0, 52, 4
        Ext2 60, 0
        .word 1
        Ext 120, 0xC0, D-ID >> 8, D-ID & 255
        File 0, 10, 0
        Stop 0
        .std 0, ID, 20, 16, 20, 0
EOF
} | asm FILEID.zak
: >id.txt
check "StFileId of a closed file, then of the open file" 0 "*" "" -- "$cobexec" FILEID
ino=$(printf '%020d' "$(ls -i id.txt | awk '{ print $1 }')")
[ "$(cat "$work/out")" = "00000000000000000001${nl}$ino" ] && echo "ok   ... -1, then the inode number" \
  || fail "StFileId gave $(cat "$work/out"), want $ino"

# FILE_TRACE: one line per statement, and the translated name.
{
  cat <<'EOF'
        .program FTRACE
        .file org=3, access=3, assign=D-FN, record=REC, max=10, keys="0:4"
        .data
RC:     .value x"0000"
FNAME:  .value "trc"
REC:    .value "0001RECORD"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=3, at=FNAME
        .code
        File 0, 52, 4
        File 0, 116
        File 0, 10, 0
        File 0, 52, 6
        File 0, 56, 0
        File 0, 86, 0x0040
        File 0, 62
        File 0, 66
        File 0, 18
        File 0, 114
        File 0, 10, 0
        Stop 0
EOF
} | asm FTRACE.zak
check "FILE_TRACE=1" 0 "" "" -- env FILE_TRACE=1 FILE_SUFFIX=dat "$cobexec" FTRACE
sed -n 's/ (thread [0-9]*)$//p; /^>>>/p' "$work/err" >trace.txt
want="trc: open output
>>>translated name = trc.dat
trc.dat: write
trc.dat: close
trc: open i-o
>>>translated name = trc.dat
trc.dat: read, key 0
trc.dat: start not less, key 0
trc.dat: next no lock
trc.dat: rewrite
trc.dat: delete
trc.dat: unlock
trc.dat: close"
[ "$(cat trace.txt)" = "$want" ] && echo "ok   ... the trace lines" || fail "trace: $(cat trace.txt)"

# PAGE_EJECT_ON_CLOSE: a print file's CLOSE adds a page eject (bit 0) and a
# line feed (bit 1); CLOSE with no eject (io_params 0x10) adds neither.
for eject in 0x0 0x10; do
  {
    cat <<EOF
        .program PEJ$eject
        .file org=1, access=1, kind=2, assign=D-FN, record=REC, max=10
        .data
RC:     .value x"0000"
FNAME:  .value "prt.txt"
REC:    .value "LINE      "
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FNAME
        .code
        File 0, 52, 4
        File 0, 116
        File 0, 10, $eject
        Stop 0
EOF
  } | asm "PEJ$eject.zak"
done
# The file's bytes in hex: a print line is advanced before it is written.
line="0a 4c 49 4e 45"
for c in "0 0x0 $line" "1 0x0 $line 0c" "2 0x0 $line 0a" "3 0x0 $line 0c 0a" "3 0x10 $line"; do
  set -- $c
  value=$1 params=$2
  shift 2
  check "PAGE_EJECT_ON_CLOSE=$value, CLOSE $params" 0 "" "" -- env PAGE_EJECT_ON_CLOSE="$value" "$cobexec" "PEJ$params"
  got=$(od -An -tx1 prt.txt | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
  [ "$got" = "$*" ] && echo "ok   ... prt.txt holds $*" || fail "prt.txt holds '$got', want '$*'"
done

# LOCK_DIR: a device is opened by one file at a time; the second OPEN gives
# "93" until the first CLOSE removes the lock file.
{
  cat <<'EOF'
        .program LOCKDEV
        .file org=1, access=1, kind=3, assign=D-FN, status=D-FS, record=REC, max=10
        .file org=1, access=1, kind=3, assign=D-FN, status=D-FS, record=REC, max=10
        .data
RC:     .value x"0000"
FNAME:  .value "DEV"
REC:    .value "LINE      "
FS:     .value "  "
        .desc
        .word 0
D-FN:   .descriptor type=10, size=3, at=FNAME
D-FS:   .descriptor type=10, size=2, at=FS
        .code
        File 0, 52, 4
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 1, 52, 4
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        File 1, 52, 4
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 1, 10, 0
        Stop 0
EOF
} | asm LOCKDEV.zak
rm -rf locks && mkdir locks
check "LOCK_DIR: the device's second OPEN" 0 "00${nl}93${nl}00" "" -- env DEV="-D dev.txt" LOCK_DIR=locks "$cobexec" LOCKDEV
[ -z "$(ls locks)" ] && echo "ok   ... no lock file left" || fail "left in locks: $(ls locks)"
check "without LOCK_DIR both OPENs pass" 0 "00${nl}00${nl}41" "" -- env DEV="-D dev.txt" "$cobexec" LOCKDEV
# A lock file another process left: the device is in use.
touch locks/dev.txt.lck
check "a lock file of another process" 0 "93${nl}93${nl}93" "" -- env DEV="-D dev.txt" LOCK_DIR=locks "$cobexec" LOCKDEV
[ -f locks/dev.txt.lck ] && echo "ok   ... the other process's lock file stays" || fail "the lock file went"

# FILE_ALIAS_PREFIX: each prefix joined with the ASSIGN name is translated
# in turn; the first that translates gives the name, none leaves it as it is.
mkdir alias && cd alias
{
  cat <<'EOF'
        .program ALIAS
        .file org=1, access=1, kind=3, assign=D-FN, record=REC, max=10
        .data
RC:     .value x"0000"
FNAME:  .value "cust"
REC:    .value "LINE      "
        .desc
        .word 0
D-FN:   .descriptor type=10, size=4, at=FNAME
        .code
        File 0, 52, 4
        File 0, 116
        File 0, 10, 0
        Stop 0
EOF
} | asm ALIAS.zak
check "FILE_ALIAS_PREFIX: the second prefix translates" 0 "" ">>>trying alias = B_cust" -- \
  env FILE_ALIAS_PREFIX="A_ B_" A_cust= B_cust=via-b.txt cust=plain.txt FILE_TRACE=1 "$cobexec" ALIAS
[ "$(ls)" = "ALIAS.zak${nl}via-b.txt" ] && echo "ok   ... via-b.txt made" || fail "files: $(ls)"
rm -f via-b.txt
check "... no prefix translates: the name itself" 0 "" "" -- env FILE_ALIAS_PREFIX="A_" cust=plain.txt "$cobexec" ALIAS
[ "$(ls)" = "ALIAS.zak${nl}cust" ] && echo "ok   ... cust made" || fail "files: $(ls)"
rm -f cust
check "... unset: the name's own translation" 0 "" "" -- env cust=plain.txt "$cobexec" ALIAS
[ "$(ls)" = "ALIAS.zak${nl}plain.txt" ] && echo "ok   ... plain.txt made" || fail "files: $(ls)"
cd ..
cd ..

# Bulk addition (OPEN OUTPUT with io_params 0x1000): the library hands the
# primary-key duplicate of a WRITE and, at the CLOSE that builds the
# alternate key, the alternate duplicate to the declarative, with status
# "22" and the rejected record in the record area, which is restored
# afterwards; the progress paragraph (descriptor bytes 28-29, written with
# codeout=) runs as the key is built.
# bulkprog NAME FILE-OPERANDS INFO-LINE [PROGRESS-STATEMENT]
bulkprog() {
  cat <<EOF | asm "$1.zak"
        .program $1
        .convflags 0x0002
        .stackwords 4
        .file org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, $2, keys="0:4;4:4"
        $3
        .data
RC:     .value x"0000"
FNAME:  .value "bulk.dat"
REC:    .space 10
FS:     .value "  "
R1:     .value "0001AAA1BB"
R2:     .value "0002AAA2CC"
R3:     .value "0001XXXXXX"
R4:     .value "0003AAA2DD"
R5:     .value "0004AAA4EE"
DECL:   .value "DECL"
PROG:   .value "PROGRESS"
        .desc
        .word 0
P-DECL: .para DPARA, 1
P-PROG: .para PPARA, 2
D-FN:   .descriptor type=10, size=8, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-R1:   .descriptor type=10, size=10, at=R1
D-R2:   .descriptor type=10, size=10, at=R2
D-R3:   .descriptor type=10, size=10, at=R3
D-R4:   .descriptor type=10, size=10, at=R4
D-R5:   .descriptor type=10, size=10, at=R5
D-DECL: .descriptor type=10, size=4, at=DECL
D-PROG: .descriptor type=10, size=8, at=PROG
        .code
        File 0, 52, 0x1004
        CheckDecl 0, 1
        LdB D-R1
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
        LdB D-R2
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
        LdB D-R3
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        LdB D-R4
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
        LdB D-R5
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
        File 0, 10, 0
        CheckDecl 0, 1
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        File 0, 52, 2
        CheckDecl 0, 1
        LdB D-R2
        StBA D-REC
        File 0, 60, 0
        CheckDecl 0, 1
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        LdB D-R4
        StBA D-REC
        File 0, 60, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 0, 10, 0
        Stop 0
DPARA:  Ext 120, 0xC0, D-DECL >> 8, D-DECL & 255
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        ParaEndR 1
PPARA:  ${4:-}
        Ext 120, 0xC0, D-PROG >> 8, D-PROG & 255
        ParaEndR 2
EOF
}
# An indexed file whose key description is damaged (key 0's offset so near
# 2^32 that its end wraps, as the saved fuzz finding) is a broken file:
# OPEN gives "98", never a layout mismatch ("39").
mkdir "$work/damaged" && cd "$work/damaged" || exit 1
prog MKDAM "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, $keys2" <<'EOF'
        File 0, 52, 4
        File 0, 10, 0
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
check "a file to damage" 0 "00" "" -- "$cobexec" MKDAM
printf '\377\377\377\374' | dd of=idx.dat bs=1 seek=518 conv=notrunc 2>/dev/null
prog OPENDAM "org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, $keys2" <<'EOF'
        File 0, 52, 2
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
EOF
check "OPEN of a file whose key offset wraps" 0 "98" "" -- "$cobexec" OPENDAM
cd "$work" || exit 1

mkdir "$work/bulk" && cd "$work/bulk" || exit 1
# With a declarative: both duplicates reach it; the progress paragraph
# runs once for the one alternate key; the record area is back after the
# CLOSE; the rejected records are not in the file ("23").
bulk_want="DECL${nl}22${nl}0001XXXXXX${nl}00${nl}PROGRESS${nl}DECL${nl}22${nl}0003AAA2DD${nl}00${nl}0004AAA4EE${nl}0002AAA2CC${nl}23"
bulkprog BULKOWN "decl=P-DECL, codeout=P-PROG" ""
check "bulk addition: the file's declarative and the progress paragraph" 0 "$bulk_want" "" -- "$cobexec" BULKOWN
rm -f bulk.dat
# The USE declarative for OUTPUT (information-block word 28; P-DECL is the
# descriptor area's word 1) serves too, also at the CLOSE, where the file's
# open state is already gone.
bulkprog BULKUSE "codeout=P-PROG" ".info 28, 2, 1"
check "... the USE declarative of the open mode" 0 "$bulk_want" "" -- "$cobexec" BULKUSE
rm -f bulk.dat
# Without a declarative or progress paragraph the duplicates are dropped
# quietly.
bulkprog BULKNONE "decl=0" ""
check "... no declarative: duplicates dropped" 0 "00${nl}00${nl}0004AAA4EE${nl}0002AAA2CC${nl}23" "" -- "$cobexec" BULKNONE
rm -f bulk.dat
# A file statement in the progress paragraph would re-enter the library
# in the middle of its key build: it is refused and the build goes on.
bulkprog BULKREENTER "decl=P-DECL, codeout=P-PROG" "" "File 0, 10, 0"
check "... a file statement in the progress paragraph is refused" 0 "$bulk_want" \
  "Illegal statement in current declarative" -- "$cobexec" BULKREENTER
rm -f bulk.dat
# A STOP RUN in the progress paragraph ends the run: the shut-down's close
# of the file, which builds the key again, runs no paragraph of the program
# that is gone (it read the freed file descriptor: a memory fault).
bulkprog BULKSTOP "decl=P-DECL, codeout=P-PROG" "" "Stop 0"
check "... a STOP RUN in the progress paragraph ends the run" 0 "DECL${nl}22${nl}0001XXXXXX${nl}00" "" \
  -- "$cobexec" BULKSTOP
cd "$work" || exit 1

e2e_finish
