#!/bin/sh
# End-to-end checks of Java programs hosting the runtime: Debian's java
# loads libcobexec, whose JNI_OnLoad registers the natives on the host class
# it finds, and the host calls assembled COBOL programs with Java values.
# One VM per process, so every case is its own java run.
# usage: javahost_e2e.sh LIBDIR OBJASM JDK CLASSES
libdir=$1
objasm=$2
jdk=$3
classes=$4
. "$(dirname "$0")/e2e_lib.sh"
unset JAVA_OPTIONS A_JAVA_CHARSET A_JAVA_TRACE_VALUE A_JAVA_TRACE_FILENAME A_TRACE CLASSPATH \
  JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS || true
# A sanitizer build's library needs the sanitizer runtimes loaded before the
# VM's own code; the VM handles SIGSEGV itself (its implicit null checks), so
# its faults must reach it, and its memory is its own.
preload=""
for san in libasan.so libubsan.so; do
  if ldd "$libdir/libcobexec.so" | grep -q "$san"; then preload="$preload $(cc -print-file-name=$san)"; fi
done
export ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0
host() { # CLASSPATH MAIN ARGS...: the host program under the build's library
  cp=$1
  shift
  run env LD_PRELOAD="$preload" timeout 120 "$jdk/bin/java" -Djava.library.path="$libdir" -cp "$cp" "$@"
}

# The called programs: SIX stores 6 into its first 4-byte item, CHG "Z" into
# its first item's first byte, SEVEN 7 into the first element of its int
# table; NOP changes nothing.
linkmove() { # NAME SIZE VALUE
  asm "$1.zak" <<EOF
        .program $1
        .using 0
        .data
RC:     .value x"0000"
VAL:    .value $3
        .code
        Mov${2}I 2, 1
        .indirect linkage(0), 0
        .indirect 0, VAL
        Ext 4
EOF
}
linkmove SIX 4 'x"06000000"'
linkmove CHG 1 '"Z"'
linkmove SEVEN 4 'x"07000000"'
asm NOP.zak <<'EOF'
        .program NOP
        .using 0
        .data
RC:     .value x"0000"
        .code
        Ext 4
EOF

cvm="$classes/host:$classes/cvm"
host "$cvm" JHost calls
want='initv 1
rc 0 | Integer 6
rc 0 | String [ZBC]
rc 0 | String [ABC]
rc 0 | String [ABC      ]
rc 0 | int[] [7, 2, 3]
rc 0 | String [never]
logParams 27
logParams null -1
logging true
rc 0 | String [ZBC]
npe caught'
if [ "$rc" = 0 ] && [ "$(grep -v '^linkage' "$work/out")" = "$want" ]; then
  echo "ok   values to COBOL programs and back, the no-op name, logParams, cancel and unload, the VM's null check"
else fail "values to COBOL programs and back, the no-op name, logParams, cancel and unload, the VM's null check (rc $rc)"; fi
grep -qx "linkage section string length: 10" "$work/err" && grep -qx "linkage signature: X10" "$work/err" ||
  fail "the linkage signature's lines"

# zak_cobol before zak_initv starts the runtime (the String elements are its
# command line); the host goes on with Java after zak_shutdown.
host "$cvm" JHost noinit
if [ "$rc" = 0 ] && [ "$(grep -v '^linkage' "$work/out")" = "$(printf 'rc 0 | Integer 6 | String [jhost]\nnpe caught')" ]; then
  echo "ok   zak_cobol before zak_initv starts the runtime"
else fail "zak_cobol before zak_initv starts the runtime (rc $rc)"; fi
host "$cvm" JHost shutdown
if [ "$rc" = 0 ] && [ "$(grep -v '^linkage' "$work/out")" = "$(printf 'rc 0 | Integer 6\nnpe caught\nafter shutdown')" ]; then
  echo "ok   the host runs on after zak_cobol and zak_shutdown"
else fail "the host runs on after zak_cobol and zak_shutdown (rc $rc)"; fi

# A status class without signal_number: the fields before it are set, the
# ones after it are not (cobol_return_code keeps its -5).
host "$classes/host:$classes/short:$classes/cvm" JHost status
if [ "$(cat "$work/out")" = "rc -1 exit_code -1 call_error 1 return -5 msg true" ]; then
  echo "ok   a status class without signal_number"
else fail "a status class without signal_number (rc $rc)"; fi

# The load's messages under A_TRACE: CVM found and the natives registered;
# with only the second class on the class path, that one.
A_TRACE=1 host "$cvm" JHost calls
if grep -qx "CVM load class found." "$work/err" && grep -qx "onload - functions registered ." "$work/err" &&
  grep -q "logFormat class found." "$work/err" && grep -qx "class name: java.lang.Double" "$work/err" &&
  grep -qx "cancel called: CHG" "$work/err" && grep -qx "unload called name: CHG  called programs: 0" "$work/err" &&
  grep -qx "cancel all called" "$work/err" && grep -qx "unload all called" "$work/err" &&
  grep -qx "LogNativeMessages succeeded." "$work/err" && grep -qx "program.name = SIX" "$work/err"; then
  echo "ok   JNI_OnLoad registers the natives on CVM; the natives' log lines"
else fail "JNI_OnLoad registers the natives on CVM; the natives' log lines (rc $rc)"; fi
A_TRACE=1 host "$classes/hostxui:$classes/xui" JHostXui
if [ "$rc" = 0 ] && [ "$(grep -v '^linkage' "$work/out")" = "rc 0 | Integer 6" ] &&
  grep -qx "XUI load class found." "$work/err" && grep -qx "onload - functions registered ." "$work/err"; then
  echo "ok   with only the cobexec class: XUI load class found."
else fail "with only the cobexec class: XUI load class found. (rc $rc)"; fi

e2e_finish
