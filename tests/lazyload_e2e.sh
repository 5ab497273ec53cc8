#!/bin/sh
# The start and end of a one-line program: the run maps no ICU library (it
# is opened at the first national-data conversion), the loader finds our
# libraries in one directory, and a run that ends the process still writes
# the configuration statistics it was asked for.
# usage: lazyload_e2e.sh COBEXEC OBJASM STARTUP_CAS
cobexec=$1 objasm=$2 source=$3
. "$(dirname "$0")/e2e_lib.sh"

asm STARTUP.zak <"$source"
check_output "a one-line program prints its line" 0 "HELLO" "" -- "$cobexec" STARTUP

LD_DEBUG=libs "$cobexec" STARTUP >"$work/out" 2>"$work/err" </dev/null
if ! grep -q "libkelmo" "$work/err"; then
  fail "the loader's list of libraries was not seen"
elif grep -q "libicu" "$work/err"; then
  fail "a run without national data mapped ICU: $(grep -o 'libicu[^ ]*' "$work/err" | sort -u | tr '\n' ' ')"
else
  echo "ok   a run without national data maps no ICU library"
fi

# Our libraries are built in one directory, so that the loader looks for
# each of them (and for the system's libraries) in that one place first.
# The loader's own subdirectories of a run-path entry (glibc-hwcaps, tls)
# count as that entry.
tried=$(grep -o 'trying file=[^ ]*/lib\(cobexec\|kelmo\|zakterm\|keldra\|zxml\)\.so$' "$work/err" |
  sed 's/^trying file=//; s#/[^/]*$##' | sort -u |
  awk '{ for (i = 1; i <= n; ++i) if (index($0, d[i] "/") == 1) next; d[++n] = $0; print }')
if [ -z "$tried" ]; then
  fail "the loader's search for our libraries was not seen"
elif [ "$(echo "$tried" | wc -l)" -ne 1 ]; then
  fail "our libraries were looked for in several directories: $(echo "$tried" | tr '\n' ' ')"
else
  echo "ok   our libraries are looked for in one directory"
fi

printf 'COLLECT_CFGMGR_STATS 1\n' >"$work/stats.cfg"
check_output "a run with statistics asked for" 0 "HELLO" "" -- env A_CONFIG="$work/stats.cfg" "$cobexec" STARTUP
if [ -f "$work/cfgstats.out" ] && grep -q "^total variable lookups: " "$work/cfgstats.out"; then
  echo "ok   the statistics file is written at the end of the run"
else
  fail "no statistics file at the end of the run"
fi
e2e_finish
