#!/bin/sh
# Files a program leaves open when the run ends: a STOP RUN and a fatal stop
# close them, so that a batch of held-back writes reaches the file; a close
# that cannot write the file back is reported as a file error and ends the
# run with exit code 255 instead of losing the records without a word.
# The programs are the file benchmark cut to 2,000 records: one writes them
# and ends without a CLOSE, another reads them back and prints the counts.
# usage: shutfiles_e2e.sh COBEXEC OBJASM FILEBENCH_CAS
cobexec=$1
objasm=$2
source=$(realpath "$3")
. "$(dirname "$0")/e2e_lib.sh"
unset LOCK_OUTPUT MASS_UPDATE FILE_TRACE || true

sed 's/^N:      .value x"000200000F"/N:      .value x"000002000F"/' "$source" >small.cas
grep -q 'x"000002000F"' small.cas || { echo "FAIL the record count was not found"; exit 1; }
# The writer ends where the benchmark closes the file: with STOP RUN, or
# with a CALL of a program that does not exist (a fatal stop).
awk '/^WDONE:/ { print "WDONE:  Stop 0"; next } { print }' small.cas | asm WSTOP.zak
awk '/^D-FS:/ { print; print "D-MISS: .descriptor type=10, size=8, at=MISSING"; next }
     /^FS:/ { print; print "MISSING: .value \"NOSUCHPG\""; next }
     /^WDONE:/ { print "WDONE:  Call D-MISS"; print "        Stop 0"; next } { print }' small.cas | asm WFATAL.zak
# The reader skips the writing part.
awk '/File 0, 52, 4/ && !a { print "        Jmp RSTART"; a = 1; next }
     /File 0, 52, 2/ && !b { print "RSTART: File 0, 52, 2"; b = 1; next } { print }' small.cas | asm READER.zak

all='FILEBENCH W 000000000 R 000002000 S 000002000 SUMR     9,855,636.28 SUMS     9,855,636.28 BAD 000000000'
none='FILEBENCH W 000000000 R 000000000 S 000000000 SUMR             0.00 SUMS             0.00 BAD 000002000'

# Shared opens write at once; LOCK_OUTPUT makes the open exclusive, whose
# writes wait in the batch until the close.
for lock in 0 1; do
  rm -f filebench.dat*
  check "STOP RUN with the file open (LOCK_OUTPUT $lock)" 0 "" "" -- env LOCK_OUTPUT=$lock "$cobexec" WSTOP
  check "every record is in the file after it (LOCK_OUTPUT $lock)" 0 "$all" "" -- "$cobexec" READER
  rm -f filebench.dat*
  check "fatal stop with the file open (LOCK_OUTPUT $lock)" 255 "" "NOSUCHPG" -- env LOCK_OUTPUT=$lock "$cobexec" WFATAL
  check "every record is in the file after it (LOCK_OUTPUT $lock)" 0 "$all" "" -- "$cobexec" READER
done

# The batch cannot be written: the file may not grow beyond 100 blocks
# (the signal of the limit ignored, so the writes fail instead).
rm -f filebench.dat*
check "a batch that cannot be written at STOP RUN is a file error" 255 "" "File error" -- \
  sh -c 'trap "" XFSZ; ulimit -f 100; LOCK_OUTPUT=1 exec "$0" WSTOP' "$cobexec"
if grep -q 'filebench.dat' "$work/err"; then echo "ok   the error names the file"; else fail "the error does not name the file"; fi
check "the file holds none of the batch" 0 "$none" "" -- "$cobexec" READER

e2e_finish
