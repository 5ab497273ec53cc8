#!/bin/sh
# End-to-end checks of "objkit -info" on objects, libraries, linked object
# directories and other files made with objasm and by hand: the object
# line's fields, the compile command of "-x", the members of a library.
# usage: objkit_info_e2e.sh OBJKIT OBJASM
objkit=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
# Dates print in local time: the tests pin it.
export TZ=UTC0
unset LD_LIBRARY_PATH SHARED_LIBRARY_PREFIX || true
t=$(date -u -d '2009-03-05 14:07:33' +%s)
line1="PROG1.zak:  size: 4096 (1000), v8.1, VAX-mode, initial, IA-32 (05-Mar-2009 14:07:33)"

# An object of version 81 whose size fields sum to 4096 (all but the last
# code segment's size cleared), with the given settings.
sized() { # FILE PROGRAM-ID SETTINGS...
  file=$1 id=$2
  shift 2
  {
    echo "        .program $id"
    echo "        .version 81"
    for f in "6, 2, 4096" "8, 2, 0" "14, 2, 0" "36, 2, 1" "46, 2, 0" "50, 4, 0" "64, 2, 0" \
      "224, 2, 0" "226, 2, 0" "230, 4, 0"; do
      echo "        .header $f"
    done
    # The settings after them, so that they may change a size field too.
    for s in "$@"; do echo "        $s"; done
    echo "        .data"
    echo 'RC:     .value x"0000"'
    echo "        .code"
    echo "        Stop 0"
  } | asm "$file"
}

sized PROG1.zak PROG1 ".compat 0" ".residence 1" ".kind 1" ".compiled $t"
check "the object line" 0 "$line1" "" -- "$objkit" -info PROG1.zak

# One field at a time: what the line shows behind the size.
while IFS='|' read -r name s1 s2 want; do
  sized F.zak F "$s1" "$s2"
  run "$objkit" -info F.zak
  got=$(sed 's/^F.zak:  size: 4096 (1000), //' "$work/out")
  if [ "$got" = "$want" ]; then echo "ok   $name"; else fail "$name: $got"; fi
done <<'CASES'
resident ICOBOL|.compat 2|.residence 2|v8.1, ICOBOL, resident
KX mode|.compat 1||v8.1, KX-mode
a target: SPARC|.kind 2||v8.1, VAX-mode, SPARC
PA-RISC 2.0|.kind 9||v8.1, VAX-mode, PA-RISC 2.0
POWER, the translator's code 10|.kind 10||v8.1, VAX-mode, POWER
a code no target has|.kind 11||v8.1, VAX-mode, unknown target 11
tables checked|.flags 0x80||v8.1, VAX-mode, tables checked
debug: the 32-bit field from version 61|.header 28, 4, 7||v8.1, VAX-mode, debug
no stop|.header 28, 4, 0xFFFFFFFF||v8.1, VAX-mode, no stop
version 60: the second debugging field|.header 4, 2, 60|.header 38, 2, 1|v6.0, VAX-mode, debug
version 49: no target shown|.header 4, 2, 49|.kind 1|v4.9, VAX-mode
CASES

# Debugging information written by the assembler's debug directives.
printf '%s\n' "        .program D" "        .version 81" '        .dbgfile "a.cbl"' "        .data" \
  'RC:     .value x"0000"' "        .code" "L1:     Stop 0" "        .dbgline L1, 1" | asm D.zak
run "$objkit" -info D.zak
case $(cat "$work/out") in
*", VAX-mode, debug") echo "ok   debugging information from the debug directives" ;;
*) fail "debug directives" ;;
esac

# The size of a version-5 object counts the fields of its version.
sized V5.zak V5 ".header 4, 2, 5" ".header 50, 4, 16" ".header 64, 2, 32"
check "version 5 reads v1.5" 0 "V5.zak:  size: 4144 (1030), v1.5, VAX-mode" "" -- "$objkit" -info V5.zak

# -x: the compile command after the object line, 300 characters across two
# blocks; never for version 70 or older.
cmd=$(awk 'BEGIN { for (i = 0; i < 30; i++) printf "-opt%05d ", i }')
sized CMD.zak CMD ".cmdline \"$cmd\""
check "-x shows the compile command" 0 "CMD.zak:  size: 4096 (1000), v8.1, VAX-mode
    cblcomp $cmd" "" -- "$objkit" -info -x CMD.zak
