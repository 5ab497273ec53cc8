#!/bin/sh
# End-to-end checks of "C$PYTHON" in programs that cobexec runs: the
# settings pairs, script runs with values passed both ways, the argument
# vector, the failures a script can meet, the environment refresh and the
# portal's Python home. The interpreter is Debian's, under the libpython2.7
# shim that sits beside the runtime library.
# usage: python_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
unset A_PYTHONLOGFILE A_PYTHONOPTIMIZE A_PYTHONPATH A_PYTHONRELOADENV A_PYTHONVIASCD PYTHONHOME PYTHONPATH || true
export A_PYTHONHOME=/usr

# Items every program has: RETURN-CODE, the routine's name and the codes.
frag_head='RC:     .value x"0000"
PYN:    .value "C$PYTHON"
K1:     .value x"01000000"
K3:     .value x"03000000"
K4:     .value x"04000000"
K5:     .value x"05000000"'
frag_desc='D-PYN:  .descriptor type=10, size=8, at=PYN
D-K1:   .descriptor type=31, size=4, at=K1, digits=9
D-K3:   .descriptor type=31, size=4, at=K3, digits=9
D-K4:   .descriptor type=31, size=4, at=K4, digits=9
D-K5:   .descriptor type=31, size=4, at=K5, digits=9'

# Code 1 with no pairs, then code 3 with (A by reference, 5 characters),
# (B by reference, binary) and (C by value); A, B and C displayed.
asm CALL3.zak <<'EOF2'
        .program CALL3
        .data
@head
SCR:    .value "s.py"
NA:     .value "A"
A:      .value "?????"
NB:     .value "B"
B:      .value x"00000000"
NC:     .value "C"
C:      .value "yes"
        .desc
        .word 0
@desc
D-SCR:  .descriptor type=10, size=4, at=SCR
D-NA:   .descriptor type=10, size=1, at=NA
D-A:    .descriptor type=10, size=5, at=A
D-NB:   .descriptor type=10, size=1, at=NB
D-B:    .descriptor type=31, size=4, at=B, digits=9
D-NC:   .descriptor type=10, size=1, at=NC
D-C:    .descriptor type=10, size=3, at=C
        .code
        Param D-K1, 2
        Call D-PYN
        Param D-K3, 2
        Param D-SCR, 0
        Param D-NA, 0
        Param D-A, 0
        Param D-NB, 0
        Param D-B, 0
        Param D-NC, 0
        Param D-C, 2
        Call D-PYN
        Ext 120, 0xC0, D-A >> 8, D-A & 255
        Ext 120, 0xC0, D-B >> 8, D-B & 255
        Ext 120, 0xC0, D-C >> 8, D-C & 255
        Stop 0
EOF2

printf 'A = "xyz"\nB = 41 + 1\nC = "no"\n' >s.py
# DISPLAY leaves out trailing spaces.
check "code 3 writes back the items passed by reference" 0 "xyz${nl}42${nl}yes" "" -- \
  env A_PYTHONLOGFILE=py.log "$cobexec" CALL3
grep -q "Python initialized" py.log || fail "the log tells of the start"
grep -q "C2P_Init: Setted PYTHONHOME to '/usr'" py.log || fail "the log tells of the home"

chmod 444 s.py
check "a script the user may only read runs" 0 "xyz${nl}42${nl}yes" "" -- "$cobexec" CALL3
chmod 644 s.py

# Failures: RETURN-CODE -1 (exit status 255) and the items as they were.
while IFS='|' read -r what script text; do
  printf "$script" >s.py
  rm -f py.log
  check "$what: RETURN-CODE -1" 255 "*" "" -- env A_PYTHONLOGFILE=py.log "$cobexec" CALL3
  grep -qF -- "$text" py.log || fail "$what: no '$text' in the log"
