#!/bin/sh
# End-to-end tests of the transaction statements over an indexed file
# opened WITH ROLLBACK: ROLLBACK undoes a WRITE, COMMIT keeps it, a second
# START TRANSACTION is a transaction error, the key-sequence check after a
# ROLLBACK, and the end of the transaction at STOP RUN.
# usage: txn_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
unset FILE_STATUS_CODES FILE_CONDITION ERRORS_OK STOP_RUN_ROLLBACK NO_TRANSACTIONS FILE_PREFIX || true
# The transaction logs of this run stay in the scratch directory.
export TMPDIR="$work"

# prog NAME FILE-OPERANDS [INFO]: a program with one indexed file whose code
# comes from standard input. SHOW displays the FILE STATUS; DPARA is a
# paragraph that shows DECL and the last status; INFO, when given, is an
# extra line of the program's header (e.g. a .info directive). P-DECL is
# the descriptor area's word 1, the value that .info takes.
prog() {
  {
    cat <<EOF
        .program $1
        .convflags 0x0002
        .stackwords 4
        ${3:-}
        .file $2
        .data
RC:     .value x"0000"
FNAME:  .value "txn.dat"
REC:    .space 10
FS:     .value "  "
K0:     .value "0000AAA0AA"
K1:     .value "0001AAA1BB"
K2:     .value "0002AAA2CC"
K3:     .value "0003AAA3DD"
AFTER:  .value "AFTER"
DECL:   .value "DECL"
        .desc
        .word 0
P-DECL: .para DPARA, 1
D-FN:   .descriptor type=10, size=7, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-K0:   .descriptor type=10, size=10, at=K0
D-K1:   .descriptor type=10, size=10, at=K1
D-K2:   .descriptor type=10, size=10, at=K2
D-K3:   .descriptor type=10, size=10, at=K3
D-AFT:  .descriptor type=10, size=5, at=AFTER
D-DECL: .descriptor type=10, size=4, at=DECL
        .code
EOF
    cat
    cat <<EOF
        Stop 0
DPARA:  Ext 120, 0xC0, D-DECL >> 8, D-DECL & 255
        ParaEndR 1
EOF
  } | asm "$1.zak"
}
idx='org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, keys="0:4;4:4*"'
seqidx='org=3, access=1, assign=D-FN, record=REC, max=10, status=D-FS, keys="0:4;4:4*"'
show='        Ext 120, 0xC0, D-FS >> 8, D-FS & 255'

# MAKE: an empty indexed file.
prog MAKE "$idx" <<'EOF'
        File 0, 52, 4
        File 0, 10, 0
EOF

# READK1: reads key 0001 and shows the status (and nothing else).
prog READK1 "$idx" <<EOF
        File 0, 52, 2
        LdB D-K1
        StBA D-REC
        File 0, 60, 0
$show
        File 0, 10, 0
EOF

# TXN NAME END: OPEN I-O WITH ROLLBACK, START TRANSACTION, WRITE 0001,
# then the END statement, a READ of 0001 in the same run, and CLOSE.
txn() {
  prog "$1" "$idx" <<EOF
        File 0, 52, 0x806
$show
        Ext2 3, 0
        LdB D-K1
        StBA D-REC
        File 0, 116
$show
$2
        LdB D-K1
        StBA D-REC
        File 0, 60, 0
$show
        File 0, 10, 0
$show
EOF
}
txn ROLLBK '        Ext2 4, 0'
txn COMMIT '        Ext 103'

run_cobexec() { "$cobexec" MAKE >/dev/null 2>&1 && "$cobexec" "$@"; }
check "WITH ROLLBACK: ROLLBACK undoes the WRITE" 0 "00${nl}00${nl}23${nl}00" "" -- run_cobexec ROLLBK
check "... and another run does not find it" 0 "23" "" -- "$cobexec" READK1
check "WITH ROLLBACK: COMMIT keeps the WRITE" 0 "00${nl}00${nl}00${nl}00" "" -- run_cobexec COMMIT
check "... and another run finds it" 0 "00" "" -- "$cobexec" READK1

# A second START TRANSACTION inside a transaction stops the run with
# transaction error 16, unless the transaction-error declarative runs.
prog TWICE "$idx" <<EOF
        File 0, 52, 0x806
        Ext2 3, 0
        Ext2 3, 0
        Ext 120, 0xC0, D-AFT >> 8, D-AFT & 255
        Ext 103
        File 0, 10, 0
EOF
check "a second START TRANSACTION stops the run" 255 "" "Transaction error 16" -- run_cobexec TWICE
# The compiled code asks for the declarative after each statement
# (CheckTrxDecl); the COMMIT that follows reports nothing.
prog TWICED "$idx" '.info 50, 2, 1' <<EOF
        File 0, 52, 0x806
        Ext2 3, 0
        Ext 127
        Ext2 3, 0
        Ext 127
        Ext 120, 0xC0, D-AFT >> 8, D-AFT & 255
        Ext 103
        Ext 127
        File 0, 10, 0
EOF
check "... unless the transaction-error declarative runs" 0 "DECL${nl}AFTER" "" -- run_cobexec TWICED

# Sequential access: after a ROLLBACK the next WRITE skips the check that
# keys ascend, once; without the ROLLBACK the same WRITE gives "21".
seqrb() {
  prog "$1" "$seqidx" '.semantics 5' <<EOF
        File 0, 52, 0x804
        Ext2 3, 0
        LdB D-K2
        StBA D-REC
        File 0, 116
$show
$2
        LdB D-K1
        StBA D-REC
        File 0, 116
$show
        LdB D-K0
        StBA D-REC
        File 0, 116
$show
        Ext 103
        File 0, 10, 0
$show
EOF
}
seqrb SEQRB '        Ext2 4, 0'
seqrb SEQNO ''
check "after a ROLLBACK an out-of-order WRITE is accepted once" 0 "00${nl}00${nl}21${nl}00" "" -- "$cobexec" SEQRB
check "... and without a ROLLBACK it is refused" 0 "00${nl}21${nl}21${nl}00" "" -- "$cobexec" SEQNO

