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

# jprog FILE NAME: a program from the lines of standard input, each one
# statement of a small language over C$JAVA:
#   call ARG...    C$JAVA with the arguments
#   system TEXT    CALL "SYSTEM" with the command
#   keep NAME      RETURN-CODE (a 2-byte binary) into NAME's first 2 bytes
#   show NAME      NAME on the standard output (RC: RETURN-CODE)
#   item NAME TYPE SIZE VALUE   an item of its own (VALUE as .value takes it)
# An argument is a number (a 4-byte native binary), a "text" (an
# alphanumeric item of its length) or a NAME: R and the names that start
# with H are 4-byte native binaries, zero at first; others are declared
# with item.
jprog() {
  awk -v prog="$2" '
    function tokens(line, out,    n, c, t) {
      n = 0
      while (length(line)) {
        sub(/^[ \t]+/, "", line)
        if (line == "") break
        if (substr(line, 1, 1) == "\"") {
          t = substr(line, 2); c = index(t, "\"")
          out[++n] = "\"" substr(t, 1, c - 1) "\""; line = substr(t, c + 1)
        } else {
          c = match(line, /[ \t]/)
          if (c) { out[++n] = substr(line, 1, c - 1); line = substr(line, c) }
          else { out[++n] = line; line = "" }
        }
      }
      return n
    }
    function hex4(v,    s, i) { s = ""; for (i = 0; i < 4; i++) { s = s sprintf("%02x", v % 256); v = int(v / 256) }; return s }
    function declare(name, type, size, value, digits) {
      if (name in known) return
      known[name] = 1
      data = data sprintf("%s: .value %s\n", name, value)
      desc = desc sprintf("D-%s: .descriptor type=%d, size=%d, at=%s%s\n", name, type, size, name, digits)
    }
    function arg(t,    name) {
      if (substr(t, 1, 1) == "\"") {
        name = "TXT_" (++texts)
        declare(name, 10, length(t) - 2, t, "")
        return "D-" name
      }
      if (t ~ /^[0-9]+$/) {
        name = "N" t
        declare(name, 31, 4, "x\"" hex4(t + 0) "\"", ", digits=9")
        return "D-" name
      }
      if (!(t in known)) {
        if (t == "R") declare(t, 31, 4, "x\"00000000\"", ", digits=9")
        else if (t ~ /^H/) {
          # Labels on its first two bytes, for keep.
          declare(t, 31, 4, "x\"00\"\n" t "_1: .value x\"00\"\n" t "_2: .value x\"0000\"", ", digits=9")
        }
        else { print "jprog: unknown item " t > "/dev/stderr"; exit 1 }
      }
      return "D-" t
    }
    BEGIN {
      known["RC"] = 1; data = "RC: .value x\"00\"\nRC_1: .value x\"00\"\nJN: .value \"C$JAVA\"\nSYN: .value \"SYSTEM\"\n"
      desc = "D-RC: .descriptor type=21, size=2, at=RC, digits=4\nD-JN: .descriptor type=10, size=6, at=JN\nD-SYN: .descriptor type=10, size=6, at=SYN\n"
    }
    {
      n = tokens($0, t)
      if (n == 0) next
      if (t[1] == "item") {
        v = t[5]; for (i = 6; i <= n; i++) v = v " " t[i]
        declare(t[2], t[3], t[4], v, t[3] == 31 ? ", digits=9" : t[3] == 21 ? ", digits=4" : "")
      } else if (t[1] == "call" || t[1] == "system") {
        for (i = 2; i <= n; i++) code = code "        Param " arg(t[i]) ", 0\n"
        code = code "        Call " (t[1] == "call" ? "D-JN" : "D-SYN") "\n"
      } else if (t[1] == "keep") {
        # RETURN-CODE is big-endian, the handle items native (little-endian).
        h = substr(arg(t[2]), 3)
        code = code "        Mov1NX RC_1, " h "\n        Mov1NX RC, " h "_1\n"
      } else if (t[1] == "show") {
        d = arg(t[2]); code = code sprintf("        Ext 120, 0xC0, %s >> 8, %s & 255\n", d, d)
      } else { print "jprog: unknown statement " t[1] > "/dev/stderr"; exit 1 }
    }
    END {
      printf "        .program %s\n        .data\n%s        .desc\n        .word 0\n%s        .code\n%s        Stop 0\n", prog, data, desc, code
    }' >"$work/jprog.in" && "$objasm" "$work/jprog.in" -o "$1" ||
    { echo "FAIL assembling $1"; failures=$((failures + 1)); }
}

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
  "JVM init complete." "Logging shutting down." "jvm shutting down." "jvm destroyed."; then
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

