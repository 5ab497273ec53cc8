#!/bin/sh
# End-to-end checks of main-program loading, CALL, CANCEL, EXIT PROGRAM and
# STOP RUN: cobexec runs programs assembled with objasm.
# usage: call_e2e.sh COBEXEC OBJASM SHARED_LIBRARY
cobexec=$1
objasm=$2
shlib=$3
. "$(dirname "$0")/e2e_lib.sh"
# check NAME EXPECTED_RC EXPECTED_STDERR_PART -- COMMAND... (stdout not compared)
check() {
  name=$1 rc_want=$2 err_want=$3
  shift 4
  check_output "$name" "$rc_want" "*" "$err_want" -- "$@"
}

# A program that sets its return code to the value HEX (two hex digits) and
# ends with CONTROL: "Stop 0" (STOP RUN) or "Ext 4" (EXIT PROGRAM).
# settings: extra program directives (.compat, .residence).
rcprog() { # FILE PROGRAM-ID HEX CONTROL [settings]
  asm "$1" <<EOF
        .program $2
        ${5:-}
        .data
RC:     .value x"0000"
VALUE:  .value x"00$3"
        .code
        Mov2NX VALUE, RC
        $4
EOF
}

# A program that CALLs NAME; BODY is its code, D-NAME the name operand.
caller() { # FILE PROGRAM-ID NAME BODY
  asm "$1" <<EOF
        .program $2
        .data
RC:     .value x"0000"
NAME:   .value "$3"
        .desc
D-NAME: .descriptor type=10, size=${#3}, at=NAME
        .code
$4
        Stop 0
EOF
}

# STOP RUN: the return code is the exit status when the program keeps
# RETURN-CODE in its data (compat below 20); compat 20 keeps it elsewhere.
rcprog RC7.zak RC7 07 "Stop 0"
rcprog RC7C20.zak RC7C20 07 "Stop 0" ".compat 20"
check "RC7 exits 7" 7 "" -- "$cobexec" RC7
check "the .zak extension may be given" 7 "" -- "$cobexec" RC7.zak
check "RC7 with compat 20 exits 0" 0 "" -- "$cobexec" RC7C20

# A missing program called from a running one.
caller MISS.zak MISS NOSUCH "        Call D-NAME"
check "missing program" 255 "NOSUCH: Program missing or inaccessible" -- "$cobexec" MISS

# MAIN calls SUB; EXIT PROGRAM hands SUB's return code back to MAIN, whose
# compat is 0.
rcprog SUB.zak SUB 05 "Ext 4"
caller MAIN.zak MAIN SUB "        Call D-NAME"
check "MAIN exits with SUB's return code" 5 "" -- "$cobexec" MAIN
check "the loader trace of -l" 5 "Try loading 'SUB.zak'..." -- "$cobexec" -l MAIN
rcprog SUBC20.zak SUBC20 05 "Ext 4" ".compat 20"
caller MAINC20.zak MAINC20 SUBC20 "        Call D-NAME"
check "a callee of compat 20 leaves RETURN-CODE alone" 0 "" -- "$cobexec" MAINC20

# CODE_PREFIX "/a ^ /b": /a, the caller's directory, then /b; each with and
# without the default suffix.
mkdir -p a b c
caller c/MAINP.zak MAINP prog "        Call D-NAME"
rcprog a/prog PROG 0a "Ext 4"
rcprog c/prog PROG 0c "Ext 4"
rcprog b/prog.zak PROG 0b "Ext 4"
prefix="$work/a ^ $work/b"
check "CODE_PREFIX: /a first" 10 "" -- env CODE_PREFIX="$prefix" "$cobexec" "$work/c/MAINP"
rm a/prog
check "CODE_PREFIX: then the caller's directory" 12 "" -- env CODE_PREFIX="$prefix" "$cobexec" "$work/c/MAINP"
rm c/prog
check "CODE_PREFIX: then /b" 11 "" -- env CODE_PREFIX="$prefix" "$cobexec" -l "$work/c/MAINP"
grep "Try loading" "$work/err" | sed "s|$work/||" >tried
cat >tried.want <<EOF
Try loading 'c/MAINP.zak'...
Try loading 'a/prog.zak'...
Try loading 'a/prog'...
Try loading 'c/prog.zak'...
Try loading 'c/prog'...
Try loading 'b/prog.zak'...
EOF
if cmp -s tried tried.want; then echo "ok   CODE_PREFIX order"; else fail "CODE_PREFIX order: $(cat tried)"; fi

# A program found only in a "-y" library; other libraries.
mkdir -p lib
asm lib/my.lib <<'EOF'
        .program LIBSUB
        .data
RC:     .value x"0000"
NINE:   .value x"0009"
        .code
        Mov2NX NINE, RC
        Ext 4
        .program OTHER
        .code
        Ext 4
        Stop 0
EOF
caller MAINL.zak MAINL LIBSUB "        Call D-NAME"
check "a program of a -y library" 9 "" -- "$cobexec" -y lib/my.lib MAINL
check "the main program from a -y library" 0 "" -- "$cobexec" -y lib/my.lib OTHER
check "without the library" 255 "LIBSUB: Program missing or inaccessible" -- "$cobexec" MAINL
check "a missing library" 255 "Library load fail: none.lib" -- "$cobexec" -y none.lib MAINL
printf 'not an object\n' >text.lib
check "not a library" 255 "text.lib: Not a COBOL library file" -- "$cobexec" -y text.lib MAINL
mkdir -p home/lib
cp lib/my.lib home/lib/ZakPgms.lib
check "the runtime's own library" 9 "" -- env ZAKCOBOL="$work/home/" "$cobexec" MAINL
check "a missing runtime library is silent" 7 "" -- env ZAKCOBOL="$work/nowhere" "$cobexec" RC7
if [ -s "$work/err" ]; then fail "missing runtime library printed something"; fi
# A member that claims 0 blocks would be read again and again.
asm lib/zero.lib <<'EOF'
        .program LIBSUB
        .header 42, 2, 0
        .code
        Ext 4
        .program OTHER
        .code
        Ext 4
EOF
check "a member of size 0 is a corrupt library" 255 "Corrupted program: lib/zero.lib" -- \
  timeout 20 "$cobexec" -y lib/zero.lib MAINL

# A counting subprogram called twice: 2; INITIAL, or cancelled between the
# calls: 1, also when logical cancels keep it in memory.
counter() { # FILE PROGRAM-ID [settings]
  asm "$1" <<EOF
        .program $2
        ${3:-}
        .data
RC:     .value x"0000"
COUNT:  .value x"0000"
        .code
        IncBin2NX COUNT
        Mov2NX COUNT, RC
        Ext 4
EOF
}
counter CNT.zak CNT
counter CNTI.zak CNTI ".residence 1"
twice="        Call D-NAME
        Call D-NAME"
caller TWICE.zak TWICE CNT "$twice"
caller TWICEI.zak TWICEI CNTI "$twice"
caller TWICEC.zak TWICEC CNT "        Call D-NAME
        Cancel D-NAME
        Call D-NAME"
asm TWICEX.zak <<'EOF'
        .program TWICEX
        .data
RC:     .value x"0000"
NAME:   .value "CNT"
        .desc
D-NAME: .descriptor type=10, size=3, at=NAME
        .code
        CallEx D-NAME, 0x80, 1
        CallEx D-NAME, 0x80, 1
        Stop 0
EOF
caller TWICEA.zak TWICEA CNT "        Call D-NAME
        Cancel 0
        Call D-NAME"
check "called twice" 2 "" -- "$cobexec" TWICE
check "a cancel of all programs between" 1 "" -- "$cobexec" TWICEA
check "a cancel of all, LOGICAL_CANCELS 2" 1 "" -- env LOGICAL_CANCELS=2 "$cobexec" -l TWICEA
if [ "$(grep -c "Try loading 'CNT.zak'" "$work/err")" -ne 1 ]; then fail "mode 2 read the kept program again"; fi
check "called twice from one CALL statement" 2 "" -- "$cobexec" TWICEX
check "INITIAL" 1 "" -- "$cobexec" TWICEI
check "cancelled between" 1 "" -- "$cobexec" TWICEC
for lc in 0 1 2; do
  check "cancelled between, LOGICAL_CANCELS $lc" 1 "" -- env LOGICAL_CANCELS=$lc "$cobexec" TWICEC
done
check "a logical cancel keeps the program" 1 "[LC] CANCEL, CNT in cancl_pgm()" -- \
  env LOGICAL_CANCELS=1 LOGICAL_CANCELS_TRACE=2 "$cobexec" -l TWICEC
if [ "$(grep -c "Try loading 'CNT.zak'" "$work/err")" -ne 1 ]; then fail "the kept program was read again"; fi
check "INITIAL under logical cancels" 1 "" -- env LOGICAL_CANCELS=1 "$cobexec" TWICEI
check "DYNAMIC_MEMORY_LIMIT 0 frees at CANCEL" 1 "" -- \
  env LOGICAL_CANCELS=1 DYNAMIC_MEMORY_LIMIT=0 "$cobexec" -l TWICEC
if [ "$(grep -c "Try loading 'CNT.zak'" "$work/err")" -ne 2 ]; then fail "DYNAMIC_MEMORY_LIMIT 0 kept the program"; fi

# A chain of ten calls whose last program fails: the failing program and at
# most seven callers are reported.
i=1
while [ $i -le 10 ]; do
  next=P$((i + 1))
  [ $i -eq 10 ] && next=NOSUCH
  caller P$i.zak P$i $next "        Call D-NAME
        Ext 4"
  i=$((i + 1))
done
check "a chain of ten calls" 255 "COBOL error at 000003 in P10" -- "$cobexec" P1
if [ "$(grep -c "^Called from" "$work/err")" -ne 7 ] || ! grep -q "Called from 000003 in P3" "$work/err" ||
  grep -q "in P2$" "$work/err"; then
  fail "the chain's report"
fi

# An empty name after a handled error of another kind reports call error 1
# ("Program missing"), not the code left by the earlier error.
printf 'plain text\n' >TEXT.zak
asm EMPTY.zak <<'EOF'
        .program EMPTY
        .data
RC:     .value x"0000"
NAME:   .value "TEXT"
BLANK:  .value "    "
        .desc
D-NAME: .descriptor type=10, size=4, at=NAME
D-BLANK: .descriptor type=10, size=4, at=BLANK
        .code
        Ext 80
        Call D-NAME
        Call D-BLANK
        Stop 0
EOF
check "an empty name is call error 1" 255 ": Program missing or inaccessible" -- "$cobexec" EMPTY
if grep -q "Not a COBOL program" "$work/err"; then fail "the empty name reported the earlier error"; fi

# Arguments: the callee moves "Z" into its LINKAGE item; the caller's exit
# status is its own item afterwards. BY CONTENT passes a copy in the
# caller's temporary area.
asm CHG.zak <<'EOF'
        .program CHG
        .using 0
        .data
RC:     .value x"0000"
ZED:    .value "Z"
        .code
        Mov1I 2, 1
        Ext 4
        .indirect linkage(0), 0
        .indirect 0, ZED
EOF
byarg() { # FILE PROGRAM-ID MODE [settings]
  asm "$1" <<EOF
        .program $2
        ${4:-}
        .data
RC:     .value x"0000"
NAME:   .value "CHG"
ARG:    .value "A"
        .desc
D-NAME: .descriptor type=10, size=3, at=NAME
D-ARG:  .descriptor type=10, size=1, at=ARG
        .code
        Param D-ARG, $3
        Call D-NAME
        Mov1NX ARG, 1
        Stop 0
EOF
}
byarg BYREF.zak BYREF 0
byarg BYCON.zak BYCON 1 ".tempsize 16"
byarg BYCON0.zak BYCON0 1
check "BY REFERENCE" 90 "" -- "$cobexec" BYREF
check "BY CONTENT" 65 "" -- "$cobexec" BYCON
check "BY CONTENT without a temporary area" 255 "exceed its temporary area" -- "$cobexec" BYCON0

# Ext IncDecDirect2: the callee adds 1 in place to its 4-digit USING item;
# the caller's exit status is the item's second byte afterwards ("0100").
asm INC.zak <<'EOF'
        .program INC
        .using 0
        .data
RC:     .value x"0000"
        .code
        Ext 98, 0, 0, 0, 4
        Ext 4
EOF
asm INCMAIN.zak <<'EOF'
        .program INCMAIN
        .data
RC:     .value x"0000"
NAME:   .value "INC"
ARG:    .value "0099"
        .desc
D-NAME: .descriptor type=10, size=3, at=NAME
D-ARG:  .descriptor type=10, size=4, at=ARG
        .code
        Param D-ARG, 0
        Call D-NAME
        Mov1NX ARG + 1, 1
        Stop 0
EOF
check "IncDecDirect2 on a USING item" 49 "" -- "$cobexec" INCMAIN
check "IncDecDirect2 without the parameter" 255 "LINKAGE data item not passed" -- "$cobexec" INC

# A CALL of an active program; CODE_CASE.
caller SELF.zak SELF SELFSUB "        Call D-NAME"
caller SELFSUB.zak SELFSUB SELF "        Call D-NAME
        Ext 4"
check "a CALL of an active program" 255 "SELF: Program already in use" -- "$cobexec" SELF
caller LOWER.zak LOWER sub "        Call D-NAME"
check "CODE_CASE UPPER" 5 "" -- env CODE_CASE=UPPER "$cobexec" LOWER
check "CODE_CASE NONE" 255 "sub: Program missing" -- "$cobexec" LOWER

# RECURSION: a program that calls itself until its counter, shared by
# the copies under RECURSION_DATA_GLOBAL, reaches 3.
asm RECUR.zak <<'EOF'
        .program RECUR
        .data
RC:     .value x"0000"
COUNT:  .value x"0000"
LIMIT:  .value x"0003"
NAME:   .value "RECUR"
        .desc
D-NAME: .descriptor type=10, size=5, at=NAME
        .code
        IncBin2NX COUNT
        Cmp2LtI 1, 2
        JmpNC DONE
        Call D-NAME
DONE:   Mov2NX COUNT, RC
        Ext 4
        .indirect 0, COUNT
        .indirect 0, LIMIT
EOF
caller RMAIN.zak RMAIN RECUR "        Call D-NAME"
check "RECURSION with shared data" 3 "" -- env RECURSION=1 RECURSION_DATA_GLOBAL=1 "$cobexec" RMAIN
check "recursion without RECURSION" 255 "RECUR: Program already in use" -- "$cobexec" RMAIN

# Shared libraries: a CALL of the library's file name loads it, later CALLs
# find its functions; SHARED_LIBRARY_LIST loads it at start-up, and
# DYNAMIC_FUNCTION_CALLS asks it first. The function's result is the
# return code.
asm SHLOAD.zak <<EOF
        .program SHLOAD
        .data
RC:     .value x"0000"
NAME:   .value "$shlib"
FN:     .value "callfix_seven"
        .desc
D-NAME: .descriptor type=10, size=${#shlib}, at=NAME
D-FN:   .descriptor type=10, size=13, at=FN
        .code
        Call D-NAME
        Call D-FN
        Stop 0
EOF
check "a CALL of a shared library, then of its function" 7 "" -- "$cobexec" SHLOAD
asm SHFN.zak <<'EOF'
        .program SHFN
        .data
RC:     .value x"0000"
FN:     .value "callfix_first_byte"
ARG:    .value "A"
        .desc
D-FN:   .descriptor type=10, size=18, at=FN
D-ARG:  .descriptor type=10, size=1, at=ARG
        .code
        Param D-ARG, 0
        Call D-FN
        Stop 0
EOF
check "SHARED_LIBRARY_LIST with an argument" 65 "" -- env SHARED_LIBRARY_LIST="$shlib" "$cobexec" SHFN
check "DYNAMIC_FUNCTION_CALLS" 65 "" -- \
  env SHARED_LIBRARY_LIST="$shlib" DYNAMIC_FUNCTION_CALLS="callfix*" "$cobexec" -l SHFN
if grep -q "Try loading 'callfix" "$work/err"; then fail "DYNAMIC_FUNCTION_CALLS searched the code path first"; fi
check "a function of no library" 255 "callfix_first_byte: Program missing or inaccessible" -- "$cobexec" SHFN
caller SHBAD.zak SHBAD "nolib.so" "        Call D-NAME"
check "a shared library that cannot be loaded" 255 "nolib.so: Program missing or inaccessible" -- "$cobexec" SHBAD

e2e_finish