# STOP RUN inside a transaction commits it, or with STOP_RUN_ROLLBACK
# rolls it back.
prog STOPIN "$idx" <<EOF
        File 0, 52, 0x806
        Ext2 3, 0
        LdB D-K1
        StBA D-REC
        File 0, 116
$show
EOF
check "STOP RUN commits" 0 "00" "" -- run_cobexec STOPIN
check "... the record is kept" 0 "00" "" -- "$cobexec" READK1
check "STOP RUN with STOP_RUN_ROLLBACK" 0 "00" "" -- env STOP_RUN_ROLLBACK=1 sh -c '"$0" MAKE >/dev/null 2>&1 && "$0" STOPIN' "$cobexec"
check "... the record is gone" 0 "23" "" -- "$cobexec" READK1

# Inside a transaction, WRITE, REWRITE and DELETE refuse a file that was
# neither opened WITH ROLLBACK nor opened during a transaction: "9E", log
# error 13; a file opened once the transaction runs is accepted.
for verb in "WRITE 116" "REWRITE 66" "DELETE 18"; do
  prog OUTSIDE "$idx" <<EOF
        File 0, 52, 6
        Ext2 3, 0
        LdB D-K1
        StBA D-REC
        File 0, ${verb#* }
$show
        Ext 103
        File 0, 10, 0
EOF
  check "a file opened outside the transaction is refused: ${verb% *}" 0 "9E" "" -- run_cobexec OUTSIDE
done
idxnofs='org=3, access=3, assign=D-FN, record=REC, max=10, keys="0:4;4:4*"'
prog OUTSTOP "$idxnofs" <<EOF
        File 0, 52, 6
        Ext2 3, 0
        LdB D-K1
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
EOF
check "... and without FILE STATUS the run stops" 255 "" "File error 9E - Transaction error 13 on txn.dat" -- run_cobexec OUTSTOP
prog INSIDE "$idx" <<EOF
        Ext2 3, 0
        File 0, 52, 6
        LdB D-K1
        StBA D-REC
        File 0, 116
$show
        Ext2 4, 0
        LdB D-K1
        StBA D-REC
        File 0, 60, 0
$show
        File 0, 10, 0
EOF
check "a file opened during the transaction is accepted" 0 "00${nl}00" "" -- run_cobexec INSIDE

# Implied starts (header flag 0x40): the run's first updating statement
# begins the transaction, COMMIT and ROLLBACK end it, and the next updating
# statement begins another. Without the flag the ROLLBACK undoes nothing.
implied() {
  prog "$1" "$idx" "$2" <<EOF
        File 0, 52, 0x806
        LdB D-K1
        StBA D-REC
        File 0, 116
        Ext2 4, 0
        File 0, 60, 0
$show
        LdB D-K2
        StBA D-REC
        File 0, 116
        Ext2 4, 0
        File 0, 60, 0
$show
        LdB D-K3
        StBA D-REC
        File 0, 116
        Ext 103
        Ext2 4, 0
        File 0, 60, 0
$show
        File 0, 10, 0
EOF
}
implied IMPLIED '.flags 0x40'
implied NOIMPL ''
check "implied starts: each ROLLBACK undoes the WRITE before it" 0 "23${nl}23${nl}00" "" -- run_cobexec IMPLIED
check "... without them ROLLBACK undoes nothing" 0 "00${nl}00${nl}00" "" -- run_cobexec NOIMPL

# A transaction per statement (header flag 0x20): each updating statement
# commits on its own, so a ROLLBACK after a WRITE keeps the record; inside
# the program's own transaction the statement's one is nested and a
# ROLLBACK undoes the WRITE; an OPEN I-O runs inside a transaction, so the
# file counts as opened during one.
pertxn() {
  prog "$1" "$idx" "$2" <<EOF
        File 0, 52, $3
$show
$4
        LdB D-K1
        StBA D-REC
        File 0, 116
$show
        Ext2 4, 0
        LdB D-K1
        StBA D-REC
        File 0, 60, 0
$show
        File 0, 10, 0
$show
EOF
}
pertxn PERSTMT '.flags 0x20' 0x806 ''
pertxn NOPERST '' 0x806 '        Ext2 3, 0'
pertxn PERNEST '.flags 0x20' 0x806 '        Ext2 3, 0'
pertxn PEROPEN '.flags 0x20' 6 '        Ext2 3, 0'
# The same header flag also asks the line output for card format, which
# pads each line: the lines are compared without their trailing spaces.
run_trim() {
  run_cobexec "$@" >"$work/trim.out"
  rc=$?
  sed 's/ *$//' "$work/trim.out"
  return $rc
}
check "a transaction per statement: ROLLBACK keeps the WRITE" 0 "00${nl}00${nl}00${nl}00" "" -- run_trim PERSTMT
check "... and another run finds it" 0 "00" "" -- "$cobexec" READK1
check "without it the program's transaction is rolled back" 0 "00${nl}00${nl}23${nl}00" "" -- run_cobexec NOPERST
check "... inside the program's transaction it is nested" 0 "00${nl}00${nl}23${nl}00" "" -- run_trim PERNEST
check "... and another run does not find it" 0 "23" "" -- "$cobexec" READK1
check "... an OPEN I-O runs in a transaction: WRITE inside one is accepted" 0 "00${nl}00${nl}00${nl}00" "" -- run_trim PEROPEN

e2e_finish
