#!/bin/sh
# End-to-end checks of the relinkable hook module: CALL's last resort `sub`
# with "PYSCRIPT", "ORX$PUTENV" and "ORX$GETENV", the routine "SYSTEM", and
# direct C routines of many arguments.
# usage: hookmod_e2e.sh COBEXEC OBJASM SHARED_LIBRARY
cobexec=$1
objasm=$2
shlib=$3
. "$(dirname "$0")/e2e_lib.sh"
unset A_PYTHONLOGFILE A_PYTHONVIASCD PYTHONHOME PYTHONPATH || true

# A program that CALLs NAME USING one item of the given hex bytes, then
# displays the item. NAME's case is kept.
call1() { # FILE PROGRAM NAME HEX SIZE
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
NAME:   .value "$3"
ITEM:   .value x"$4"
        .desc
D-NAME: .descriptor type=10, size=${#3}, at=NAME
D-ITEM: .descriptor type=10, size=$5, at=ITEM
        .code
        Param D-ITEM, 0
        Call D-NAME
        Ext 120, 0xC0, D-ITEM >> 8, D-ITEM & 255
        Stop 0
EOF
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

# ---- PYSCRIPT ----
printf 'import sys, cobol\nopen("argv.txt", "w").write(repr(sys.argv))\nopen("ver.txt", "w").write(str(cobol.version()))\nr1 = cobol.call("SUB")\nr2 = cobol.call("SUB")\nopen("call.txt", "w").write(repr((r1, r2)))\n' >s.py
# SUB moves its working-storage byte into its parameter and then changes
# it: a fresh copy gives "A" each time.
asm SUB.zak <<'EOF'
        .program SUB
        .using 0
        .data
RC:     .value x"0000"
W:      .value "A"
B:      .value "B"
        .code
        Mov1I 2, 1
        Mov1NX B, W
        Ext 4
        .indirect linkage(0), 0
        .indirect 0, W
EOF
call1 PYS1.zak PYS1 PYSCRIPT "$(hex s.py)00$(hex a)0000" 8
check "PYSCRIPT runs the script with its words" 0 "*" "" -- "$cobexec" PYS1
[ "$(cat argv.txt 2>/dev/null)" = "['s.py', 'a']" ] || fail "PYSCRIPT: argv is $(cat argv.txt 2>/dev/null)"
[ "$(cat ver.txt 2>/dev/null)" = "20140320" ] || fail "cobol.version() is $(cat ver.txt 2>/dev/null)"
[ "$(cat call.txt 2>/dev/null)" = "((0, 'A               '), (0, 'A               '))" ] ||
  fail "cobol.call gives $(cat call.txt 2>/dev/null)"

words=""
for w in s.py 1 2 3 4 5 6 7 8 9 10 11; do words="$words$(hex $w)00"; done
call1 PYS12.zak PYS12 PYSCRIPT "${words}00" $((${#words} / 2 + 1))
check "twelve words reach the script as ten" 0 "*" "" -- "$cobexec" PYS12
[ "$(cat argv.txt 2>/dev/null)" = "['s.py', '1', '2', '3', '4', '5', '6', '7', '8', '9']" ] ||
  fail "twelve words: argv is $(cat argv.txt 2>/dev/null)"

# An item without its two NULs is read to its length only: the bytes that
# follow it in the program's data (here "XY") are not part of the words.
asm PYSN.zak <<EOF
        .program PYSN
        .data
RC:     .value x"0000"
NAME:   .value "PYSCRIPT"
ITEM:   .value x"$(hex s.py)00$(hex b)"
NEXT:   .value "XY"
        .desc
D-NAME: .descriptor type=10, size=8, at=NAME
D-ITEM: .descriptor type=10, size=6, at=ITEM
        .code
        Param D-ITEM, 0
        Call D-NAME
        Stop 0
EOF
check "an item without its two NULs" 0 "*" "" -- "$cobexec" PYSN
[ "$(cat argv.txt 2>/dev/null)" = "['s.py', 'b']" ] || fail "unterminated item: argv is $(cat argv.txt 2>/dev/null)"

printf 'raise ValueError("no")\n' >bad.py
call1 PYSBAD.zak PYSBAD PYSCRIPT "$(hex bad.py)0000" 8
check "a failing script ends the run with 15" 15 "*" "" -- "$cobexec" PYSBAD
call1 PYSMISS.zak PYSMISS PYSCRIPT "$(hex none.py)0000" 9
check "a missing script ends the run with 15" 15 "*" "" -- "$cobexec" PYSMISS

# ---- ORX$PUTENV and ORX$GETENV ----
# PUT NAME VALUE, then GET NAME into a 6-byte buffer with the size digits;
# the buffer and the variable as the shell sees it are shown.
getput() { # FILE PROGRAM NAME VALUE SIZE-DIGITS
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
PUT:    .value "ORX\$PUTENV"
GET:    .value "ORX\$GETENV"
NM:     .value "$3"
VAL:    .value "$4"
BUF:    .value "------"
SIZ:    .value "$5"
SHOW:   .value "echo x\${HOOKVAR}x"
SYS:    .value "SYSTEM"
        .desc
D-PUT:  .descriptor type=10, size=10, at=PUT
D-GET:  .descriptor type=10, size=10, at=GET
D-NM:   .descriptor type=10, size=${#3}, at=NM
D-VAL:  .descriptor type=10, size=${#4}, at=VAL
D-BUF:  .descriptor type=10, size=6, at=BUF
D-SIZ:  .descriptor type=10, size=${#5}, at=SIZ
D-SHOW: .descriptor type=10, size=17, at=SHOW
D-SYS:  .descriptor type=10, size=6, at=SYS
        .code
        Param D-NM, 0
        Param D-VAL, 0
        Call D-PUT
        Param D-NM, 0
        Param D-BUF, 0
        Param D-SIZ, 0
        Call D-GET
        Ext 120, 0xC0, D-BUF >> 8, D-BUF & 255
        Param D-SHOW, 0
        Param D-SIZ, 0
        Call D-SYS
        Stop 0
EOF
}
getput GP5.zak GP5 HOOKVAR abcde 5
check "GETENV of size 5 and a 5-character value copies nothing" 0 "------${nl}xabcdex" "" -- "$cobexec" GP5
getput GP6.zak GP6 HOOKVAR abcde 6
run "$cobexec" GP6
# DISPLAY shows the NUL as no character: the dashes are gone.
case "$(head -1 "$work/out")" in
  abcde*-*|-*) fail "GETENV of size 6 copies the value and a NUL: $(head -1 "$work/out")" ;;
  abcde*) echo "ok   GETENV of size 6 copies the value and a NUL" ;;
  *) fail "GETENV of size 6: $(head -1 "$work/out")" ;;
esac
getput GPBIG.zak GPBIG HOOKVAR abcdefghij 999
check "GETENV writes no more than the buffer item holds" 0 "------${nl}xabcdefghijx" "" -- "$cobexec" GPBIG
getput GPEQ.zak GPEQ "A=B" x 5
check "PUTENV of a name holding = ends the run with 1" 1 "" "" -- "$cobexec" GPEQ

# GET of a variable that is not set copies nothing.
asm GUNSET.zak <<'EOF'
        .program GUNSET
        .data
RC:     .value x"0000"
GET:    .value "orx$getenv"
NM:     .value "HOOK_NOT_SET"
BUF:    .value "------"
SIZ:    .value "6"
        .desc
D-GET:  .descriptor type=10, size=10, at=GET
D-NM:   .descriptor type=10, size=12, at=NM
D-BUF:  .descriptor type=10, size=6, at=BUF
D-SIZ:  .descriptor type=10, size=1, at=SIZ
        .code
        Param D-NM, 0
        Param D-BUF, 0
        Param D-SIZ, 0
        Call D-GET
        Ext 120, 0xC0, D-BUF >> 8, D-BUF & 255
        Stop 0
EOF
check "GETENV in lower case, of an unset variable" 0 "------" "" -- env -u HOOK_NOT_SET "$cobexec" GUNSET

# PUT with an empty value sets the variable to the empty text.
asm PEMPTY.zak <<'EOF'
        .program PEMPTY
        .data
RC:     .value x"0000"
PUT:    .value "ORX$PUTENV"
NM:     .value "HOOKVAR"
VAL:    .value x"00"
SHOW:   .value "echo x${HOOKVAR-unset}x"
SYS:    .value "SYSTEM"
TWO:    .value "2"
        .desc
D-PUT:  .descriptor type=10, size=10, at=PUT
D-NM:   .descriptor type=10, size=7, at=NM
D-VAL:  .descriptor type=10, size=1, at=VAL
D-SHOW: .descriptor type=10, size=23, at=SHOW
D-SYS:  .descriptor type=10, size=6, at=SYS
D-TWO:  .descriptor type=10, size=1, at=TWO
        .code
        Param D-NM, 0
        Param D-VAL, 0
        Call D-PUT
        Param D-SHOW, 0
        Param D-TWO, 0
        Call D-SYS
        Stop 0
EOF
check "PUTENV with an empty value" 0 "xx" "" -- env -u HOOKVAR "$cobexec" PEMPTY

# ---- SYSTEM ----
# RETURN-CODE is the command's status; a numeric first argument is refused
# with exit code 1.
asm SYSRC.zak <<'EOF'
        .program SYSRC
        .data
RC:     .value x"0000"
SYS:    .value "SYSTEM"
CMD:    .value "exit 3"
TWO:    .value "2"
        .desc
D-SYS:  .descriptor type=10, size=6, at=SYS
D-CMD:  .descriptor type=10, size=6, at=CMD
D-TWO:  .descriptor type=10, size=1, at=TWO
        .code
        Param D-CMD, 0
        Param D-TWO, 0
        Call D-SYS
        Stop 0
EOF
check "SYSTEM leaves the command's status in RETURN-CODE" 3 "" "" -- "$cobexec" SYSRC
asm SYSNUM.zak <<'EOF'
        .program SYSNUM
        .data
RC:     .value x"0000"
SYS:    .value "SYSTEM"
N:      .value x"01000000"
        .desc
D-SYS:  .descriptor type=10, size=6, at=SYS
D-N:    .descriptor type=31, size=4, at=N, digits=9
        .code
        Param D-N, 0
        Call D-SYS
        Stop 0
EOF
check "SYSTEM with a numeric argument ends the run with 1" 1 "" "" -- "$cobexec" SYSNUM

# ---- direct routines ----
# Eleven arguments reach a routine of fifteen words with the last four
# zero; thirty-one end the run.
direct() { # FILE PROGRAM COUNT
  {
    echo "        .program $2"
    echo "        .data"
    echo 'RC:     .value x"0000"'
    echo 'FN:     .value "callfix_words15"'
    echo 'ARG:    .value "K"'
    echo "        .desc"
    echo "D-FN:   .descriptor type=10, size=15, at=FN"
    echo "D-ARG:  .descriptor type=10, size=1, at=ARG"
    echo "        .code"
    i=0
    while [ $i -lt "$3" ]; do echo "        Param D-ARG, 0"; i=$((i + 1)); done
    echo "        Call D-FN"
    echo "        Stop 0"
  } | asm "$1"
}
direct D11.zak D11 11
check "eleven arguments: fifteen words, the last four zero" 75 "" "" -- env SHARED_LIBRARY_LIST="$shlib" "$cobexec" D11
direct D31.zak D31 31
check "thirty-one arguments end the run" 255 "" "Too many parameters passed to a direct C routine." -- \
  env SHARED_LIBRARY_LIST="$shlib" "$cobexec" D31

# ---- ZOZOZED ----
# The command line is read within its item (no NUL needed); the script's
# words are on the stack, the path on top, their count in _sc_argc.
zcall() { # FILE PROGRAM COMMAND-LINE
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
NAME:   .value "ZOZOZED"
LINE:   .value "$3"
        .desc
D-NAME: .descriptor type=10, size=7, at=NAME
D-LINE: .descriptor type=10, size=${#3}, at=LINE
        .code
        Param D-LINE, 0
        Call D-NAME
        Stop 0
EOF
}
mkdir -p a b
printf 'variable n = _sc_argc, s = "", w, i;\nfor (i = 0; i < n; i++) { w = (); s = s + w + ","; }\necho(s, ">", "args.txt");\n' >b/NAME.SL
zcall Z11.zak Z11 "name.sl w2 w3  w4 w5 w6 w7 w8 w9 w10 w11"
check "ZOZOZED finds NAME.SL along SSPATH; nine words reach the script" 0 "" "" -- env SSPATH="$work/a:$work/b" "$cobexec" Z11
[ "$(cat args.txt 2>/dev/null)" = "name.sl,w2,w3,w4,w5,w6,w7,w8,w9," ] || fail "ZOZOZED words: $(cat args.txt 2>/dev/null)"

# system: "sysmsg hello" calls SYSMSG with " hello" in its item; "sysmsg"
# alone runs nothing and logs the syntax error.
asm SYSMSG.zak <<'EOF'
        .program SYSMSG
        .using 0
        .data
RC:     .value x"0000"
W:      .value "######"
        .desc
        .word 0
D-W:    .descriptor type=10, size=6, at=W
        .code
        Mov4I 1, 2
        Ext 120, 0xC0, D-W >> 8, D-W & 255
        Ext 4
        .indirect linkage(0), 0
        .indirect 0, W
EOF
printf 'variable r = system("sysmsg hello");\nr = system("sysmsg");\nr = system("echo ran > ran.txt");\nvariable t = tmpname("*");\necho(t, ">", "tmpname.txt");\n' >sys.sl
zcall ZSYS.zak ZSYS "sys.sl"
rm -f sc.log
check "system with sysmsg calls SYSMSG" 0 " hel##" "" -- env SC_LOG="$work/sc.log" "$cobexec" ZSYS
grep -qx "system/system32:ERRORE sintassi !" sc.log || fail "sysmsg alone: the syntax error in the log"
grep -qx "system/system32:echo ran > ran.txt" sc.log || fail "a command is logged"
[ "$(cat ran.txt 2>/dev/null)" = ran ] || fail "system runs the command"
t=$(cat tmpname.txt 2>/dev/null)
{ [ -f "$t" ] && [ "$(stat -c %a "$t")" = 600 ]; } || fail "tmpname leaves a file of mode 0600: '$t'"
rm -f "$t"
rm -f sc.log ran.txt
check "without SC_LOG nothing is logged" 0 "*" "" -- env -u SC_LOG "$cobexec" ZSYS
[ ! -e sc.log ] || fail "a log without SC_LOG"

# Eleven nested loads: the eleventh is refused.
printf 'depth = depth + 1;\necho(string(depth), ">", "depth.txt");\nvariable r = call("nest.sl");\n' >nest.sl
printf 'public variable depth = 0;\nvariable r = call("nest.sl");\n' >top.sl
zcall ZNEST.zak ZNEST "top.sl"
check "eleven nested call loads print the LANG_MAX_CALL line" 0 "Pre_SLang_load_file: ncall > LANG_MAX_CALL" "" -- "$cobexec" ZNEST
[ "$(cat depth.txt 2>/dev/null)" = 10 ] || fail "nested loads: depth $(cat depth.txt 2>/dev/null)"

# A set-user-ID script that others may write is not run.
printf 'echo("ran", ">", "setuid.txt");\n' >su.sl
chmod 4777 su.sl
zcall ZSU.zak ZSU "su.sl"
check "a set-user-ID script writable by others is refused" 0 "" "" -- "$cobexec" ZSU
[ ! -e setuid.txt ] || fail "the set-user-ID script ran"
chmod 644 su.sl
check "the same script without the bits runs" 0 "" "" -- "$cobexec" ZSU
[ -e setuid.txt ] || fail "the plain script did not run"

# ---- SYSTEM and the terminal ----
# With one argument the command runs with the terminal's own modes (the
# screen's are taken off and put back); with two the screen's stay.
. "$(dirname "$0")/tmux_lib.sh"
asm SYSTERM.zak <<'EOF'
        .program SYSTERM
        .data
RC:     .value x"0000"
V1:     .value "01"
T:      .value "screen"
SYS:    .value "SYSTEM"
C1:     .value "stty -a > m1.txt"
C2:     .value "stty -a > m2.txt"
TWO:    .value "2"
        .desc
        .word 0
D-1:    .descriptor type=16, size=2, at=V1, digits=2
D-T:    .descriptor type=10, size=6, at=T
D-SYS:  .descriptor type=10, size=6, at=SYS
D-C1:   .descriptor type=10, size=16, at=C1
D-C2:   .descriptor type=10, size=16, at=C2
D-TWO:  .descriptor type=10, size=1, at=TWO
        .code
        SetRow D-1
        SetCol D-1
        Display D-T, 0
        Param D-C1, 0
        Call D-SYS
        Param D-C2, 0
        Param D-TWO, 0
        Call D-SYS
        Stop 0
EOF
start_pane "$work/systerm" SYSTERM tmux "$A_TERMCAP"
wait_file "$d/rc" || fail "SYSTERM did not end"
tm kill-server 2>/dev/null
if grep -q -- "-icanon" m1.txt 2>/dev/null || ! grep -q "icanon" m1.txt 2>/dev/null; then
  fail "SYSTEM with one argument: the command saw screen modes: $(grep -o -- '-\{0,1\}icanon' m1.txt 2>/dev/null)"
else
  echo "ok   SYSTEM with one argument gives the command the terminal's own modes"
fi
if grep -q -- "-icanon" m2.txt 2>/dev/null; then
  echo "ok   SYSTEM with two arguments leaves the screen's modes"
else
  fail "SYSTEM with two arguments: $(grep -o -- '-\{0,1\}icanon' m2.txt 2>/dev/null)"
fi

e2e_finish