check "-X in capitals, two groups" 0 "CMD.zak:  size: 4096 (1000), v8.1, VAX-mode
    cblcomp $cmd" "" -- "$objkit" -info -X -xx CMD.zak
sized OLD.zak OLD ".cmdline \"$cmd\"" ".header 4, 2, 70"
check "version 70 never shows one" 0 "OLD.zak:  size: 4096 (1000), v7.0, VAX-mode" "" -- "$objkit" -info -x OLD.zak
# A command without its zero byte at the end of the file: shown up to the
# end, once.
long=$(awk 'BEGIN { for (i = 0; i < 256; i++) printf "z" }')
sized END.zak END ".cmdline \"$long\""
block=$(od -An -tu1 -j16 -N2 END.zak | awk '{ print $1 * 256 + $2 }')
head -c $((block * 256)) END.zak >END.cut
check "a command reaching the end of the file" 0 "END.cut:  size: 4096 (1000), v8.1, VAX-mode
    cblcomp $long" "" -- "$objkit" -info -x END.cut

# Other files by their kind; a file that cannot be opened is reported and
# the others are still shown; the header is cleared before every read, so
# a file holding only the magic shows no field of the file before it.
: >empty
printf 'line\n' >text
printf '\001\002\003' >bin
printf '\020\022\024\040' >magic
check "other files, a missing one, a bare magic" 0 "empty: text
text: text
bin: data
$line1
magic:  size: 0 (0), v1.0, VAX-mode" "missing: No such file or directory" -- \
  "$objkit" -info empty text bin missing PROG1.zak magic

# A library: objects by PROGRAM-ID, entries by kind, size and date, the
# comment's text without its line end.
asm lib.zak <<EOF
        .program A
        .version 81
        .cmdline "-a"
        .code
        Stop 0
        .program B
        .code
        Stop 0
        .resource "zak_lib.cmnt"
        .type 3
        .ascii "monthly build\r\n"
        .resource "logo.bmp"
        .type 2
        .mtime $t
        .ascii "BM"
        .space 30
        .resource "odd.dat"
        .type 9
        .ascii "zz"
EOF
run "$objkit" -info -x lib.zak
sed 's/size: [0-9]* ([0-9A-F]*), //' "$work/out" >got
printf '%s\n' "lib.zak: object library" "   A:  v8.1, VAX-mode" "    cblcomp -a" "   B:  v7.3, VAX-mode" \
  "monthly build" "   logo.bmp:   bitmap (BMP format), size: 32 (05-Mar-2009 14:07:33)" \
  "   odd.dat:   unknown type, size: 2" >want
if cmp -s got want; then echo "ok   a library member by member"; else fail "library: $(cat got)"; fi

# An entry whose name has no terminator within its length: the name stops
# at the length; a member whose header is cut off ends the walk.
printf '\020\022\024\042\000\000\000\011\000\000\000\002\000\000\000\000\000\003\004abcdzz\020\022' >cut.lib
check "names bounded, a cut member ends the walk" 0 "cut.lib: object library
   abcd:   unknown type, size: 2" "" -- "$objkit" -info cut.lib

# A linked object directory: 25 entries fit its 512-byte block; a larger
# count (30) shows those 25.
{
  printf '\020\022\024\041\000\000\000\036'
  i=1
  while [ $i -le 25 ]; do
    printf 'E%02d\000\000\000\000\000\000\000\000\000\000\000\000\000\000\002\000\000' $i
    i=$((i + 1))
  done
  printf '\000\000\000\000'
  cat PROG1.zak
} >linked
run "$objkit" -info linked
if [ "$rc" -eq 0 ] && [ "$(out_line 1)" = "linked: linked object format" ] &&
  [ "$(wc -l <"$work/out")" -eq 26 ] &&
  [ "$(out_line 26)" = "   E25:  size: 4096 (1000), v8.1, VAX-mode, initial, IA-32 (05-Mar-2009 14:07:33)" ]; then
  echo "ok   a linked object directory shows its 25 entries"
else fail "linked: $(cat "$work/out")"; fi
e2e_finish
