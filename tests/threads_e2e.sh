#!/bin/sh
# End-to-end checks of COBOL threads: the scheduler's credit rule, thread
# locks, SEND and RECEIVE with their statuses and waits, deadlock, and
# C$SLEEP letting the other threads run: cobexec runs programs assembled
# with objasm.
# usage: threads_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

# Text the two-thread programs share. The handles of the initial thread
# (MAINH) and of the thread it starts (NEWH), their descriptors, and the
# fork: the initial thread keeps its handle, starts a thread that goes on
# at the next instruction, and the started one (whose handle is not MAINH)
# goes on at OTHER.
frag_handles='MAINH:  .value x"00000000"
NEWH:   .value x"00000000"'
frag_handle_descs='D-MAINH: .descriptor type=10, size=4, at=MAINH
D-NEWH: .descriptor type=10, size=4, at=NEWH'
frag_fork='        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEWH
        Ext2 8, 2
        CmpBEqA D-MAINH
        JmpNC OTHER'

# A thread of priority 200 beside one of 100: each counts its own loop of
# conditional tests; when the first reaches 3000 the second is near half.
asm PRIO.zak <<'EOF'
        .program PRIO
        .data
RC:     .value x"0000"
@handles
CA:     .value "000000"
CB:     .value "000000"
LIM:    .value "003000"
        .desc
        .word 0
@handle_descs
D-CA:   .descriptor type=16, size=6, at=CA, digits=6
D-CB:   .descriptor type=16, size=6, at=CB, digits=6
D-LIM:  .descriptor type=16, size=6, at=LIM, digits=6
        .code
        Ext2 8, 2
        StBA D-MAINH
        LdRegADirect 200
        Ext2 31, 0
        Ext2 26, D-NEWH
        Ext2 8, 2
        CmpBEqA D-MAINH
        JmpNC OTHER
MAINL:  Ext 7
        AddAB S-CA
        StNumBA S-CA
        LdBNum D-CA
        CmpNumBGtA D-LIM
        JmpNC MAINL
        Ext 120, 0xC0, D-CA >> 8, D-CA & 255
        Ext 120, 0xC0, D-CB >> 8, D-CB & 255
        Stop 0
OTHER:  Ext 7
        AddAB S-CB
        StNumBA S-CB
        LdBNum D-CB
        CmpNumBGtA D-LIM
        JmpNC OTHER
        Ext2 27, 0
S-CA:   .std 0, CA, 6, 16, 6, 0
S-CB:   .std 0, CB, 6, 16, 6, 0
        .end
EOF
run env SWITCH_PERIOD=10 "$cobexec" PRIO
a=$(out_line 1) b=$(out_line 2)
# 3001 and about 1500 (a switch every 10 tests: a few hundred switches).
if [ "$a" = "003001" ] && [ "${b#00}" -ge 1350 ] && [ "${b#00}" -le 1650 ]; then
  echo "ok   priority 200 runs twice as often as 100 ($a, $b)"
else
  fail "priority 200 against 100: $a $b"
fi

# Two threads that both RECEIVE from any thread, with nobody to send.
asm DEAD.zak <<'EOF'
        .program DEAD
        .data
RC:     .value x"0000"
NEWH:   .value x"00000000"
BUF:    .value "...."
        .desc
        .word 0
D-NEWH: .descriptor type=10, size=4, at=NEWH
D-BUF:  .descriptor type=10, size=4, at=BUF
        .code
        Ext2 26, D-NEWH
        Ext2 30, D-BUF
        Ext 120, 0xC0, D-BUF >> 8, D-BUF & 255
        Stop 0
        .end
EOF
check "two waiting receivers deadlock" 255 "" "Deadlock in messaging system" -- "$cobexec" DEAD

# Each of two threads RECEIVEs only from the other, without a time limit:
# the second RECEIVE sees the deadlock at once.
asm MUTUAL.zak <<'EOF'
        .program MUTUAL
        .data
RC:     .value x"0000"
@handles
BUF:    .value "...."
        .desc
        .word 0
@handle_descs
D-BUF:  .descriptor type=10, size=4, at=BUF
        .code
@fork
        TermDirect 1, 6
        AlphaTermAttr D-NEWH, 7
        Ext2 30, D-BUF
        Stop 0
