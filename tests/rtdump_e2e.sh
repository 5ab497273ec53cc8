#!/bin/sh
# End-to-end checks of the runtime dump: with ZAK_DUMP set, a fatal error
# stop writes the report of the threads, call stacks and data items and
# names it in the stop message.
# usage: rtdump_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
golden=$(cd "$(dirname "$0")/fixtures" && pwd)/rtdump.golden
. "$(dirname "$0")/e2e_lib.sh"
unset ZAK_DUMP ZAK_DUMP_FILE ZAK_DUMP_WIDTH ZAK_DUMP_TABLE_LIMIT || true

# DUMPT stops on a damaged instruction (opcode 0xFE) with a 10-byte item,
# 500 spaces, 499 spaces and an X, a table of 30 two-byte entries and a
# numeric item in its symbols.
asm DUMPT.zak <<'EOF2'
        .program DUMPT
        .cmdline "-Zd -o dumpt.zak dumpt.cbl"
        .data
RC:     .value x"0000"
TEN:    .value "ABCDEFGHIJ"
BIG:    .space 500
BIG2:   .space 499
        .value "X"
TAB:    .value "123456789012345678901234567890123456789012345678901234567890"
NUM:    .value "0042"
        .desc
        .word 0
D-TEN:  .descriptor type=10, size=10, at=TEN
D-BIG:  .descriptor type=10, size=500, at=BIG
D-BIG2: .descriptor type=10, size=500, at=BIG2
D-TAB:  .descriptor type=12, size=60, at=TAB
D-ENT:  .descriptor type=10, size=2, at=TAB
D-NUM:  .descriptor type=16, size=4, at=NUM, digits=4
        .code
        DbgEnterPara
        NOP
        .byte 0xFE
        Stop 0
        .dbgdata "WORKING-STORAGE SECTION", level=0
        .dbgdata "TEN-BYTES", D-TEN, level=1, quals=1
        .dbgdata "BLANKS", D-BIG, level=1, quals=1
        .dbgdata "ALMOST-BLANKS", D-BIG2, level=1, quals=1
        .dbgdata "TABLE", D-TAB, level=1, quals=1
        .dbgdata "ENTRY", D-ENT, level=5, quals=2, parent=4, occurs="2:30"
        .dbgdata "COUNTER", D-NUM, level=1, quals=1
        .end
EOF2

# The dump with what changes from run to run masked.
masked() {
  sed -e 's/^Dump created: .*/Dump created: TIME/' -e 's/^Process ID: [0-9]*$/Process ID: PID/' \
    -e 's/^Runtime version: .*/Runtime version: VERSION/' -e 's/Thread [0-9][0-9]*/Thread N/' \
    -e 's/THREAD [0-9][0-9]*/THREAD N/' "$1"
}

ZAK_DUMP=1 ZAK_DUMP_WIDTH=60 ZAK_DUMP_TABLE_LIMIT=10 "$cobexec" DUMPT >"$work/out" 2>"$work/err" </dev/null &
pid=$!
wait "$pid"
rc=$?
if [ "$rc" -eq 255 ] && grep -qF "Shutdown report placed in \"zakdump.$pid\"" "$work/err" "$work/out"; then
  echo "ok   the stop message names the dump"
else
  fail "rc $rc, no report line"
fi
if [ -f "zakdump.$pid" ]; then
  masked "zakdump.$pid" >"$work/got"
  if cmp -s "$work/got" "$golden"; then echo "ok   the dump matches the golden"; else fail "dump differs: $(diff "$golden" "$work/got")"; fi
  # The hex form of an item on one line starts at column 52.
  col=$(grep '^01 TEN-BYTES' "zakdump.$pid" | awk '{ print index($0, "h41424344") }')
  [ "$col" = 52 ] && echo "ok   hex form at column 52" || fail "hex form at column $col"
  mode=$(stat -c %a "zakdump.$pid")
  [ "$mode" = 600 ] && echo "ok   the dump is 0600" || fail "dump mode $mode"
fi

# Without ZAK_DUMP no dump and no report line.
rm -f zakdump.*
check "no dump without ZAK_DUMP" 255 "*" "" -- "$cobexec" DUMPT
if ls zakdump.* >/dev/null 2>&1 || grep -q "Shutdown report" "$work/out" "$work/err"; then fail "a dump without ZAK_DUMP"; fi

# A name without %p that is taken gets ".1" before its extension; a link
# planted under the name is never written through.
printf 'old\n' >dump.txt
check "a taken name is numbered" 255 "*" "" -- env ZAK_DUMP=1 ZAK_DUMP_FILE=dump.txt "$cobexec" DUMPT
if [ "$(cat dump.txt)" = old ] && grep -q "END OF DUMP" dump.1.txt; then echo "ok   dump.1.txt beside dump.txt"; else fail "numbering: $(ls)"; fi
printf 'target\n' >target
ln -s target link.txt
check "a link under the name" 255 "*" "" -- env ZAK_DUMP=1 ZAK_DUMP_FILE=link.txt "$cobexec" DUMPT
if [ "$(cat target)" = target ] && grep -q "END OF DUMP" link.1.txt; then echo "ok   the link is not written through"; else fail "link: $(cat target)"; fi

# "+" appends to the user's own regular file, never through a link.
printf 'first\n' >log.txt
check "+ appends" 255 "*" "" -- env ZAK_DUMP=1 ZAK_DUMP_FILE=+log.txt "$cobexec" DUMPT
if [ "$(head -1 log.txt)" = first ] && grep -q "END OF DUMP" log.txt; then echo "ok   appended to log.txt"; else fail "append"; fi
ln -s target plus.txt
check "+ through a link is refused" 255 "*" "plus.txt: " -- env ZAK_DUMP=1 ZAK_DUMP_FILE=+plus.txt "$cobexec" DUMPT
if [ "$(cat target)" = target ] && ! grep -q "Shutdown report" "$work/err" "$work/out"; then echo "ok   the link is refused"; else fail "link written"; fi

# A dump that cannot be made: its name and error, and the stop goes on.
check "a dump in a missing directory" 255 "*" "nodir/dump: No such file or directory" -- \
  env ZAK_DUMP=1 ZAK_DUMP_FILE=nodir/dump "$cobexec" DUMPT
grep -q "COBOL error at" "$work/out" "$work/err" && echo "ok   the stop message still shown" || fail "no stop message"

e2e_finish
