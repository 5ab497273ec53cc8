#!/bin/sh
# End-to-end checks of objkit's command line: the choice of the command,
# the usage text, the banner at its three levels, "-sum", and the binding
# of the remote-access client by name (a stand-in first on the library
# path logs each call).
# usage: objkit_cli_e2e.sh OBJKIT COBEXEC CLIENT_DIR PARTIAL_CLIENT_DIR MSGFILE
objkit=$1
cobexec=$2
client=$3
partial=$4
msgfile=$5
objasm=/nonexistent
. "$(dirname "$0")/e2e_lib.sh"
unset LD_LIBRARY_PATH SHARED_LIBRARY_PREFIX A_MESSAGE || true

usage_text="objkit -info [-x] object_file ...
        -lib [-o library] [-c comment] [-rv] object_file ...
        -native [--{cpu}] [-o out_file] [-v] [-Zcn] object_file ...
         {cpu} = 'ia-32', 'intel', 'sparc', 'sparc_v9', 'pa_risc', 'pa'
                 'pa_risc_2.0', 'pa2', 'powerpc', 'ppc', 'powerpc_64'
                 'ppc64', 'power'"
# check_usage NAME ARGS...: the usage text alone on the error output, 255.
check_usage() {
  name=$1
  shift
  run "$objkit" "$@"
  if [ "$rc" -ne 255 ]; then fail "$name: rc $rc (want 255)"
  elif [ -s "$work/out" ]; then fail "$name: standard output"
  elif [ "$(cat "$work/err")" != "$usage_text" ]; then fail "$name: usage text"
  else echo "ok   $name"; fi
}
check_usage "no argument"
check_usage "an unknown word" -foo
# "-native" is a command now: without a target word it warns and leaves
# the file alone (native_translate_e2e checks the translations).
run "$objkit" -native x.zak
if [ "$rc" -eq 0 ] && grep -q "native code not supported on current host" "$work/err"; then
  echo "ok   -native without a target word"
else fail "-native without a target word: rc $rc"; fi
check_usage "-native with more letters" -nativex
check_usage "a word longer than 9 characters" -vvvvvvvvvv
check_usage "a command word's prefix" -in x
check_usage "-info without a file" -info
check_usage "-info with an option group only" -info -x
check_usage "-info with another letter" -info -xy x.zak
check_usage "-lib without a file" -lib -v
check_usage "-lib with -o and no name" -lib -o
check_usage "-lib with another letter" -lib -q a.zak

first="ZAKCOBOL-NX COBOL object utility version 1.0.0
Build:33001
Licensed software of Norvane; all rights reserved."
config="Configuration: UNIX"
"$cobexec" -vvv >/dev/null 2>"$work/rt.err"
ports=$(sed -n '/^UNIX port configuration:/,$p' "$work/rt.err" | sed '1d;/^$/d')
[ -n "$ports" ] || fail "no port lines in cobexec's banner"
# The command word without regard to case.
for word in -v -V; do
  check "banner level 0 ($word)" 0 "$first" "" -- "$objkit" $word
done
for word in -vv -VV -vV; do
  check "banner level 1 ($word)" 0 "$first$nl$config" "" -- "$objkit" $word
done
check "banner level 2: the runtime's port lines" 0 "$first$nl$config${nl}UNIX port configuration:$nl$ports" "" -- \
  "$objkit" -VVV

# Checksums: the sum of each byte times its position, and the byte count.
: >empty
printf abc >abc
# Bytes of 255 at 70,000 positions: 255 * 70000 * 70001 / 2 wraps at 32 bits.
awk 'BEGIN { for (i = 0; i < 70000; i++) printf "%c", 255 }' >big
check "-sum of an empty file and of abc" 0 "0x00000000          0 empty
0x0000024e          3 abc" "" -- "$objkit" -sum empty abc
check "-SUM wraps at 32 bits" 0 "0x7688a6c8      70000 big" "" -- "$objkit" -SUM big
check "-sum goes on after a missing file" 0 "0x0000024e          3 abc" "missing: No such file or directory" -- \
  "$objkit" -sum missing abc
check "-sum without files prints nothing" 0 "" "" -- "$objkit" -sum

# The stand-in client first on the library path: registration with the
# record before any file is opened, the configuration slot, the password
# prompt handed over, and after the banner or the usage text the
# deregistration.
log=$work/client.log
start="register FileOps
configuration-loaded
password AGetPwdViaPrompt"
logged() { # NAME EXPECTED
  if [ "$(cat "$log" 2>/dev/null)" = "$2" ]; then echo "ok   $1"; else fail "$1: log $(cat "$log" 2>/dev/null)"; fi
  rm -f "$log"
}
run env LD_LIBRARY_PATH="$client" OBJKIT_CLIENT_LOG="$log" "$objkit" -v
logged "the client around the banner" "$start${nl}deregister FileOps"
run env LD_LIBRARY_PATH="$client" OBJKIT_CLIENT_LOG="$log" "$objkit" -bad
logged "the client around the usage text" "$start${nl}deregister FileOps"
run env LD_LIBRARY_PATH="$client" OBJKIT_CLIENT_LOG="$log" "$objkit" -sum abc remote:abc
logged "-sum: every name asked about, no deregistration" "$start${nl}local abc${nl}remote remote:abc"
if [ "$(cat "$work/out")" = "0x0000024e          3 abc
0x0000024e          3 remote:abc" ]; then echo "ok   ... the remote name read through the client"
else fail "remote -sum: $(cat "$work/out")"; fi
# Found through SHARED_LIBRARY_PREFIX as well.
run env SHARED_LIBRARY_PREFIX="$client" OBJKIT_CLIENT_LOG="$log" "$objkit" -v
logged "the client found through SHARED_LIBRARY_PREFIX" "$start${nl}deregister FileOps"
# A client without one of the entry points is not used, and nothing is said.
for args in "-v" "-sum abc" "-info abc"; do
  run env LD_LIBRARY_PATH="$partial" OBJKIT_CLIENT_LOG="$log" "$objkit" $args
  if [ "$rc" -eq 0 ] && [ ! -s "$work/err" ] && [ ! -e "$log" ]; then echo "ok   a partial client is not used: $args"
  else fail "partial client: $args: rc $rc"; fi
done

# A message file's texts are never printf formats: %s, %n, %x and more %d
# than the message has arguments print as they stand; %1 is filled.
# Cases: number|command words|status|output (o: standard, e: error)|shown
longname=$(awk 'BEGIN { for (i = 0; i < 255; i++) printf "n" }')
printf 'x\n' >"$longname"
while IFS='|' read -r number words status where shown; do
  printf '%s %%s%%n%%x [%%1] %%d %%d %%d %%2\\n\n' "$number" >hostile.list
  "$msgfile" hostile.list hostile.msg
  # shellcheck disable=SC2086
  run env A_MESSAGE="$work/hostile.msg" "$objkit" $words
  if [ "$where" = o ]; then stream="$work/out"; else stream="$work/err"; fi
  if [ "$rc" -ne "$status" ]; then fail "hostile message $number: rc $rc (want $status)"
  elif ! grep -qxF -- "$shown" "$stream"; then fail "hostile message $number: not shown as text"
  else echo "ok   hostile message $number shown as text"; fi
done <<CASES
652|-v|0|o|%s%n%x [1.0.0] %d %d %d %2
854|-vv|0|o|%s%n%x [UNIX] %d %d %d %2
344|-lib -o lib.zak $longname|1|e|%s%n%x [$longname] %d %d %d %2
CASES

e2e_finish