OTHER:  TermDirect 1, 6
        AlphaTermAttr D-MAINH, 7
        Ext2 30, D-BUF
        Stop 0
        .end
EOF
check "two threads receiving from each other deadlock" 255 "" "Deadlock in messaging system" -- "$cobexec" MUTUAL

# Two threads that both C$SLEEP one second end after about one second.
asm SLEEP2.zak <<'EOF'
        .program SLEEP2
        .data
RC:     .value x"0000"
@handles
SECS:   .value "1"
FLAG:   .value "0"
ONE:    .value "1"
NAME:   .value "C$SLEEP"
DONE:   .value "done"
        .desc
        .word 0
@handle_descs
D-SECS: .descriptor type=16, size=1, at=SECS, digits=1
D-FLAG: .descriptor type=10, size=1, at=FLAG
D-ONE:  .descriptor type=10, size=1, at=ONE
D-NAME: .descriptor type=10, size=7, at=NAME
D-DONE: .descriptor type=10, size=4, at=DONE
        .code
        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEWH
        Param D-SECS, 0
        Call D-NAME
        Ext2 8, 2
        CmpBEqA D-MAINH
        JmpNC OTHER
WAIT:   LdB D-FLAG
        CmpBEqA D-ONE
        JmpNC WAIT
        Ext 120, 0xC0, D-DONE >> 8, D-DONE & 255
        Stop 0
OTHER:  LdB D-ONE
        StBA D-FLAG
        Ext2 27, 0
        .end
EOF
start=$(date +%s%N)
check "two sleeping threads" 0 "done" "" -- "$cobexec" SLEEP2
elapsed=$((($(date +%s%N) - start) / 1000000))
if [ "$elapsed" -ge 950 ] && [ "$elapsed" -lt 1800 ]; then
  echo "ok   they slept together (${elapsed} ms)"
else
  fail "two sleeps of one second took ${elapsed} ms"
fi

# A broadcast of 10 bytes: into a 4-byte item its first 4 bytes, "04" and
# the length; into a 20-byte item 10 bytes and 10 spaces, "00". A thread
# started after it does not get it and its RECEIVE with a time-out ends
# with "99"; the only user thread receiving from others gets "10".
asm MSG.zak <<'EOF'
        .program MSG
        .data
RC:     .value x"0000"
MAINH:  .value x"00000000"
NEW1:   .value x"00000000"
NEW2:   .value x"00000000"
NEW3:   .value x"00000000"
TEXT:   .value "ABCDEFGHIJ"
R4:     .value "...."
R20:    .value "...................."
R3:     .value "...."
ST1:    .value ".."
ST2:    .value ".."
ST3:    .value ".."
ST4:    .value ".."
LEN1:   .value "00"
F1:     .value "0"
F2:     .value "0"
F3:     .value "0"
ONE:    .value "1"
TO:     .value "50"
        .desc
        .word 0
D-MAINH: .descriptor type=10, size=4, at=MAINH
D-NEW1: .descriptor type=10, size=4, at=NEW1
D-NEW2: .descriptor type=10, size=4, at=NEW2
D-NEW3: .descriptor type=10, size=4, at=NEW3
D-TEXT: .descriptor type=10, size=10, at=TEXT
D-R4:   .descriptor type=10, size=4, at=R4
D-R20:  .descriptor type=10, size=20, at=R20
D-R3:   .descriptor type=10, size=4, at=R3
D-ST1:  .descriptor type=10, size=2, at=ST1
D-ST2:  .descriptor type=10, size=2, at=ST2
D-ST3:  .descriptor type=10, size=2, at=ST3
D-ST4:  .descriptor type=10, size=2, at=ST4
D-LEN1: .descriptor type=16, size=2, at=LEN1, digits=2
D-F1:   .descriptor type=10, size=1, at=F1
D-F2:   .descriptor type=10, size=1, at=F2
D-F3:   .descriptor type=10, size=1, at=F3
D-ONE:  .descriptor type=10, size=1, at=ONE
D-TO:   .descriptor type=16, size=2, at=TO, digits=2
        .code
        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEW1
        Ext2 8, 2
        CmpBEqA D-NEW1
        JmpC T1
        Ext2 26, D-NEW2
        Ext2 8, 2
        CmpBEqA D-NEW2
        JmpC T2
        TermDirect 3, 6
        Ext2 29, D-TEXT
