#!/bin/sh
# End-to-end checks of object-oriented COBOL: NEW of classes found along
# CODE_PREFIX, INVOKE of methods of the class and of its superclass
# (INHERITS), the exceptions of failed invocations with and without their
# declaratives. cobexec runs programs assembled with objasm.
# usage: oop_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
check() {
  name=$1 rc_want=$2 err_want=$3
  shift 4
  check_output "$name" "$rc_want" "*" "$err_want" -- "$@"
}

# Class keys: the sum of position x character ("ACCT" 736, "SAVINGS" 2160,
# "ORPHAN" 1564).
mkdir -p cls main

# ACCT keeps its PERFORM stack. Its start code goes back to whoever made the
# object (or raised a condition in it). DEPOSIT copies
# "PAID" from the class's own data into its BY REFERENCE parameter AMT and
# "OK" into its RETURNING item; TWO takes two USING parameters. TWICE
# invokes the object's own method FILL (which has no items: it keeps no
# entry of its own), then copies STATE, which FILL set, into its own copy of
# AMT and that into its RETURNING item. FILL first invokes MARK of the class
# by name, which must come back behind that INVOKE, not behind TWICE's.
# Condition 5 of ACCT performs RAISED, which turns its "PAID" into "RAID"
# and returns to the start code, back to whoever raised it.
asm cls/ACCT.zak <<'EOF'
        .program ACCT
        .version 80
        .convflags 0x0002
        .stackwords 4
        .except 5, 8
        .code
        ExitMethod 1
RAISED: Fill1 PAID, 'R'
        ParaEndR 2
DEP:    PrepStrI 2
        StrSizeI 1
        PrepStrI 4
        StrSizeI 3
        ExitMethod 0
TWO:    ExitMethod 0
TWICE:  Invoke D-SELF, 0, 6, 3, 736, 0
        PrepStrI 2
        StrSizeI 7
        PrepStrI 4
        StrSizeI 2
        ExitMethod 0
FILL:   Invoke D-SELF, 0, 1, D-MARK, 736, 0
        PrepStrI 7
        StrSizeI 1
        ExitMethod 0
MARK:   ExitMethod 0
        .std 0, PAID, 4, 10
        .std 3, 0, 4, 16, 4
        .std 0, OKAY, 2, 10
        .std 3, 4, 2, 10
        .std 3, 0, 1, 10
        .std 3, 1, 1, 10
        .std 0, STATE, 4, 10
        .linkdata "AMT", 4
        .oopstd 2
        .linkdata "RESULT", 2
        .oopstd 4
        .linkdata "A", 1
        .oopstd 5
        .linkdata "B", 1
        .oopstd 6
        .method "DEPOSIT", "ACCT", DEP, 0, 1, 6
        .mparam 0, 1
        .mparam 1, 0xFFFF
        .method "TWO", "ACCT", TWO, 2, 3, 2
        .mparam 2, 1
        .mparam 3, 2
        .method "TWICE", "ACCT", TWICE, 0, 1, 6
        .mparam 0, 1
        .mparam 1, 0xFFFF
        .method "FILL", "ACCT", FILL, 0xFFFF, 0xFFFF, 0
        .method "MARK", "ACCT", MARK, 0xFFFF, 0xFFFF, 0
        .data
PAID:   .value "PAID"
OKAY:   .value "OK"
STATE:  .value "NONE"
SELF:   .value "ACCT"
MARKN:  .value "MARK"
        .desc
        .word 0
        .word 0, 0, 0, 0, 0, 0, 0
DECL:   .word 0
        .word RAISED
        .word 2
D-SELF: .descriptor type=10, size=4, at=SELF
D-MARK: .descriptor type=10, size=4, at=MARKN
EOF

# SAVINGS INHERITS ACCT: its start code loads the superclass (Ext2 87 with
# one entry: array index 0, the class name in std descriptor 1) and goes
# back; its one method of its own is RATE. The name is "Acct": every
# character after the first is upper-cased.
asm cls/SAVINGS.zak <<'EOF'
        .program SAVINGS
        .version 80
        .code
        Ext2 87, 1, 0, 0, 0, 1
        ExitMethod 1
RATE:   ExitMethod 0
        .std 0, SUPER, 4, 10
        .method "RATE", "SAVINGS", RATE, 0xFFFF, 0xFFFF, 0
        .data
SUPER:  .value "Acct"
EOF

