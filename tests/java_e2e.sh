#!/bin/sh
# End-to-end checks of "C$JAVA" in programs that cobexec runs: the virtual
# machine's start (its options and trace), static and instance calls, values
# both ways, objects held as handles, Java exceptions and the VM's own
# faults. One VM per process, so every case is its own cobexec run.
# usage: java_e2e.sh COBEXEC OBJASM JDK CLASSES
cobexec=$1
objasm=$2
jdk=$3
classes=$4
. "$(dirname "$0")/e2e_lib.sh"
unset JAVA_OPTIONS A_JAVA_CHARSET A_JAVA_TRACE_VALUE A_JAVA_TRACE_FILENAME A_JAVA_GC_COUNT \
  PRELOAD_JAVA_LIBRARY A_TRACE LIBPATH SHLIB_PATH JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS || true
# The VM of the JDK named by the build, never another one on the machine.
export JAVA_LIBRARY_NAME="$jdk/lib/server/libjvm.so"
export CLASSPATH="$classes"
# The VM handles SIGSEGV itself (implicit null checks, safepoints): under the
# address sanitizer its faults must reach it, and its memory is its own.
export ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0

frag_head='RC:     .value x"0000"
JN:     .value "C$JAVA"
JT:     .value "JTest"
R:      .value x"00000000"
S5:     .value "?????"'
frag_desc='D-RC:   .descriptor type=21, size=2, at=RC, digits=4
D-JN:   .descriptor type=10, size=6, at=JN
D-JT:   .descriptor type=10, size=5, at=JT
D-R:    .descriptor type=31, size=4, at=R, digits=9
D-S5:   .descriptor type=10, size=5, at=S5'

# prog FILE NAME DATA DESCRIPTORS CODE: a program with the shared items.
prog() {
  asm "$1" <<EOF
        .program $2
        .data
@head
$3
        .desc
        .word 0
@desc
$4
        .code
$5
        Stop 0
EOF
}
show() { printf '        Ext 120, 0xC0, %s >> 8, %s & 255\n' "$1" "$1"; }

# Math.max (II)I with 3 and 4: the result item and RETURN-CODE 0; without
# the result item, -11 (exit status 245).
max_data='MC:     .value "java/lang/Math"
MM:     .value "max"
MS:     .value "(II)I"
N3:     .value x"03000000"
N4:     .value x"04000000"'
max_desc='D-MC:   .descriptor type=10, size=14, at=MC
D-MM:   .descriptor type=10, size=3, at=MM
D-MS:   .descriptor type=10, size=5, at=MS
D-N3:   .descriptor type=31, size=4, at=N3, digits=9
D-N4:   .descriptor type=31, size=4, at=N4, digits=9'
prog MAX.zak MAX "$max_data" "$max_desc" "        Param D-MC, 0
        Param D-MM, 0
        Param D-MS, 0
        Param D-N3, 0
        Param D-N4, 0
        Param D-R, 0
        Call D-JN
$(show D-R)"
check "Math.max(3, 4) into the result item" 0 "4" "" -- "$cobexec" MAX
prog MAXNR.zak MAXNR "$max_data" "$max_desc" "        Param D-MC, 0
        Param D-MM, 0
        Param D-MS, 0
        Param D-N3, 0
        Param D-N4, 0
        Call D-JN"
check "without the result item: -11" 245 "" "" -- "$cobexec" MAXNR

# A bogus VM library: -6 and the message, always.
check "a bogus JAVA_LIBRARY_NAME: -6" 250 "0" "Java dynamic init failed." -- \
  env JAVA_LIBRARY_NAME=/nonexistent/libjvm.so "$cobexec" MAX