W1:     LdB D-F1
        CmpBEqA D-ONE
        JmpNC W1
W2:     LdB D-F2
        CmpBEqA D-ONE
        JmpNC W2
        Ext 120, 0xC0, D-R4 >> 8, D-R4 & 255
        Ext 120, 0xC0, D-ST1 >> 8, D-ST1 & 255
        Ext 120, 0xC0, D-LEN1 >> 8, D-LEN1 & 255
        Ext 120, 0xC0, D-R20 >> 8, D-R20 & 255
        Ext 120, 0xC0, D-ST2 >> 8, D-ST2 & 255
        Ext2 26, D-NEW3
        Ext2 8, 2
        CmpBEqA D-NEW3
        JmpC T3
W3:     LdB D-F3
        CmpBEqA D-ONE
        JmpNC W3
        Ext 120, 0xC0, D-R3 >> 8, D-R3 & 255
        Ext 120, 0xC0, D-ST3 >> 8, D-ST3 & 255
        TermDirect D-ST4, 5
        TermDirect 3, 6
        Ext2 30, 0
        Ext 120, 0xC0, D-ST4 >> 8, D-ST4 & 255
        Stop 0
T1:     TermDirect D-ST1, 5
        TermDirect D-LEN1, 4
        Ext2 30, D-R4
        LdB D-ONE
        StBA D-F1
        Ext2 27, 0
T2:     TermDirect D-ST2, 5
        Ext2 30, D-R20
        LdB D-ONE
        StBA D-F2
        Ext2 27, 0
T3:     TermDirect D-ST3, 5
        Ext 51, D-TO
        Ext2 30, D-R3
        LdB D-ONE
        StBA D-F3
        Ext2 27, 0
        .end
EOF
check "broadcast, cut and padded items, time-out, no sender" 0 \
  "ABCD${nl}04${nl}10${nl}ABCDEFGHIJ${nl}00${nl}....${nl}99${nl}10" "" -- "$cobexec" MSG

# With MESSAGE_QUEUE_SIZE 64 the queue holds one 30-byte message. A message
# for a thread that is then stopped goes with it; a second message for a
# thread waits until the first has been received.
asm QFULL.zak <<'EOF'
        .program QFULL
        .data
RC:     .value x"0000"
MAINH:  .value x"00000000"
NEW4:   .value x"00000000"
NEW5:   .value x"00000000"
M1:     .value "first message of thirty bytes."
M2:     .value "second message, thirty bytes.."
R1:     .value ".............................."
R2:     .value ".............................."
F5:     .value "0"
ONE:    .value "1"
        .desc
        .word 0
D-MAINH: .descriptor type=10, size=4, at=MAINH
D-NEW4: .descriptor type=10, size=4, at=NEW4
D-NEW5: .descriptor type=10, size=4, at=NEW5
D-M1:   .descriptor type=10, size=30, at=M1
D-M2:   .descriptor type=10, size=30, at=M2
D-R1:   .descriptor type=10, size=30, at=R1
D-R2:   .descriptor type=10, size=30, at=R2
D-F5:   .descriptor type=10, size=1, at=F5
D-ONE:  .descriptor type=10, size=1, at=ONE
        .code
        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEW4
        Ext2 8, 2
        CmpBEqA D-NEW4
        JmpC SPIN
        TermDirect 1, 6
        AlphaTermAttr D-NEW4, 6
        Ext2 29, D-M1
        Ext2 26, D-NEW5
        Ext2 8, 2
        CmpBEqA D-NEW5
        JmpC T5
        Ext2 27, D-NEW4
        TermDirect 1, 6
        AlphaTermAttr D-NEW5, 6
        Ext2 29, D-M1
        TermDirect 1, 6
        AlphaTermAttr D-NEW5, 6
        Ext2 29, D-M2
W5:     LdB D-F5
        CmpBEqA D-ONE
        JmpNC W5
        Ext 120, 0xC0, D-R1 >> 8, D-R1 & 255
        Ext 120, 0xC0, D-R2 >> 8, D-R2 & 255
        Ext 120, 0xC0, D-NEW4 >> 8, D-NEW4 & 255
        Stop 0
