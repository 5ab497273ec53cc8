#!/bin/sh
# The sample program as `make demo` runs it: INTEREST calls CALC and shows
# the three amounts edited.
# usage: demo_e2e.sh COBEXEC SAMPLE_DIR
set -u
# The terminal descriptions of the tree unless the caller names others.
: "${A_TERMCAP:=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap}"
export A_TERMCAP
cobexec=$1
cd "$2" || exit 1
export LC_ALL=C TERM=dumb
unset A_CONFIG ZAKSW CODE_PREFIX DECIMAL_POINT || true
want='Simple interest: 3 years at 4.25%
  Principal  $2,500.00
  Interest     $318.75
  Total      $2,818.75'
got=$("$cobexec" INTEREST 2>&1)
rc=$?
if [ "$rc" -ne 0 ] || [ "$got" != "$want" ]; then
  echo "FAIL the interest sample (rc $rc):"
  echo "$got"
  exit 1
fi
echo "ok   the interest sample"
