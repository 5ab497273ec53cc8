#!/bin/sh
# The native translator's differential programs, translated, under the
# i386 build's cobexec: the x86-64 build's tools translate them and run
# them interpreted, the i386 cobexec runs the translations.
# usage: native_i386_e2e.sh HOST_BUILD COBEXEC32 OBJDUMP
host_build=$1
cobexec32=$2
objdump=$3
tools="$host_build/objkit/objkit $host_build/tools/objasm/objasm $host_build/runtime/cobexec/cobexec
  $host_build/tests/nativehost/natimage $host_build/tests/nativehost/nativehost"
for t in $tools; do
  [ -x "$t" ] || { echo "skip: no $t (the x86-64 build comes first)"; exit 77; }
done
# shellcheck disable=SC2086
exec "$(dirname "$0")/native_translate_e2e.sh" $tools "$objdump" "$cobexec32"
