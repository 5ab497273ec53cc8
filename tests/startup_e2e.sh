#!/bin/sh
# End-to-end checks of the runtime's start and stop through the built
# cobexec command and an embedding C program.
# usage: startup_e2e.sh COBEXEC EMBED_HARNESS
set -u
cobexec=$1
harness=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=xterm
: "${A_TERMCAP:=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap}"
export A_TERMCAP
unset A_CONFIG ZAKSW DEFAULT_PROGRAM A_MESSAGE || true
failures=0

# check NAME EXPECTED_RC EXPECTED_STDOUT_PART EXPECTED_STDERR_PART -- COMMAND...
check() {
  name=$1 rc_want=$2 out_want=$3 err_want=$4
  shift 5
  "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  ok=1
  [ "$rc" -eq "$rc_want" ] || ok=0
  if [ -n "$out_want" ] && ! grep -qF -- "$out_want" "$work/out"; then ok=0; fi
  if [ -n "$err_want" ] && ! grep -qF -- "$err_want" "$work/err"; then ok=0; fi
  if [ $ok -eq 1 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: rc $rc (want $rc_want)"
    echo "  stdout: $(cat "$work/out")"
    echo "  stderr: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}

# The banner and the version exit.
check "-v prints the banner" 0 "" "ZAKCOBOL-NX runtime version" -- "$cobexec" -v
check "-vv adds the configuration line" 0 "" "Configuration: UNIX" -- "$cobexec" -vv

# An unknown option: the usage line on the error output, exit 255.
check "-Q gives the usage line" 255 "" "usage: cobexec [options] [program] [parameters]" -- "$cobexec" -Q
if grep -q usage "$work/out"; then echo "FAIL usage line on standard output"; failures=$((failures + 1)); fi

# A missing main program: "name: text", exit 255.
check "missing program" 255 "" "nosuch.cob: Program missing or inaccessible" -- "$cobexec" nosuch.cob

# The configuration file: A_CONFIG, the environment over the file, "-c"
# over A_CONFIG. DEFAULT_PROGRAM names the program run without one given.
printf 'DEFAULT_PROGRAM fromfile\n' >"$work/a.cfg"
printf 'DEFAULT_PROGRAM fromc\n' >"$work/c.cfg"
check "A_CONFIG names the file" 255 "" "fromfile: Program missing or inaccessible" -- \
  env A_CONFIG="$work/a.cfg" "$cobexec"
check "the environment beats the file" 255 "" "fromenv: Program missing or inaccessible" -- \
  env A_CONFIG="$work/a.cfg" DEFAULT_PROGRAM=fromenv "$cobexec"
check "-c beats A_CONFIG" 255 "" "fromc: Program missing or inaccessible" -- \
  env A_CONFIG="$work/a.cfg" "$cobexec" -c "$work/c.cfg"
check "no file: the built-in default" 255 "" "cbl.out: Program missing or inaccessible" -- \
  env A_CONFIG="$work/none.cfg" "$cobexec"

# "-l" lists each setting of the file as its number: keywords of a variable
# that both the screen manager and the runtime know, and plain numbers where
# the keyword list has an entry for the empty text.
printf 'SCRN_SHADOW_STYLE BLACK\nSCRN_JUSTIFY 1\nSCRN_INPUT_DISPLAY 2\n' >"$work/l.cfg"
for want in "Set parameter 'SCRN_SHADOW_STYLE' to 2" "Set parameter 'SCRN_JUSTIFY' to 1" \
  "Set parameter 'SCRN_INPUT_DISPLAY' to 2"; do
  check "-l: $want" 255 "" "$want" -- "$cobexec" -l -c "$work/l.cfg" nosuch.cob
done

# The screen settings' lists give an empty value its own number and read
# any other word as a number: one that is none is warned about (listing
# every keyword, the empty one first) and reads 0.
check_setting() {  # CONFIG-LINE WANTED-STDERR-PART
  printf '%s\n' "$1" >"$work/k.cfg"
  check "-l: $1: $2" 255 "" "$2" -- "$cobexec" -l -c "$work/k.cfg" nosuch.cob
}
check_setting "SCRN_SHADOW_STYLE" "Set parameter 'SCRN_SHADOW_STYLE' to 2"
check_setting "SCRN_SHADOW_STYLE BLACK" "Set parameter 'SCRN_SHADOW_STYLE' to 2"
check_setting "SCRN_SHADOW_STYLE 3" "Set parameter 'SCRN_SHADOW_STYLE' to 3"
check_setting "SCRN_SHADOW_STYLE xyz" \
  "Warning: XYZ does not match any of the following keywords: '' 'NONE' 'DIM' 'LINES' 'TALL' 'BLACK'"
check_setting "SCRN_SHADOW_STYLE xyz" "Set parameter 'SCRN_SHADOW_STYLE' to 0"
check_setting "SCRN_JUSTIFY" "Set parameter 'SCRN_JUSTIFY' to 0"
check_setting "SCRN_JUSTIFY left" "Set parameter 'SCRN_JUSTIFY' to 1"
check_setting "SCRN_JUSTIFY xyz" \
  "Warning: XYZ does not match any of the following keywords: '' 'AUTO' 'LEFT' 'RIGHT'"
printf 'SCRN_JUSTIFY 2\n' >"$work/k.cfg"
"$cobexec" -l -c "$work/k.cfg" nosuch.cob >/dev/null 2>"$work/err" </dev/null
if grep -q "does not match" "$work/err"; then
  echo "FAIL -l: SCRN_JUSTIFY 2 warns"; failures=$((failures + 1))
fi

# Without TERM the terminal cannot start.
check "no TERM" 255 "" "TERM not set in environment" -- env -u TERM "$cobexec" prog

# The embedding program.
check "failure(288)" 255 "" "*** Internal error #288 ***" -- "$harness" failure 288
if grep -q "failure returned" "$work/out"; then echo "FAIL failure returned"; failures=$((failures + 1)); fi
check "zak_shutdown returns to C" 0 "stop_runtime returned" "" -- "$harness" shutdown
if ! grep -q "zak_shutdown returned" "$work/out" || grep -q "after shutdown" "$work/err"; then
  echo "FAIL zak_shutdown: $(cat "$work/out") / $(cat "$work/err")"; failures=$((failures + 1))
fi

[ $failures -eq 0 ]