SPIN:   LdB D-ONE
        CmpBEqA D-ONE
        JmpC SPIN
T5:     TermDirect 1, 6
        AlphaTermAttr D-MAINH, 7
        Ext2 30, D-R1
        TermDirect 1, 6
        AlphaTermAttr D-MAINH, 7
        Ext2 30, D-R2
        LdB D-ONE
        StBA D-F5
        Ext2 27, 0
        .end
EOF
check "a full queue waits; a stopped thread's messages go" 0 \
  "first message of thirty bytes.${nl}second message, thirty bytes.." "" -- env MESSAGE_QUEUE_SIZE=64 "$cobexec" QFULL

# SEND to a thread that does not exist: by WARNINGS a message and the
# message dropped (1), or the run stops (3). A message that no queue of
# 16-bit size can hold stops the run.
asm NOTHR.zak <<'EOF'
        .program NOTHR
        .data
RC:     .value x"0000"
NOBODY: .value x"39300000"
TEXT:   .value "hello"
BIG:    .space 40000
DONE:   .value "done"
        .desc
        .word 0
D-NOBODY: .descriptor type=10, size=4, at=NOBODY
D-TEXT: .descriptor type=10, size=5, at=TEXT
D-BIG:  .descriptor type=10, size=40000, at=BIG
D-DONE: .descriptor type=10, size=4, at=DONE
        .code
        TermDirect 1, 6
        AlphaTermAttr D-NOBODY, 6
        Ext2 29, D-TEXT
        Ext 120, 0xC0, D-DONE >> 8, D-DONE & 255
        TermDirect 3, 6
        Ext2 29, D-BIG
        Stop 0
        .end
EOF
check "SEND to no thread warns" 255 "done" "SEND/RECEIVE request for nonexistent thread at" -- "$cobexec" NOTHR
check "a message too large for any queue stops the run" 255 "*" \
  "Message of 40000 bytes does not fit a message queue" -- "$cobexec" NOTHR
check "SEND to no thread under WARNINGS 3" 255 "" \
  "SEND/RECEIVE request for nonexistent thread" -- env WARNINGS=3 "$cobexec" NOTHR

# A thread that holds the thread lock is not switched away: the other
# thread's count stays 0 until the lock ends.
asm LOCK.zak <<'EOF'
        .program LOCK
        .data
RC:     .value x"0000"
@handles
CA:     .value "000000"
CB:     .value "000000"
LIM:    .value "000500"
        .desc
        .word 0
@handle_descs
D-CA:   .descriptor type=16, size=6, at=CA, digits=6
D-CB:   .descriptor type=16, size=6, at=CB, digits=6
D-LIM:  .descriptor type=16, size=6, at=LIM, digits=6
        .code
@fork
        Ext 115
        Ext 115
LOOP:   Ext 7
        AddAB S-CA
        StNumBA S-CA
        LdBNum D-CA
        CmpNumBGtA D-LIM
        JmpNC LOOP
        Ext 116
        Ext 120, 0xC0, D-CB >> 8, D-CB & 255
        Ext 116
        Ext 120, 0xC0, D-CB >> 8, D-CB & 255
        Stop 0
OTHER:  Ext 7
        AddAB S-CB
        StNumBA S-CB
        LdB D-CB
        CmpBEqA D-CB
        JmpC OTHER
S-CA:   .std 0, CA, 6, 16, 6, 0
S-CB:   .std 0, CB, 6, 16, 6, 0
        .end
EOF
run env SWITCH_PERIOD=10 "$cobexec" LOCK
first=$(out_line 1) second=$(out_line 2)
if [ "$first" = "000000" ] && [ -n "$second" ] && [ "$second" != "000000" ]; then
  echo "ok   the locked thread keeps running until it unlocks ($first, $second)"
else
  fail "thread lock: $first $second"
fi

# The initial thread stops while the other waits to RECEIVE from it: the
# RECEIVE ends with "10" and the other thread goes on to end the run.
asm MSTOP.zak <<'EOF'
        .program MSTOP
        .data