done <<'CASES'
sys.exit|import sys\nA = "abc"\nsys.exit(3)\n|impossibile invocare sys.exit(3)
syntax|A = (\n|*** Traceback
exception|A = "abc"\nraise ValueError("bad value")\n|ERROR in python script: bad value
removed global|del A\n|global 'A' not found
CASES
# A global the script removed leaves its item unchanged.
printf 'del A\nB = 7\n' >s.py
check "a removed global leaves its item as it was" 255 "?????${nl}7${nl}yes" "" -- "$cobexec" CALL3
rm -f s.py py.log
check "a missing script: RETURN-CODE -1" 255 "?????${nl}0${nl}yes" "" -- env A_PYTHONLOGFILE=py.log "$cobexec" CALL3
grep -q "_real_C2P_Call: Error reading python file s.py" py.log || fail "missing script: the log says so"

# The settings pairs are set once: the second list changes nothing. The
# first names the log, which the call then opens.
asm INIT2.zak <<'EOF2'
        .program INIT2
        .data
@head
SCR:    .value "s.py"
LOGN:   .value "A_PYTHONLOGFILE"
LOG1:   .value "first.log "
LOG2:   .value "second.log"
        .desc
        .word 0
@desc
D-SCR:  .descriptor type=10, size=4, at=SCR
D-LOGN: .descriptor type=10, size=15, at=LOGN
D-LOG1: .descriptor type=10, size=10, at=LOG1
D-LOG2: .descriptor type=10, size=10, at=LOG2
        .code
        Param D-K1, 2
        Param D-LOGN, 0
        Param D-LOG1, 0
        Call D-PYN
        Param D-K1, 2
        Param D-LOGN, 0
        Param D-LOG2, 0
        Call D-PYN
        Param D-K3, 2
        Param D-SCR, 0
        Call D-PYN
        Param D-K4, 2
        Param D-LOGN, 0
        Call D-PYN
        Stop 0
EOF2
printf 'x = 1\n' >s.py
check "settings pairs" 0 "" "" -- "$cobexec" INIT2
[ -f first.log ] && [ ! -f second.log ] || fail "the first settings list stays in force"
grep -q "env => A_PYTHONLOGFILE: first.log (9)" first.log || fail "code 4 logs the value found"

# Code 5: the argument vector from texts and numbers.
asm RUN5.zak <<'EOF2'
        .program RUN5
        .data
@head
SCR:    .value "a.py"
N7:     .value x"07000000"
D25:    .value x"0000000000000440"
        .desc
        .word 0
@desc
D-SCR:  .descriptor type=10, size=4, at=SCR
D-N7:   .descriptor type=31, size=4, at=N7, digits=9
D-D25:  .descriptor type=27, size=8, at=D25
        .code
        Param D-K5, 2
        Param D-SCR, 0
        Param D-N7, 0
        Param D-D25, 0
        Call D-PYN
        Stop 0
EOF2
printf 'import sys\nopen("argv.txt", "w").write(repr(sys.argv))\n' >a.py
check "code 5 runs the script" 0 "" "" -- env A_PYTHONLOGFILE=run.log "$cobexec" RUN5
[ "$(cat argv.txt 2>/dev/null)" = "['a.py', '7', '2.5']" ] || fail "code 5: argv is $(cat argv.txt 2>/dev/null)"
grep -q "argI=7" run.log && grep -q "argD=2.5" run.log || fail "code 5 logs the numbers"

# 100 pairs work; 101 are refused.
pairs_prog() { # FILE COUNT
  {
    echo "        .program P$2"
    echo "        .usesets 255"
    echo "        .data"
    echo "@head"
    echo 'SCR:    .value "p.py"'
    echo 'NM:     .value "V"'
    echo 'VAL:    .value "1"'
    echo "        .desc"
    echo "        .word 0"
    echo "@desc"
    echo "D-SCR:  .descriptor type=10, size=4, at=SCR"
    echo "D-NM:   .descriptor type=10, size=1, at=NM"
    echo "D-VAL:  .descriptor type=10, size=1, at=VAL"
    echo "        .code"
    echo "        Param D-K3, 2"
    echo "        Param D-SCR, 0"
    i=0
    while [ "$i" -lt "$2" ]; do
      echo "        Param D-NM, 0"
      echo "        Param D-VAL, 2"
      i=$((i + 1))
    done
    echo "        Call D-PYN"
    echo "        Stop 0"
  } | asm "$1"
}
pairs_prog P100.zak 100
pairs_prog P101.zak 101
printf 'open("ran.txt", "w").write(V)\n' >p.py
check "100 pairs" 0 "" "" -- "$cobexec" P100
[ "$(cat ran.txt 2>/dev/null)" = "1" ] || fail "100 pairs: the script saw V"
check "101 pairs: RETURN-CODE -1" 255 "" "" -- env A_PYTHONLOGFILE=p.log "$cobexec" P101
grep -q "_real_C2P_Call: Bad call. Too many params (max = 100)" p.log || fail "101 pairs: the log says so"

# The environment refresh sets os.environ through the interpreter's calls:
# a value that reads as code stays a value.
printf 'import os\nopen("env.txt", "w").write(os.environ["HOSTILE"])\n' >s.py
hostile="x
import os; os.system('touch pwned')
"
check "environment refresh" 0 "*" "" -- env A_PYTHONRELOADENV=1 HOSTILE="$hostile" "$cobexec" CALL3
[ ! -e pwned ] || fail "a value in the environment ran as code"
[ "$(cat env.txt 2>/dev/null)" = "$(printf '%s' "$hostile")" ] || fail "the script sees the exact value"

# Without A_PYTHONHOME, a runtime under .../programs/core/zak/bin takes the
# portal's home .../programs/core/python (the shim ignores it, as it holds
# no standard library, and the interpreter finds its own).
mkdir -p portal/programs/core/zak/bin
cp "$cobexec" portal/programs/core/zak/bin/cobexec
printf 'A = "home"\n' >s.py
check "the portal's Python home" 0 "home${nl}0${nl}yes" "" -- \
  env -u A_PYTHONHOME A_PYTHONLOGFILE=home.log portal/programs/core/zak/bin/cobexec CALL3
grep -qF "C2P_Init: Setting PYTHONHOME to '$work/portal/programs/core/python' from get_velnoria_pythonhome()" home.log ||
  fail "the portal's home is logged"
check "no home at all: RETURN-CODE -3" 253 "*" "" -- env -u A_PYTHONHOME "$cobexec" CALL3

e2e_finish