# Calls by class name: ()I needs only the result item; an instance-only
# method is called on a new object; a String parameter carries all the
# item's bytes. Each program shows R, S5 and OB after the call.
call_prog() { # FILE NAME METHOD SIGNATURE PARAMS... (descriptor labels)
  f=$1 n=$2 m=$3 s=$4
  shift 4
  params=""
  for p in "$@"; do params="$params        Param $p, 0
"; done
  prog "$f" "$n" "MN:     .value \"$m\"
SG:     .value \"$s\"
N21:    .value x\"15000000\"
N10:    .value x\"0a000000\"
N3:     .value x\"03000000\"
OB:     .value x\"00000000\"" "D-MN:   .descriptor type=10, size=${#m}, at=MN
D-SG:   .descriptor type=10, size=${#s}, at=SG
D-N21:  .descriptor type=31, size=4, at=N21, digits=9
D-N10:  .descriptor type=31, size=4, at=N10, digits=9
D-N3:   .descriptor type=31, size=4, at=N3, digits=9
D-OB:   .descriptor type=31, size=4, at=OB, digits=9" "        Param D-JT, 0
        Param D-MN, 0
        Param D-SG, 0
${params}        Call D-JN
$(show D-R)
$(show D-S5)
$(show D-OB)"
}
while IFS='|' read -r what method sig params out; do
  # shellcheck disable=SC2086
  call_prog CASE.zak CASE "$method" "$sig" $params
  want=$(printf "$out")
  check "$what" 0 "$want" "" -- "$cobexec" CASE
done <<'CASES'
()I needs only the result item|answer|()I|D-R|42\n?????\n0
an instance-only method through a new object|twice|(I)I|D-N21 D-R|42\n?????\n0
an X parameter passes all the item's bytes|length|(X)I|D-S5 D-R|5\n?????\n0
a String result cut to its item|text|(I)X|D-N10 D-S5|0\nabcde\n0
a String result padded to its item|text|(I)X|D-N3 D-S5|0\nabc\n0
CASES

# The object parameter holding 0: a new handle number in it, null passed.
call_prog NULLP.zak NULLP isNull '(Ljava/lang/Object;)Z' D-OB D-R
if run "$cobexec" NULLP && [ "$(out_line 1)" = 1 ] && [ "$(out_line 3)" != 0 ]; then
  echo "ok   an empty object parameter gets a handle and passes null"
else fail "an empty object parameter gets a handle and passes null (rc $rc)"; fi

# A bad signature: -2 (exit status 254), the short form l among them.
for sig in '(Q)I' '(l)V' '([[I)V' '(Ljava/lang/Object)V'; do
  call_prog BADSIG.zak BADSIG twice "$sig" D-N21 D-R
  check "the signature $sig cannot be read: -2" 254 "*" "" -- "$cobexec" BADSIG
done

# The accented e: two bytes in UTF-8, one in ISO-8859-1; padded.
call_prog UTF.zak UTF accented '()X' D-S5
check "a String result in UTF-8" 0 "$(printf '0\n\303\251\n0')" "" -- env A_JAVA_CHARSET=UTF-8 "$cobexec" UTF
check "a String result in ISO-8859-1" 0 "$(printf '0\n\351\n0')" "" -- "$cobexec" UTF

# Unknown codes: -8 (exit status 248).
for code in 00 05 1e; do
  prog CODE.zak CODE "K:      .value x\"${code}000000\"" "D-K:    .descriptor type=31, size=4, at=K, digits=9" \
    "        Param D-K, 0
        Call D-JN"
  check "code 0x$code: -8" 248 "" "" -- "$cobexec" CODE
done

# Construction and release: code 1 gives a handle in RETURN-CODE; code 2
# frees it and zeroes the item; the freed number is no handle any more (-1).
prog OBJ.zak OBJ 'K1:     .value x"01000000"
K2:     .value x"02000000"
H:      .value x"0000"
H2:     .value x"0000"' 'D-K1:   .descriptor type=31, size=4, at=K1, digits=9
D-K2:   .descriptor type=31, size=4, at=K2, digits=9
D-H:    .descriptor type=21, size=2, at=H, digits=4
D-H2:   .descriptor type=21, size=2, at=H2, digits=4' "        Param D-K1, 0
        Param D-JT, 0
        Call D-JN
        Mov2NX RC, H
        Mov2NX RC, H2
$(show D-H)
        Param D-K2, 0
        Param D-H, 0
        Call D-JN
$(show D-H)
        Param D-K2, 0
        Param D-H2, 0
        Call D-JN"
run "$cobexec" OBJ
if [ "$rc" = 255 ] && [ "$(out_line 1)" -gt 0 ] 2>/dev/null && [ "$(out_line 2)" = 0 ]; then
  echo "ok   code 1 makes a handle, code 2 frees and zeroes it"
else fail "code 1 makes a handle, code 2 frees and zeroes it (rc $rc)"; fi

# A method that throws: -13 and the stack trace; code 27 then holds null
# (logged by code 17 as "null object", -1). H is an unsigned 2-byte item, so
# -13 shows as 65523.
prog BOOM.zak BOOM 'MN:     .value "boom"
SG:     .value "()V"
K27:    .value x"1b000000"
K17:    .value x"11000000"
H:      .value x"0000"' 'D-MN:   .descriptor type=10, size=4, at=MN
D-SG:   .descriptor type=10, size=3, at=SG
D-K27:  .descriptor type=31, size=4, at=K27, digits=9
D-K17:  .descriptor type=31, size=4, at=K17, digits=9
D-H:    .descriptor type=21, size=2, at=H, digits=4' "        Param D-JT, 0
        Param D-MN, 0
        Param D-SG, 0
        Call D-JN
        Mov2NX RC, H
$(show D-H)
        Param D-K27, 0
        Call D-JN
        Mov2NX RC, H
        Param D-K17, 0
        Param D-H, 0
        Call D-JN"
check "a Java exception: -13 and its report" 255 "65523" "The following Java exception occurred:" -- \
  env A_TRACE=1 "$cobexec" BOOM
grep -q "IllegalStateException: boom from JTest" "$work/err" || fail "the report holds the exception"
grep -q "at JTest.boom" "$work/err" || fail "the report holds the stack frames"
grep -q "^null object" "$work/err" || fail "code 27 gives a handle holding null"

# Signals: the VM's implicit null check works after CALL "SYSTEM" (the
# runtime never puts its own fault handlers back over the VM's).
prog SIG.zak SIG 'MN:     .value "caughtNull"
SG:     .value "()I"
SYN:    .value "SYSTEM"
CMD:    .value "true"' 'D-MN:   .descriptor type=10, size=10, at=MN
D-SG:   .descriptor type=10, size=3, at=SG
D-SYN:  .descriptor type=10, size=6, at=SYN
D-CMD:  .descriptor type=10, size=4, at=CMD' "        Param D-JT, 0
        Param D-MN, 0
        Param D-SG, 0
        Param D-R, 0
        Call D-JN
$(show D-R)
        Param D-CMD, 0
        Call D-SYN
        Param D-JT, 0
        Param D-MN, 0
        Param D-SG, 0
        Param D-R, 0
        Call D-JN
$(show D-R)"
check "the VM's own null checks before and after CALL SYSTEM" 0 "$(printf '7\n7')" "" -- "$cobexec" SIG

# Start-up and stop messages at A_TRACE 1, the options in their order.
# in_order FILE LINE...: each text found on a line after the one before.
in_order() {
  f=$1
  shift
  awk -v want="$(printf '%s\n' "$@")" 'BEGIN { n = split(want, w, "\n"); i = 1 }
    i <= n && index($0, w[i]) { i++ } END { exit !(i > n) }' "$f"
}
run env A_TRACE=1 JAVA_OPTIONS="-Xmx64m -Dfoo=bar" LD_LIBRARY_PATH=/lib/x "$cobexec" MAX
if [ "$rc" = 0 ] && in_order "$work/err" "Java handle type registered." "JAVA_LIBRARY_NAME: [$JAVA_LIBRARY_NAME]" \
  "Java proc addresses loaded." "Java runtime argument: [-Xmx64m]" "Java runtime argument: [-Dfoo=bar]" \
  "Java runtime argument: [-Djava.class.path=$classes]" "Java runtime argument: [-Djava.library.path=/lib/x]" \
  "JVM Version: 0x" "JVM System Properties" "PROPERTY: [foo] VALUE: [bar]" "logFormat class did not load." \
  "JVM init complete." "jvm shutting down." "jvm destroyed."; then
  echo "ok   the start-up and stop messages, the options in order"
else fail "the start-up and stop messages, the options in order (rc $rc)"; fi

# opts SETTINGS...: the Java runtime arguments of a start with those
# settings, joined by "|".
opts() {
  run env "$@" A_TRACE=1 "$cobexec" MAX
  sed -n 's/^Java runtime argument: \[\(.*\)\]$/\1/p' "$work/err" | tr '\n' '|'
}
while IFS='#' read -r what want settings; do
  got=$(eval "opts $settings")
  if [ "$got" = "$want" ]; then echo "ok   $what"; else fail "$what: got '$got'"; fi
done <<CASES
java.class.path in JAVA_OPTIONS leaves CLASSPATH out#-Djava.class.path=$classes|-Djava.library.path=/l|#JAVA_OPTIONS=-Djava.class.path=$classes LD_LIBRARY_PATH=/l CLASSPATH=/elsewhere
java.library.path in JAVA_OPTIONS leaves the path out#-Djava.library.path=/l|-Djava.class.path=$classes|#JAVA_OPTIONS=-Djava.library.path=/l LD_LIBRARY_PATH=/m
LIBPATH when LD_LIBRARY_PATH is unset#-Djava.class.path=$classes|-Djava.library.path=/lp|#-u LD_LIBRARY_PATH LIBPATH=/lp
no path variable: no library-path option#-Djava.class.path=$classes|#-u LD_LIBRARY_PATH -u PATH
CASES
run env A_TRACE=1 JAVA_OPTIONS=Xmx64m "$cobexec" MAX
if grep -q "The JAVA_OPTIONS value \[Xmx64m\] is not valid. The JAVA_OPTIONS will be ignored." "$work/err" &&
  ! grep -q "argument: \[Xmx64m\]" "$work/err"; then
  echo "ok   JAVA_OPTIONS without a hyphen is ignored"
else fail "JAVA_OPTIONS without a hyphen is ignored"; fi
# An empty CLASSPATH is still passed; the class is then not found (-3).
run env A_TRACE=1 CLASSPATH= "$cobexec" CASE
if grep -qx "Java runtime argument: \[-Djava.class.path=\]" "$work/err" &&
  grep -q "The class: JTest was not found. Please check the CLASSPATH." "$work/err" && [ "$rc" = 253 ]; then
  echo "ok   an empty CLASSPATH is passed"
else fail "an empty CLASSPATH is passed (rc $rc)"; fi

# The JNI trace: mask 16 writes only the class lines; "+" appends.
echo "before" >t.log
run env A_JAVA_TRACE_VALUE=16 A_JAVA_TRACE_FILENAME=+t.log "$cobexec" MAX
if [ "$(head -1 t.log)" = before ] && grep -q '^line [0-9]\{5\}: .* = FindClass("java/lang/Math")$' t.log &&
  [ -z "$(sed 1d t.log | grep -v -E '^line [0-9]{5}: .* = (FindClass|GetObjectClass|NewObjectA?)\(')" ]; then
  echo "ok   trace mask 16 appended to +t.log"
else fail "trace mask 16 appended to +t.log: $(head -5 t.log)"; fi

e2e_finish