# Instance calls through a handle: code 8 in its four- and five-argument
# forms, code 9; code 17 logs a text and an object; code 20 loads a class
# (an unknown one: -13, exit status 243).
jprog INST.zak INST <<'P'
call "JTest" "make" "()LJTest;" HO
call 8 HO "twice" "(I)I" 21 R
show R
call 8 HO "JTest" "twice" "(I)I" 10 R
show R
call 9 HO "twice" "(I)I" 3 R
show R
call 17 "a logged text"
call 17 HO
call 20 "JTest"
show RC
call 20 "NoSuchClass"
P
run env A_TRACE=1 "$cobexec" INST
if [ "$rc" = 243 ] && [ "$(cat "$work/out")" = "$(printf '42\n20\n6\na JTest object\n0')" ] &&
  grep -qx "a logged text" "$work/err" && grep -qx "a JTest object" "$work/err" &&
  grep -q "ClassNotFoundException: NoSuchClass" "$work/err"; then
  echo "ok   codes 8 and 9 through a handle, 17 logs, 20 loads"
else fail "codes 8 and 9 through a handle, 17 logs, 20 loads (rc $rc)"; fi

# Code 28 sets a system property that Java then reads; the dump follows.
jprog PROP.zak PROP <<'P'
item S8 10 8 "????????"
call 28 "cobol.key" "value1"
show RC
call "JTest" "prop" "(X)X" "cobol.key" S8
show S8
P
run env A_TRACE=1 "$cobexec" PROP
if [ "$rc" = 0 ] && [ "$(cat "$work/out")" = "$(printf '0\nvalue1')" ] &&
  grep -q "PROPERTY: \[cobol.key\] VALUE: \[value1\]" "$work/err"; then
  echo "ok   code 28 sets a system property"
else fail "code 28 sets a system property (rc $rc)"; fi

# The collection request: with A_JAVA_GC_COUNT 2, calls 3 and 6 of six ask
# for it (the first call, which starts the VM, counts too).
printf 'call "JTest" "answer" "()I" R\n%.0s' 1 2 3 4 5 6 | jprog GC.zak GC
run env A_JAVA_GC_COUNT=2 A_JAVA_TRACE_VALUE=512 A_JAVA_TRACE_FILENAME=+gc.log "$cobexec" GC
if [ "$rc" = 0 ] && [ "$(grep -c '"gc", "()V")$' gc.log)" = 2 ]; then
  echo "ok   a collection request every A_JAVA_GC_COUNT + 1 calls"
else fail "a collection request every A_JAVA_GC_COUNT + 1 calls: $(grep -c '"gc"' gc.log) requests"; fi

# The trace's fixed forms: primitive results before " = ", String lengths.
run env A_JAVA_TRACE_VALUE=2 A_JAVA_TRACE_FILENAME=+calls.log "$cobexec" MAX
if grep -q '^line [0-9]\{5\}: 4 = CallStaticIntMethodA(0x' calls.log; then
  echo "ok   a primitive call's trace line holds its result"
else fail "a primitive call's trace line holds its result: $(head -3 calls.log)"; fi

# JDBC through the in-memory database: a connection, a query, then next()
# and getInt(1) on the result set.
h2=/usr/share/java/h2.jar
if [ -f "$h2" ]; then
  jprog JDBC.zak JDBC <<'P'
call 21 "org.h2.Driver" "jdbc:h2:mem:t"
keep HC
call 22 "SELECT 42" HC
keep HQ
call 8 HQ "next" "()Z" R
show R
call 8 HQ "getInt" "(I)I" 1 R
show R
call 22 "SELECT nothing FROM nowhere" HC
show RC
call 21 "org.no.Driver" "jdbc:h2:mem:t"
P
  run env CLASSPATH="$classes:$h2" "$cobexec" JDBC
  if [ "$rc" = 243 ] && [ "$(cat "$work/out")" = "$(printf '1\n42\n65523')" ] &&
    grep -q "ClassNotFoundException: org.no.Driver" "$work/err"; then
    echo "ok   JDBC: codes 21 and 22 give a connection and a result set"
  else fail "JDBC: codes 21 and 22 give a connection and a result set (rc $rc)"; fi
else fail "JDBC: no $h2 (scripts/install-deps installs libh2-java)"; fi

# RMI in a network namespace of its own, so port 1099 is ours: a registry
# started in the VM, code 24 binds an object, code 23 with port 0 finds it,
# and the remote method answers through the handle.
jprog RMI.zak RMI <<'P'
item S10 10 10 "??????????"
call "JTest" "startRegistry" "(I)I" 1099 R
call 1 "JTest$EchoImpl"
keep HE
call 24 HE "echo1" 1099
show RC
call 23 "127.0.0.1" "echo1" 0
keep HP
call 8 HP "echo" "(X)X" "hi" S10
show S10
call 23 "127.0.0.1" "nothing" 0
show RC
call "JTest" "stopRmi" "()I" R
P
if unshare -n true 2>/dev/null && command -v ip >/dev/null; then
  # RMI stubs carry the address of their host: the loopback one here.
  run timeout 120 unshare -n sh -c 'ip link set lo up &&
    exec env JAVA_OPTIONS=-Djava.rmi.server.hostname=127.0.0.1 "$0" RMI' "$cobexec"
  if [ "$rc" = 0 ] && [ "$(cat "$work/out")" = "$(printf '0\necho hi\n65523')" ] &&
    grep -q "NotBoundException: nothing" "$work/err"; then
    echo "ok   RMI: code 24 binds, code 23 with port 0 finds, the method answers"
  else fail "RMI: code 24 binds, code 23 with port 0 finds, the method answers (rc $rc)"; fi
