#!/bin/sh
# End-to-end tests of the file systems' start: which file systems a run has
# (the version banner lists them), the engine client loaded by name or by
# VEXEL_LIB, and the "--setenv" option.
# Usage: fsi_e2e.sh COBEXEC FAKE_FULL FAKE_PARTIAL
cobexec=$1 fake=$2 partial=$3
. "$(dirname "$0")/e2e_lib.sh"
unset VEXEL_LIB VEXEL_DETACH KELDR_DETACH XML_DETACH VEXEL_LOG FAKEVX_LOG FAKEVX_FAIL VEXEL_CONF || true

banner_has() { grep -qxF -- "$1" "$work/err"; }

# banner NAME WANT_LINE UNWANTED_LINE -- COMMAND...: exit 0, the banner
# shows WANT_LINE and not UNWANTED_LINE ("" for none).
banner() {
  name=$1 want=$2 unwanted=$3
  shift 4
  run "$@"
  if [ "$rc" -ne 0 ]; then fail "$name: rc $rc"; return; fi
  if ! banner_has "$want"; then fail "$name: no '$want'"; return; fi
  if [ -n "$unwanted" ] && banner_has "$unwanted"; then fail "$name: '$unwanted' shown"; return; fi
  echo "ok   $name"
}

fake_line="FakeVexel version 9.9 file system"
keldra_line="Keldra version 5 file system"

# The engine client beside the runtime is found by name.
banner "libvxlink found by name" "Plexidor VexelKOB version 3.0.2.954-230625 file system" "" -- \
  "$cobexec" -v

# A configuration named but missing stops the start.
check_output "VEXEL_CONF names a missing file" 255 "" "Unable to start file system" -- \
  env VEXEL_CONF="$work/no-such.conf" "$cobexec" -v

banner "VEXEL_LIB loads the fake" "$fake_line" "" -- env VEXEL_LIB="$fake" "$cobexec" -v

for value in 1 2x; do
  rm -f "$work/log"
  banner "VEXEL_DETACH=$value drops VEXEL" "$keldra_line" "$fake_line" -- \
    env VEXEL_LIB="$fake" FAKEVX_LOG="$work/log" VEXEL_DETACH="$value" "$cobexec" -v
  if [ -s "$work/log" ]; then fail "VEXEL_DETACH=$value: the fake was called"; else echo "ok   VEXEL_DETACH=$value: fake never loaded"; fi
done
for value in 0 "" abc; do
  banner "VEXEL_DETACH='$value' keeps VEXEL" "$fake_line" "" -- \
    env VEXEL_LIB="$fake" VEXEL_DETACH="$value" "$cobexec" -v
done
banner "KELDR_DETACH=1 changes nothing" "$keldra_line" "" -- \
  env VEXEL_LIB="$fake" KELDR_DETACH=1 "$cobexec" -v
banner "... the engine still there" "$fake_line" "" -- env VEXEL_LIB="$fake" KELDR_DETACH=1 "$cobexec" -v

# A library that cannot be loaded stops the run.
check_output "missing library" 255 "" "Could not load library: /no/such.so" -- \
  env VEXEL_LIB=/no/such.so "$cobexec" -v
if grep -qF "/no/such.so: cannot open shared object file" "$work/err" &&
  grep -qF "Unable to start file system" "$work/err"; then
  echo "ok   missing library: loader text and message 811"
else
  fail "missing library: loader text or message 811"
fi

check_output "missing entries" 255 "" "Could not load function: vx_XDDClose" -- \
  env VEXEL_LIB="$partial" "$cobexec" -v
if grep -qF "Could not load function: vx_lockerid" "$work/err"; then
  echo "ok   missing entries: both reported"
else
  fail "missing entries: vx_lockerid not reported"
fi

# "--setenv": the engine sees the setting; syntax errors.
rm -f "$work/log"
banner "--setenv reaches the engine" "$fake_line" "" -- \
  env VEXEL_LIB="$fake" FAKEVX_LOG="$work/log" "$cobexec" --setenv:VEXEL_CONF=/x -v
if grep -qxF "vx_init 3 VEXEL_CONF=/x" "$work/log"; then echo "ok   vx_init saw VEXEL_CONF=/x"; else fail "vx_init did not see VEXEL_CONF: $(cat "$work/log")"; fi

check_output "bare --setenv stops the run" 255 "" "" -- "$cobexec" --setenv -v

banner "a bad --setenv followed by a good one goes on" "$keldra_line" "" -- \
  env VEXEL_LOG=- "$cobexec" --setenv:A --setenv:B=1 -v
if grep -qxF 'Argument syntax error: "--setenv:A"' "$work/err"; then echo "ok   syntax error logged"; else fail "no syntax error line"; fi

e2e_finish
