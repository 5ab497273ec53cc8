#!/bin/sh
# End-to-end test of the objasm program: assemble, list, reassemble, errors.
set -eu
objasm=$1
src=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$objasm" "$src" -o "$dir/sample.lib"
"$objasm" -d "$dir/sample.lib" >"$dir/listing"
for want in '.program SAMPLE' '.version 73' 'L0:' 'IncBin2NX 0' 'Cmp2GtI 1, 2' 'JmpNC L0' \
            '.byte 94, 4' '; resource "zak_lib.cmnt", type 0, 14 bytes'; do
  grep -qF -- "$want" "$dir/listing" || { echo "listing lacks: $want"; cat "$dir/listing"; exit 1; }
done
# The listing assembles again.
grep -v '^;' "$dir/listing" >"$dir/again.cas"
"$objasm" "$dir/again.cas" -o "$dir/again.obj"
# Errors: a message with the line and exit code 1.
printf '        .program BAD\n        .code\n        Frob\n' >"$dir/bad.cas"
if "$objasm" "$dir/bad.cas" -o "$dir/bad.obj" 2>"$dir/err"; then echo "bad source accepted"; exit 1; fi
grep -qF "$dir/bad.cas:3: unknown instruction Frob" "$dir/err" || { cat "$dir/err"; exit 1; }
[ ! -e "$dir/bad.obj" ] || { echo "output written for a bad source"; exit 1; }
printf 'not an object' >"$dir/junk"
if "$objasm" -d "$dir/junk" 2>"$dir/err"; then echo "junk listed"; exit 1; fi
grep -qF "not a COBOL object file or library" "$dir/err"
if "$objasm" 2>/dev/null; then echo "no usage error"; exit 1; fi
echo ok