# A program that makes an object of CLASS (KEY its class key) and invokes
# METHOD on it with AMT as its argument and REPLY as RETURNING item; its
# exit status is AMT's first byte, or FLAG's when the declarative of
# condition COND ran (entry 8 of its descriptor area). BEFORE: code before
# the NEW; AFTER: code after it.
user() { # FILE CLASS KEY METHOD COND BEFORE AFTER
  asm "$1" <<EOF
        .program USER
        .version 80
        .stackwords 4
        .except ${5}, 8
        .tempsize 16
        .code
$6
        Invoke D-CLASS, D-OBJ, 1, D-NEW, $3, 0
$7
        Mov1NX AMT, RC + 1
        Stop 0
HANDLER: Fill1 AMT, 'y'
        JmpAlter 2
        .data
RC:     .value x"0000"
CLASS:  .value "$2"
ACCTN:  .value "ACCT"
NEWN:   .value "NEW"
METH:   .value "$4"
OBJ:    .value x"0000000000000000"
AMT:    .value "0000"
REPLY:  .value "--"
        .desc
        .word 0
        .word 0, 0, 0, 0, 0, 0, 0
DECL:   .word 0
        .word HANDLER
        .word 2
D-CLASS: .descriptor type=10, size=${#2}, at=CLASS
D-ACCT: .descriptor type=10, size=4, at=ACCTN
D-NEW:  .descriptor type=10, size=3, at=NEWN
D-METH: .descriptor type=10, size=${#4}, at=METH
D-OBJ:  .descriptor type=17, size=8, at=OBJ
D-AMT:  .descriptor type=10, size=4, at=AMT
D-REPLY: .descriptor type=10, size=2, at=REPLY
EOF
}
invoke_amt="        Param D-AMT, 0
        Invoke D-OBJ, D-REPLY, 1, D-METH, 0, 0"

user main/NEWDEP.zak ACCT 736 DEPOSIT 999 "" "$invoke_amt
        Mov1NX REPLY, RC"
# Exit status: "O" of REPLY in the high byte, "P" of AMT in the low one;
# the shell sees the low byte.
check "NEW along CODE_PREFIX, then a method writes the caller's data" 80 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/NEWDEP"
user main/RETURNING.zak ACCT 736 DEPOSIT 999 "" "$invoke_amt
        Mov1NX REPLY + 1, AMT"
check "the RETURNING item gets the method's result" 75 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/RETURNING"
check "the loader trace of the class" 80 "Try loading '$work/cls/ACCT.zak'..." -- \
  env CODE_PREFIX="$work/nowhere $work/cls" "$cobexec" -l "$work/main/NEWDEP"
user main/NEWKEY0.zak ACCT 0 DEPOSIT 999 "" "$invoke_amt"
check "a class key of 0 finds no plain program: the class loads by name" 80 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/NEWKEY0"
user main/NEWTWICE.zak ACCT 736 DEPOSIT 999 "" "        Invoke D-CLASS, D-OBJ, 1, D-NEW, 736, 0
$invoke_amt"
check "a second NEW copies the loaded class" 80 "" -- env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/NEWTWICE"
cp cls/ACCT.zak main/ACCT.zak
check "the caller's directory along CODE_PREFIX" 80 "Searching in caller's directory \"$work/main\"" -- \
  env CODE_PREFIX="^" A_TRACE=2 "$cobexec" "$work/main/NEWDEP"
rm main/ACCT.zak
check "a class found nowhere" 255 "Internal Error in invoke_cobol : return code : 2" -- \
  env CODE_PREFIX="$work/nowhere" "$cobexec" "$work/main/NEWDEP"

user main/OWN.zak ACCT 736 TWICE 999 "" "        Param D-AMT, 1
        Invoke D-OBJ, D-REPLY, 1, D-METH, 0, 0
        Mov1NX REPLY, AMT"
check "a method of the object's own returns behind its INVOKE, the outer method's data kept" 80 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/OWN"

# RAISE on an object: the object's declarative runs and the raiser goes on
# behind the RAISE ("RAID" reaches AMT, 82).
user main/RAISE.zak ACCT 736 DEPOSIT 999 "" "        Raise 3, 5, D-OBJ
$invoke_amt"
check "RAISE on an object performs its declarative and returns behind the RAISE" 82 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/RAISE"
user main/RAISECLS.zak ACCT 736 DEPOSIT 999 "" "        Raise 3, 5, D-ACCT
$invoke_amt"
check "RAISE on a class by its name" 82 "" -- env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/RAISECLS"
user main/RAISENC.zak ACCT 736 DEPOSIT 999 "        Raise 3, 5, D-ACCT" ""
check "RAISE on a class not loaded" 255 "Internal Error in p_oop_setup_to_run : return code : 1" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/RAISENC"
user main/RAISEBAD.zak ACCT 736 DEPOSIT 999 "        Raise 3, 5, D-OBJ" ""
check "RAISE on an object reference that is no object" 255 "Internal Error in p_oop_setup_to_run : return code : 2" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/RAISEBAD"
# The object set up for the RAISE is in EXCEPTION-OBJECT afterwards.
asm main/EXOBJ.zak <<'EOF2'
        .program EXOBJ
        .version 80
        .code
        Invoke D-CLASS, D-OBJ, 1, D-NEW, 736, 0
        Raise 3, 5, D-OBJ
        CmpEqI 1, 2, 8
        JmpNC NOTEQ
        Fill1 RC + 1, 'E'
        Stop 0
NOTEQ:  Fill1 RC + 1, 'N'
        Stop 0
        .indirect 3, 0
        .external "EXCEPTION-OBJECT", 8
        .extind 1
        .indirect 0, OBJ
        .data
RC:     .value x"0000"
CLASS:  .value "ACCT"
NEWN:   .value "NEW"
OBJ:    .value x"0000000000000000"
        .desc
        .word 0
D-CLASS: .descriptor type=10, size=4, at=CLASS
D-NEW:  .descriptor type=10, size=3, at=NEWN
D-OBJ:  .descriptor type=17, size=8, at=OBJ
EOF2
check "EXCEPTION-OBJECT holds the object raised on" 69 "" -- env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/EXOBJ"
user main/RAISENO.zak ACCT 736 DEPOSIT 999 "" "        Raise 3, 6, D-OBJ
$invoke_amt"
check "RAISE of a condition the object has no declarative for" 80 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/RAISENO"

# The method found only in the superclass runs in the superclass's record:
# "PAID" comes from ACCT's data, which SAVINGS does not have.
user main/SUPERDEP.zak SAVINGS 2160 DEPOSIT 999 "" "$invoke_amt"
check "a superclass method runs with the superclass record" 80 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/SUPERDEP"

user main/SUPERCOPY.zak SAVINGS 2160 DEPOSIT 999 "        Invoke D-ACCT, D-OBJ, 1, D-NEW, 736, 0" "$invoke_amt"
check "a superclass already loaded is copied from it" 80 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/SUPERCOPY"
asm cls/ORPHAN.zak <<'EOF2'
        .program ORPHAN
        .version 80
        .code
        Ext2 87, 1, 0, 0, 0, 1
        ExitMethod 1
        .std 0, SUPER, 4, 10
        .class
        .data
SUPER:  .value "nope"
EOF2
user main/ORPHAN.zak ORPHAN 1564 DEPOSIT 999 "" ""
check "a superclass found nowhere" 255 "nOPE: Program missing or inaccessible" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/ORPHAN"

# Failures without a declarative stop the run with the internal error.
user main/NEWOBJ.zak ACCT 736 DEPOSIT 999 "" "        Invoke D-OBJ, 0, 1, D-NEW, 0, 0"
check "NEW on an object reference" 255 "Internal Error in do_oop_invoke : return code : 1" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/NEWOBJ"
user main/NOOBJ.zak ACCT 736 DEPOSIT 999 "        Invoke D-OBJ, 0, 1, D-METH, 0, 0" ""
check "an object reference that is no object" 255 "Internal Error in do_oop_invoke : return code : 3" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/NOOBJ"
user main/ONEARG.zak ACCT 736 TWO 999 "" "$invoke_amt"
check "two USING parameters, one argument" 255 "Internal Error in patch_oop_linkage : return code : 3" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/ONEARG"
user main/NOMETH.zak ACCT 736 WITHDRAW 999 "" "$invoke_amt"
check "a method no class has" 255 \
  "Internal Error in Universal Object refernce failed to find method WITHDRAW : return code : 7" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/NOMETH"

# With the condition's declarative the caller goes on behind the INVOKE
# (the declarative marks AMT "y...", 121).
user main/NEWOBJD.zak ACCT 736 DEPOSIT 105 "" "        Invoke D-OBJ, 0, 1, D-NEW, 0, 0"
check "NEW on an object reference performs condition 105's declarative" 121 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/NEWOBJD"
user main/NOMETHD.zak ACCT 736 WITHDRAW 101 "" "$invoke_amt"
check "a missing method performs condition 101's declarative" 121 "" -- \
  env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/NOMETHD"
user main/ANYD.zak ACCT 736 TWO 100 "" "$invoke_amt"
check "condition 100 stands for any other" 121 "" -- env CODE_PREFIX="$work/cls" "$cobexec" "$work/main/ANYD"
user main/NOCLASSD.zak ACCT 736 DEPOSIT 103 "" ""
check "a class found nowhere performs condition 103's declarative" 121 "" -- \
  env CODE_PREFIX="$work/nowhere" "$cobexec" "$work/main/NOCLASSD"

e2e_finish