else echo "skip RMI: no network namespace can be made here"; fi

# Arrays: code 11 makes an int[3]; 13 outside 1 to 3 gives -12 (65524);
# 19 copies a table in, 14 takes one element out, 16 copies three native
# ints into a 12-byte table; 15 zeroes; an int[5] copied into an 8-byte
# table stops at its end (the item after it keeps its "????").
jprog ARR.zak ARR <<'P'
item T12 10 12 x"010000000200000003000000"
item T20 10 20 x"0100000002000000030000000400000005000000"
item O12 10 12 "????????????"
item O8 10 8 "????????"
item G4 10 4 "????"
item E4 31 4 x"00000000"
item S30 10 30 "??????????????????????????????"
call 11 105 3
keep HA
call 13 HA 0 E4
show RC
call 13 HA 4 E4
show RC
call 19 T12 3 4 HA
show RC
call 14 HA 2 E4
show E4
call 16 HA 3 4 O12
call "JTest" "hex" "(X)X" O12 S30
show S30
call 15 HA
call "JTest" "sum" "([I)I" HA R
show R
call 11 105 5
keep HB
call 19 T20 5 4 HB
call 16 HB 5 4 O8
show RC
call "JTest" "hex" "(X)X" O8 S30
show S30
show G4
P
check "array codes 11, 13, 14, 15, 16 and 19" 0 "$(printf '65524\n65524\n0\n2\n010000000200000003000000\n0\n0\n0100000002000000\n????')" "" -- \
  env A_JAVA_TRACE_VALUE=192 A_JAVA_TRACE_FILENAME=+arrays.log "$cobexec" ARR
# Mask 64 and 128: the array functions, the elements ones saying whether the
# VM copied.
if grep -q '^line [0-9]\{5\}: 0x[0-9a-f]* = GetIntArrayElements(0x[0-9a-f]*, 0x[0-9a-f]*) (\(not a \)\{0,1\}copy)$' arrays.log &&
  grep -q '^line [0-9]\{5\}: ReleaseIntArrayElements(0x[0-9a-f]*, 0x[0-9a-f]*, 0)$' arrays.log &&
  grep -q '^line [0-9]\{5\}: SetIntArrayRegion(0x[0-9a-f]*, 0, 3, 0x[0-9a-f]*)$' arrays.log &&
  grep -q '^line [0-9]\{5\}: 0x[0-9a-f]* = NewIntArray(3)$' arrays.log; then
  echo "ok   the array functions' trace lines"
else fail "the array functions' trace lines: $(head -5 arrays.log)"; fi

# Arrays of Strings and objects, char arrays, main, and array parameters
# made from tables and copied back.
jprog ARR2.zak ARR2 <<'P'
item T3 10 12 x"010000000200000003000000"
item T10 10 10 "0123456789"
item S30 10 30 "??????????????????????????????"
call 11 309 3
keep HS
call "JTest" "strings" "([Ljava/lang/String;)X" HS S30
show S30
call 18 "JTest" 2
keep HJ
call "JTest" "count" "([LJTest;)I" HJ R
show R
call 11 99 3
keep HC
call 19 "abc" 3 0 HC
call "JTest" "chars" "([C)X" HC S30
show S30
call "JTest" "bump" "([I)V" T3
call "JTest" "hex" "(X)X" T3 S30
show S30
call "JTest" "blen" "([B)I" T10 R
show R
call 29 "JTest"
call "JTest" "lastMain" "()X" S30
show S30
call 29 "JTest" "a1" "b2"
call "JTest" "lastMain" "()X" S30
show S30
item TB 10 8 x"0000000000000000"
call "JTest" "count" "([LJTest;)I" TB R
show R
call "JTest" "make" "()LJTest;" HO
call "JTest" "count" "([LJTest;)I" HO R
show RC
P
# The last two: a table of two empty entries makes a JTest[2] of nulls; a
# handle holding a JTest where a JTest[] is due is refused (-1, so the
# run ends with 255).
check "String and object arrays, char arrays, main, array parameters" 255 \
  "$(printf '[, , ]\n2\nabc\n0b0000000c0000000d000000\n10\n0:\n2:a1,b2\n0\n65535')" "" -- "$cobexec" ARR2

e2e_finish