RC:     .value x"0000"
@handles
BYE:    .value "main stopped"
LAST:   .value "other ends the run"
BUF:    .value "...."
ST:     .value ".."
SECS:   .value "0.1"
NAME:   .value "C$SLEEP"
        .desc
        .word 0
@handle_descs
D-BYE:  .descriptor type=10, size=12, at=BYE
D-LAST: .descriptor type=10, size=18, at=LAST
D-BUF:  .descriptor type=10, size=4, at=BUF
D-ST:   .descriptor type=10, size=2, at=ST
D-SECS: .descriptor type=10, size=3, at=SECS
D-NAME: .descriptor type=10, size=7, at=NAME
        .code
@fork
        Param D-SECS, 0
        Call D-NAME
        Ext 120, 0xC0, D-BYE >> 8, D-BYE & 255
        Ext2 27, 0
OTHER:  TermDirect D-ST, 5
        TermDirect 1, 6
        AlphaTermAttr D-MAINH, 7
        Ext2 30, D-BUF
        Ext 120, 0xC0, D-ST >> 8, D-ST & 255
        Ext 120, 0xC0, D-LAST >> 8, D-LAST & 255
        Stop 0
        .end
EOF
check "RECEIVE from a thread that ends; STOP THREAD of the initial thread" 0 \
  "main stopped${nl}10${nl}other ends the run" "" -- "$cobexec" MSTOP

# WAIT for the call status of the thread just started: the creator goes on
# when the new thread's CALL has passed its status.
asm WAITOK.zak <<'EOF'
        .program WAITOK
        .data
RC:     .value x"0000"
@handles
SECS:   .value "0"
NAME:   .value "C$SLEEP"
CALLED: .value "called"
BACK:   .value "resumed"
        .desc
        .word 0
@handle_descs
D-SECS: .descriptor type=16, size=1, at=SECS, digits=1
D-NAME: .descriptor type=10, size=7, at=NAME
D-CALLED: .descriptor type=10, size=6, at=CALLED
D-BACK: .descriptor type=10, size=7, at=BACK
        .code
@fork
        Ext2 28, 0
        Ext 120, 0xC0, D-BACK >> 8, D-BACK & 255
        Stop 0
OTHER:  Param D-SECS, 0
        Call D-NAME
        Ext 120, 0xC0, D-CALLED >> 8, D-CALLED & 255
        Ext2 27, 0
        .end
EOF
check "WAIT for a started thread's call status" 0 "called${nl}resumed" "" -- "$cobexec" WAITOK

# C$SLEEP takes unsigned numbers and texts of seconds; other arguments stop
# the run with message 813.
csleep() { # FILE PROGRAM-ID TYPE SIZE VALUE [DIGITS SCALE]
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
SECS:   .value "$5"
NAME:   .value "C\$SLEEP"
DONE:   .value "slept"
        .desc
        .word 0
D-SECS: .descriptor type=$3, size=$4, at=SECS, digits=${6:-0}, scale=${7:-0}
D-NAME: .descriptor type=10, size=7, at=NAME
D-DONE: .descriptor type=10, size=5, at=DONE
        .code
        Param D-SECS, 0
        Call D-NAME
        Ext 120, 0xC0, D-DONE >> 8, D-DONE & 255
        Stop 0
EOF
}
csleep S125.zak S125 16 3 "005" 3 -2
csleep STXT.zak STXT 10 5 "0.125"
csleep SZERO.zak SZERO 10 2 "-0"
csleep SNEG.zak SNEG 10 2 "-1"
csleep STWO.zak STWO 10 3 "1-2"
csleep SABC.zak SABC 10 3 "abc"
csleep SSIGN.zak SSIGN 18 1 "1" 1
check "C\$SLEEP of 0.05 seconds" 0 "slept" "" -- "$cobexec" S125
check "C\$SLEEP of the text 0.125" 0 "slept" "" -- "$cobexec" STXT
check "C\$SLEEP of the text -0 sleeps no time" 0 "slept" "" -- "$cobexec" SZERO
for p in SNEG STWO SABC SSIGN; do
  check "C\$SLEEP refuses $p" 255 "" 'Invalid or missing parameter to "C$SLEEP"' -- "$cobexec" $p
done

e2e_finish
