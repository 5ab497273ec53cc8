#!/bin/sh
# End-to-end checks of the native translator: objkit -native on objects
# assembled with objasm (options, refusals, the files it writes and keeps),
# the listing against objdump, and the translated programs run in the
# 32-bit test host with the same output lines as cobexec gives for the
# intermediate code. Given the i386 build's cobexec as well (COBEXEC32),
# each translated program also runs there with the same lines, and the
# x86-64 cobexec refuses it.
# usage: native_translate_e2e.sh OBJKIT OBJASM COBEXEC NATIMAGE NATIVEHOST OBJDUMP [COBEXEC32]
objkit=$1
objasm=$2
cobexec=$3
natimage=$4
host=$5
objdump=$6
cobexec32=${7:-}
nativehost_src=$(cd "$(dirname "$0")/nativehost" && pwd)
. "$(dirname "$0")/e2e_lib.sh"
# The other back ends' runs of every differential program: one file per
# family beside this script, each adding its name to more_targets and
# defining differential_NAME with the arguments of differential.
more_targets=""
for inc in "$(dirname "$0")"/native_e2e_*.inc; do
  [ -f "$inc" ] && . "$inc"
done

# Texts are initial data so that the host's data image holds them.
frag_texts='        .data
RC:     .init x"0000"
TA:     .init "A"
TB:     .init "B"
TC:     .init "C"
TR:     .init "back"
TE:     .init "end"'
frag_descs='        .desc
        .word 0
D-A:    .descriptor type=10, size=1, at=TA
D-B:    .descriptor type=10, size=1, at=TB
D-C:    .descriptor type=10, size=1, at=TC
D-R:    .descriptor type=10, size=4, at=TR
D-E:    .descriptor type=10, size=3, at=TE'
show() { echo "        Ext 120, 0xC0, D-$1 >> 8, D-$1 & 255"; }
be16() { echo $(( $(od -An -tu1 -j"$2" -N1 "$1" | tr -d ' ') * 256 + $(od -An -tu1 -j$(($2 + 1)) -N1 "$1" | tr -d ' ') )); }

# agree_with_objdump NAME OBJECT LISTING: objdump's disassembly of the code
# area agrees with every listed instruction's offset, length and mnemonic.
agree_with_objdump() {
  [ -n "$objdump" ] || { echo "skip $1 (no objdump)"; return; }
  start=$(( ($(be16 "$2" 12) - 1) * 256 ))
  len=$(( ($(be16 "$2" 36) - 1) * 65536 + $(be16 "$2" 6) ))
  dd if="$2" of=code.bin bs=1 skip="$start" count="$len" 2>/dev/null
  "$objdump" -b binary -m i386 -M intel --insn-width=16 -D code.bin |
    awk -F'\t' '/^ *[0-9a-f]+:/ { off = $1; sub(/^ */, "", off); sub(/:$/, "", off); n = split($2, b, " ");
      split($3, m, " "); if (m[1] == "repz") m[1] = "repe"; print off, n, m[1] }' >dis.txt
  # Listed instructions: offset, byte count (continuation lines add), mnemonic.
  awk '/^[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F] / { if (have) print out; np = split($0, parts, "\t");
        head = parts[1]; text = "";
        for (i = 2; i <= np; i++) if (parts[i] != "") { text = parts[i]; break }
        off = tolower(substr(head, 1, 6)); sub(/^0+/, "", off); if (off == "") off = "0"; bytes = substr(head, 8); gsub(/ /, "", bytes);
        split(text, m, /[ \t]/); if (m[1] ~ /^(stos|movs|cmps|lods|scas)[bwd]$/) m[1] = substr(m[1], 1, 4);
        cnt = length(bytes) / 2; out = off " " cnt " " m[1]; have = cnt > 0; next }
       /^      / { b = $0; t = ""; if (index(b, "\t")) { t = substr(b, index(b, "\t") + 1) }
        sub(/\t.*/, "", b); gsub(/ /, "", b); cnt += length(b) / 2; split(out, o2, " "); mn = o2[3];
        if (mn == "" && t != "") { split(t, m2, /[ \t]/); mn = m2[1] }
        out = o2[1] " " cnt " " mn; next }
       END { if (have) print out }' "$3" >listed.txt
  missing=0
  while read -r off cnt mn; do
    grep -q "^$off $cnt $mn\$" dis.txt || { missing=1; echo "  listed $off $cnt $mn"; }
  done <listed.txt
  if [ "$missing" = 0 ] && [ -s listed.txt ]; then echo "ok   objdump agrees with the listing of $1"
  else fail "objdump disagrees with the listing of $1"; fi
}

# The RISC targets: target name, objkit's target word. Their translations
# run in the test host under qemu, but PA-RISC 2.0's, which qemu's user
# mode cannot run: its are checked by the disassembler only. Their tools
# must be installed (a missing one fails the checks, naming it).
. "$nativehost_src/targets.sh"
risc_targets="pa11:--pa_risc pa20:--pa2 sparc:--sparc sparcv9:--sparc_v9"
risc_ok=""
for tw in $risc_targets; do
  t=${tw%%:*}
  target_tools "$t"
  if require_tools "$t" >"$work/out" && { [ -z "$tt_cc" ] || build_host "$t" "$work/host-$t" 2>"$work/err"; }; then
    risc_ok="$risc_ok $tw"
  else fail "the test host for $t"; fi
done

# agree_with_risc_objdump NAME OBJECT LISTING TARGET: the target's cross
# disassembler decodes every listed word of the code area as the
# instruction the listing names (the base mnemonic before any completer;
# the listing's pseudo-instructions by their machine names).
agree_with_risc_objdump() {
  target_tools "$4"
  start=$(( ($(be16 "$2" 12) - 1) * 256 ))
  len=$(( ($(be16 "$2" 36) - 1) * 65536 + $(be16 "$2" 6) ))
  dd if="$2" of=code.bin bs=1 skip="$start" count="$len" 2>/dev/null
  # shellcheck disable=SC2086
  $tt_objdump -EB -b binary -D -z code.bin |
    awk -F'\t' '/^ *[0-9a-f]+:\t/ { off = $1; sub(/^ */, "", off); sub(/:$/, "", off);
      m = $3; sub(/[ ,\t].*/, "", m); print off, m }' >dis.txt
  awk -v t="$4" '/^[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F] [0-9A-F][0-9A-F][0-9A-F][0-9A-F] [0-9A-F][0-9A-F][0-9A-F][0-9A-F]\t/ {
        off = tolower(substr($0, 1, 6)); sub(/^0+/, "", off); if (off == "") off = "0";
        text = substr($0, 17); sub(/^\t+/, "", text); m = tolower(text); sub(/[ ,\t].*/, "", m);
        if (t ~ /^sparc/) {} else if (m == "copy") m = "ldo|ldi"; else if (m == "shlw") m = "depw"; else if (m == "shrw") m = "extrw";
        else if (m == "call") m = "b|bve"; else if (m == "ret") m = "bve"; else if (m == "shld") m = "depd";
        else if (m == "shrd") m = "extrd"; else if (m == ".word") m = "[^ ]*";
        if (t ~ /^sparc/) {
          if (m ~ /^bp/) m = "b" substr(m, 3);
          if (m == "set") m = "mov|sethi|clr"; else if (m == "addc") m = "addx|addc"; else if (m == "addccc") m = "addxcc|addccc";
          else if (m == "subc") m = "subx|subc"; else if (m == "subccc") m = "subxcc|subccc"; else if (m == "mov") m = "mov|clr";
          else if (m == "sub") m = "sub|neg|dec"; else if (m == "add") m = "add|inc";
          else if (m == "subcc") m = "subcc|deccc"; else if (m == "addcc") m = "addcc|inccc"; else if (m == "ld" || m == "lduw") m = "ld|lduw";
          else if (m == "st" || m == "stw") m = "st|stw|clr"; else if (m == "stb") m = "stb|clrb";
          else if (m == "sth") m = "sth|clrh"; else if (m == "stx") m = "stx|clrx"; else if (m == "sra") m = "sra|signx";
          else if (m == "cmp") m = "cmp|tst"; else if (m == "ba") m = "b|ba"; else if (m == "bgeu") m = "bcc|bgeu";
          else if (m == "blu") m = "bcs|blu";
        }
        print off, m }' "$3" >listed.txt
  missing=0
  while read -r off mn; do
    grep -Eq "^$off ($mn)\$" dis.txt || { missing=1; echo "  listed $off $mn: $(grep "^$off " dis.txt)"; }
  done <listed.txt
  # Every word before the operand stream (its 4-byte length ends the code
  # area) is a listed instruction.
  oplen=$(( $(be16 code.bin $((len - 4))) * 65536 + $(be16 code.bin $((len - 2))) ))
  awk '{ print $1 }' listed.txt >offsets.txt
  i=0
  while [ $i -lt $(( (len - 4 - oplen) / 4 )) ]; do
    printf '%x\n' $((4 * i))
    i=$((i + 1))
  done >want.txt
  cmp -s offsets.txt want.txt || { missing=1; echo "  listed words differ from the code's words: $(diff offsets.txt want.txt | head -5 | tr '\n' ' ')"; }
  if [ "$missing" = 0 ] && [ -s listed.txt ]; then echo "ok   $4 objdump agrees with the listing of $1"
  else fail "$4 objdump disagrees with the listing of $1"; fi
}

# first_lines EXPECTED N: the first N expected lines.
first_lines() { printf '%s\n' "$1" | head -n "$2"; }

# native_order FILE LABEL...: FILE.be.zak, the program just assembled
# with the initial values of the named items byte-reversed. Native binary
# items hold their numbers in the machine's byte order, and the programs
# are written for IA-32: the big-endian targets run this variant, which
# holds the same numbers.
native_order() {
  f=$1
  shift
  awk -v labels=" $* " '{ l = $1; sub(/:$/, "", l) }
      index(labels, " " l " ") && match($0, /x"[0-9A-Fa-f]*"/) {
        h = substr($0, RSTART + 2, RLENGTH - 3); r = ""
        for (i = length(h) - 1; i >= 1; i -= 2) r = r substr(h, i, 2)
        $0 = substr($0, 1, RSTART + 1) r substr($0, RSTART + RLENGTH - 1) }
      { print }' "$work/asm.in" >"$work/asm.be.in"
  "$objasm" "$work/asm.be.in" -o "$f.be.zak" || fail "assembling the big-endian variant of $f"
}

# differential NAME FILE EXPECTED [RISC]: cobexec runs the intermediate
# code, the host the translation for IA-32 and for each RISC target; all
# must give the expected lines. The big-endian targets translate FILE.be.zak
# where native_order made one. RISC, when given, is what they print
# instead (ending in "service N", status 99, where the translation calls a
# helper the host does not provide).
differential() {
  cp "$2.zak" "$2.orig"
  risc_obj=$2.orig
  [ -f "$2.be.zak" ] && risc_obj=$2.be.zak
  check "$1 under cobexec" 0 "$3" "" -- "$cobexec" "$2"
  risc_want=$3 risc_rc=0
  if [ $# -ge 4 ]; then
    risc_want=$4
    case $4 in *"${nl}service "* | "service "*) risc_rc=99 ;; esac
  fi
  for tw in $risc_ok; do
    t=${tw%%:*}
    target_tools "$t"
    if ! run "$objkit" -native "${tw#*:}" -lo "$2.$t.lst" -o "$2.$t.nat" "$risc_obj"; then
      fail "$1: $t translation rc $rc"; continue
    fi
    agree_with_risc_objdump "$1" "$2.$t.nat" "$2.$t.lst" "$t"
    [ -n "$tt_emu" ] || continue
    if ! run "$natimage" "$2.$t.nat" "$2.$t.img"; then fail "$1: $t image"; continue; fi
    t_want=$risc_want t_rc=$risc_rc
    # SPARC has the multiply-high that PA-RISC lacks: its St32I stores
    # inline and the program runs to its end.
    case $t:$risc_rc in sparc*:99) t_want=$3 t_rc=0 ;; esac
    check "$1 translated for $t, in the host under qemu" "$t_rc" "$t_want" "" -- "$tt_emu" "$work/host-$t" "$2.$t.img"
  done
  for t in $more_targets; do "differential_$t" "$@"; done
  if [ -z "$host" ]; then echo "skip $1 in the host (no 32-bit compiler)"; return; fi
  if ! run "$objkit" -native --ia-32 -o "$2.nat" "$2.zak"; then fail "$1: translation rc $rc"; return; fi
  if ! run "$natimage" "$2.nat" "$2.img"; then fail "$1: image"; return; fi
  check "$1 translated, in the host" 0 "$3" "" -- "$host" "$2.img"
  [ -n "$cobexec32" ] || return
  cp "$2.nat" "$2.zak"
  run "$cobexec" "$2"
  if [ "$rc" -ne 255 ] || ! grep -qF "Program contains object code for a different processor" "$work/out" "$work/err"; then
    fail "$1 translated: the x86-64 cobexec does not refuse it (rc $rc)"
  fi
  check "$1 translated, under the i386 cobexec" 0 "$3" "" -- "$cobexec32" "$2"
  cp "$2.orig" "$2.zak"
}

# A paragraph performed twice, return points in per-paragraph slots.
asm TWICE.zak <<EOF
        .program TWICE
        .stackwords 4
$frag_texts
$frag_descs
P-A:    .para A, 1
        .code
        PerformNR P-A
$(show R)
        PerformNR P-A
$(show E)
        Stop 0
A:
$(show A)
        ParaEndNR 1
        Stop 0
EOF
differential "a paragraph PERFORMed twice" TWICE "A${nl}back${nl}A${nl}end"

# Nested PERFORMs in both modes: A performs B, B shows its letter.
nested() { # FILE PERFORM END
  asm "$1.zak" <<EOF
        .program $1
        .convflags 0x0002
        .stackwords 4
$frag_texts
$frag_descs
P-A:    .para A, 1
P-B:    .para B, 2
        .code
        $2 P-A
$(show E)
        Stop 0
A:
$(show A)
        $2 P-B
$(show C)
        $3 1
B:
$(show B)
        $3 2
        Stop 0
EOF
}
nested NESTR PerformR ParaEndR
nested NESTNR PerformNR ParaEndNR
differential "nested PERFORMs, PERFORM stack" NESTR "A${nl}B${nl}C${nl}end"
differential "nested PERFORMs, paragraph slots" NESTNR "A${nl}B${nl}C${nl}end"

# PERFORM A THRU B returns after B; PERFORM A alone after A.
asm THRU.zak <<EOF
        .program THRU
        .convflags 0x0002
        .stackwords 4
$frag_texts
$frag_descs
P-AB:   .para A, 2
P-A:    .para A, 1
        .code
        PerformR P-AB
$(show R)
        PerformR P-A
$(show R)
        Stop 0
A:
$(show A)
        ParaEndR 1
B:
$(show B)
        ParaEndR 2
        Stop 0
EOF
differential "PERFORM THRU" THRU "A${nl}B${nl}back${nl}A${nl}back"

# GO TO through Jmp and JmpLong; the skipped lines never show.
asm GOTO.zak <<EOF
        .program GOTO
$frag_texts
$frag_descs
P-T3:   .para T3, 0
        .code
$(show A)
        Jmp T1
$(show R)
T1:
$(show B)
        JmpLong P-T3
$(show R)
T3:
$(show E)
        Stop 0
EOF
differential "GO TO through Jmp and JmpLong" GOTO "A${nl}B${nl}end"

# GO TO through JmpI: the address table entry holds a code offset, kept
# as it stands (kind 3; kind 0 is a data address), which cobexec and the
# translation both jump to.
asm GOTOI.zak <<EOF
        .program GOTOI
$frag_texts
$frag_descs
        .code
$(show A)
        JmpI 1
$(show R)
T2:
$(show C)
        Stop 0
        .indirect 3, T2
EOF
differential "GO TO through JmpI" GOTOI "A${nl}C"

# A main program starts with its data bytes 0 and 1 set to 0, whatever
# its initial data holds there; a MovFill into the item at offset 0; an
# ended DISPLAY line drops its trailing spaces. Bytes 0 and 1 hold the
# RETURN-CODE of a program of this compatibility level: they are 0 again
# before the STOP RUN.
asm OFF0.zak <<EOF
        .program OFF0
        .data
W:      .init "ABCD"
NUL:    .init x"00"
SRC:    .init "xy"
TA:     .init "A"
TB:     .init "B"
        .desc
        .word 0
D-W:    .descriptor type=10, size=4, at=W
D-A:    .descriptor type=10, size=1, at=TA
D-B:    .descriptor type=10, size=1, at=TB
        .code
        Cmp1EqNX W, NUL
        JmpNC NZ
$(show A)
        Jmp ON
NZ:
$(show B)
ON:
        MovFill SRC, W, 2, 2
$(show W)
        Fill2 W, 0
        Stop 0
EOF
differential "data bytes 0 and 1, a MovFill at offset 0, trailing spaces" OFF0 "A${nl}xy"

# EXIT PROGRAM in a program that was not called goes on; STOP RUN ends.
asm EXITP.zak <<EOF
        .program EXITP
$frag_texts
$frag_descs
        .code
$(show A)
        Ext 4
$(show B)
        Stop 0
$(show R)
EOF
differential "EXIT PROGRAM and STOP RUN" EXITP "A${nl}B"

# Every translated program starts with the prolog and the 17-byte stub.
code_hex() { # FILE: the hex bytes of the native code area
  od -An -tx1 -v "$1" | tr -d ' \n' | cut -c$((2 * 256 * ($(od -An -tu1 -j12 -N1 "$1" | tr -d ' ') * 256 + $(od -An -tu1 -j13 -N1 "$1" | tr -d ' ') - 1) + 1))-
}
if [ -f TWICE.nat ]; then
  want_start=c80400005657538b5d0c8b430c8945fc833b0074
  want_stub=ff238b550c8f02ff320fb6c9010a034508ff20
  got=$(code_hex TWICE.nat | cut -c1-86)
  if [ "$(echo "$got" | cut -c1-40)" = "$want_start" ] && [ "$(echo "$got" | cut -c43-80)" = "$want_stub" ] &&
     [ "$(od -An -tu1 -j101 -N1 TWICE.nat | tr -d ' ')" = 1 ]; then
    echo "ok   the prolog, the stub and byte 101"
  else
    fail "prolog: $got"
  fi
fi
# PA-RISC 1.1 starts with the 43 words of its prolog (the COPY words of
# the parameters at words 11-15, BV,N at 22, RET at 41), PA-RISC 2.0 with
# its head and STD,MA; byte 101 names the target (4 and 9).
pa_start() { # FILE TARGET BYTE101 WORD-OFFSET HEX
  [ -f "$1" ] || { fail "$2: no translation"; return; }
  got=$(code_hex "$1" | cut -c$(($4 * 8 + 1))-$(($4 * 8 + ${#5})))
  if [ "$got" = "$5" ] && [ "$(od -An -tu1 -j101 -N1 "$1" | tr -d ' ')" = "$3" ]; then echo "ok   the $2 prolog and byte 101"
  else fail "$2 prolog: $got"; fi
}
case $risc_ok in *pa11*) pa_start TWICE.pa11.nat pa11 4 11 36c8000037470000372500003706000036e30000 ;; esac
case $risc_ok in *pa11*) pa_start TWICE.pa11.nat pa11 4 22 ebe0c002 ;; esac
case $risc_ok in *pa11*) pa_start TWICE.pa11.nat pa11 4 41 e840d000 ;; esac
case $risc_ok in *pa20*) pa_start TWICE.pa20.nat pa20 9 0 e800003200000000000000000000000000000000000000000000000000000000 ;; esac
case $risc_ok in *pa20*) pa_start TWICE.pa20.nat pa20 9 9 73c70128 ;; esac
# SPARC and SPARC v9 start with their register window (save %sp,-104,%sp
# and save %sp,-224,%sp); byte 101 is 2 and 5.
case $risc_ok in *sparc:*) pa_start TWICE.sparc.nat sparc 2 0 9de3bf98 ;; esac
case $risc_ok in *sparcv9*) pa_start TWICE.sparcv9.nat sparcv9 5 0 9de3bf20 ;; esac

# The header of a translated object: byte 101, the code size, block
# numbers moved by the code's growth; the entry-point table holds the
# native offset of the code of p-code offset 0 (after the prolog and stub).
{
  echo "        .program BIG"
  echo "$frag_texts"
  echo "$frag_descs"
  echo "        .code"
  i=0; while [ $i -lt 40 ]; do show A; i=$((i + 1)); done
  echo "        Stop 0"
} >big.cas
"$objasm" big.cas -o BIG.zak >/dev/null 2>&1 && cp BIG.zak BIG.orig && "$objkit" -native --ia-32 BIG.zak >/dev/null 2>&1
if [ -f BIG.zak ]; then
  code_len=$(( ($(be16 BIG.zak 36) - 1) * 65536 + $(be16 BIG.zak 6) ))
  old_len=$(( ($(be16 BIG.orig 36) - 1) * 65536 + $(be16 BIG.orig 6) ))
  delta=$(( (code_len + 255) / 256 - (old_len + 255) / 256 ))
  entry=$(be16 BIG.zak 254)
  addr_at=$(( (entry - 1) * 256 + 5 ))
  if [ "$(be16 BIG.zak 248)" = $(( $(be16 BIG.orig 248) + delta )) ] &&
     [ "$entry" = $(( $(be16 BIG.orig 254) + delta )) ] && [ "$delta" -gt 0 ] &&
     [ "$(be16 BIG.zak "$addr_at")" = 0 ] && [ "$(be16 BIG.zak $((addr_at + 2)))" = 40 ]; then
    echo "ok   moved block numbers and the entry-point table"
  else
    fail "header: delta $delta, info $(be16 BIG.zak 248), entry $entry, address $(be16 BIG.zak $((addr_at + 2)))"
  fi
fi

# A thread-switching helper call with one argument: DISPLAY is helper 3.
asm DISP.zak <<EOF
        .program DISP
$frag_texts
$frag_descs
        .code
        Display D-A, 5
        Stop 0
EOF
run "$objkit" -native --ia-32 -l -o DISP.nat DISP.zak
# Display pushes its two operands (5, then the descriptor), then B8 0C000000,
# B1 03 (the overhead: the three bytes of the cleanup), E8 rel32, 83 C4 08.
if code_hex DISP.nat | grep -q "6a056a..b80c000000b103e8........83c408"; then echo "ok   a thread-switching call"
else fail "thread-switching call: $(code_hex DISP.nat | cut -c1-200)"; fi

# The listing names the program's start and the PERFORM prolog, and
# objdump agrees with every listed instruction.
run "$objkit" -native --ia-32 -l -o THRU.lst.nat THRU.zak
cp "$work/out" thru.lst
if grep -q "^; Beginning of COBOL program$" thru.lst && grep -q "^; Paragraph/Section PERFORM prolog$" thru.lst &&
   grep -q '^; 000000: PerformR 000B.*;address [$]000013, Id 0002$' thru.lst; then
  echo "ok   the listing's comments"
else
  fail "listing comments"
fi
agree_with_objdump THRU THRU.lst.nat thru.lst

# PERFORM n TIMES needs a helper the host lacks; its counter's count-down
# is checked in the listing: the slot decremented, then a jump on less.
asm TIMES.zak <<EOF
        .program TIMES
        .stackwords 4
$frag_texts
$frag_descs
        .code
AGAIN:  TstDecStack 1
        JmpC DONE
$(show A)
        Jmp AGAIN
DONE:   Stop 0
EOF
run "$objkit" -native --ia-32 -l -o TIMES.nat TIMES.zak
if grep -q "dec	dword ptr 04h\[esi\]" "$work/out" && grep -q "^; 000000: TstDecStack 0001$" "$work/out" &&
   grep -A2 "; 000003: JmpC" "$work/out" | grep -q "jl	\$00000E"; then
  echo "ok   the PERFORM TIMES count-down"
  cp "$work/out" times.lst
  agree_with_objdump TIMES TIMES.nat times.lst
else
  fail "TstDecStack listing"
fi

# A subscript check: a value of 0 or below, or above the limit, calls
# boundsError with the limit.
asm IDX.zak <<EOF
        .program IDX
$frag_texts
        .code
        TestIdx 7
        Stop 0
EOF
run "$objkit" -native --ia-32 -l -o IDX.nat IDX.zak
if grep -q "movzx	eax, word ptr \$regA\[eax\]" "$work/out" && grep -q "jle	L1" "$work/out" &&
   grep -q "cmp	eax, 07h" "$work/out" && grep -q "jle	\$000003" "$work/out" && grep -q "^L1:$" "$work/out" &&
   grep -q ";boundsError" "$work/out"; then
  echo "ok   TestIdx"
  cp "$work/out" idx.lst
  agree_with_objdump IDX IDX.nat idx.lst
else
  fail "TestIdx listing"
fi

# The runtime-helper family, file statements, calls, ALTER and GO TO
# DEPENDING: listing lines, and objdump agrees with every instruction.
asm MANY.zak <<EOF
        .program MANY
        .version 73
        .data
RC:     .init x"0000"
TA:     .init "ABCD"
        .desc
        .word 0
D-A:    .descriptor type=10, size=4, at=TA
P-X:    .para X, 1
P-Y:    .para Y, 2
P-D:    .dword X
        .dword Y
        .code
        DbgStatement
        Display D-A, 5
        Accept D-A, 1, 2
        File 1, 52, 3
        File 2, 116
        File 3, 56, 9
        JmpFileErr X
        CheckParam 0, 0, 4, 0
        Call D-A
        CallEx D-A, 1, 2
        Param D-A, 3
        CmpNumBEqA D-A
        JmpC X
        CmpBLtA D-A
        JmpNC Y
        AddAB 1
        StBA D-A
        RefMod 1, 2
        Alter 0, P-Y
        JmpAlter 4
        Ext 29, 1, 0, 2, 0, P-D
        Ext 47, 7
        Ext 0x80 | 47, 1, 2
        Ext 6
        Ext 14
        Ext 69
        Ext 116
        Ext 45, 3
        Ext 120, 0xC0, D-A >> 8, D-A & 255
        Stop 7
X:      Stop 0
        ParaEnd 1
Y:      Stop 0
        ParaEnd 2
EOF
run "$objkit" -native --ia-32 -l -o MANY.nat MANY.zak
cp "$work/out" many.lst
lines_ok=1
for want in "; 000001: Display 0001 0005" "; 00000D: File 0001 FileOpen(34) 0003" "; 000013: File 0002 WriteFile(74)" \
    "; 000017: File 0003 ReadLock(38) 09" "; 00001F: CheckParam 00:0000 0004 00" "; 000029: CallEx 0001 01 0002" \
    "; 000052: Ext JmpDepending 01 0002 0009" "; 00005C: Ext CallRun 0102" "; 000068: Ext ReadPrevNoLck 03" \
    "; 000070: Stop 0007"; do
  grep -qF "$want" many.lst || { lines_ok=0; echo "  missing: $want"; }
done
grep -q ";dbgStatement" many.lst && grep -q ";file_op2" many.lst && grep -q ";nativeGotoDepend" many.lst &&
  grep -q ";getAlterAddr" many.lst && grep -q ";extendPCodeX" many.lst && grep -q ";stop_literal" many.lst || lines_ok=0
[ "$lines_ok" = 1 ] && echo "ok   the runtime-helper family's listing" || fail "runtime-helper listing"
agree_with_objdump MANY MANY.nat many.lst

# A short branch whose target ends up out of its reach: the estimate takes
# the short form for a target 8 p-code bytes ahead, but 8 DbgGenedStmt
# calls and a PERFORM prolog lie between. The program is translated again
# with the near form; the listing shows it once.
{
  echo "        .program FAR"
  echo "        .convflags 0x0002"
  echo "        .stackwords 4"
  echo "$frag_texts"
  echo "        .desc"
  echo "        .word 0"
  echo "P-P:    .para P, 1"
  echo "        .code"
  echo "        PerformR P-P"
  echo "        Stop 0"
  i=0; while [ $i -lt 130 ]; do echo "        NOP"; i=$((i + 1)); done
  echo "        Jmp T"
  echo "P:"
  i=0; while [ $i -lt 8 ]; do echo "        DbgGenedStmt"; i=$((i + 1)); done
  echo "T:      ParaEndR 1"
  echo "        Stop 0"
} >far.cas
"$objasm" far.cas -o FAR.zak >/dev/null 2>&1 || fail "assembling FAR.zak"
check "a short branch out of reach" 0 "*" "" -- "$objkit" -native --ia-32 -l -o FAR.nat FAR.zak
cp "$work/out" far.lst
if [ "$(grep -c "^; Beginning of COBOL program$" far.lst)" = 1 ] &&
   grep -q "^[0-9A-F]* E9[0-9A-F ]*	jmp	\$000093$" far.lst; then
  echo "ok   the far branch made near"
else
  fail "far branch: $(grep 'jmp	\$000093' far.lst)"
fi
agree_with_objdump FAR FAR.nat far.lst

# A program whose code ends with a paragraph end: the fall-through label
# lies at the code's end.
asm ENDPE.zak <<EOF
        .program ENDPE
        .convflags 0x0002
        .stackwords 4
$frag_texts
$frag_descs
P-A:    .para A, 1
        .code
        PerformR P-A
        Stop 0
A:
$(show A)
        ParaEndR 1
EOF
check "code ending with a paragraph end" 0 "" "" -- "$objkit" -native --ia-32 -o ENDPE.nat ENDPE.zak
if [ -n "$host" ] && run "$natimage" ENDPE.nat ENDPE.img; then
  check "code ending with a paragraph end, in the host" 0 "A" "" -- "$host" ENDPE.img
fi

# A USE declarative (information-block word 26) is an entry paragraph:
# its paragraph end has code although nothing PERFORMs it, takes the
# return point -1 the runtime leaves there and leaves the program with 3;
# its paragraph-table entry holds its native offset. In the host it runs
# first as the runtime runs a declarative, then the program from its start
# falls through its end (no return point pending).
for mode in NR R; do
  asm DECL$mode.zak <<EOF
        .program DECL$mode
        .convflags $([ $mode = R ] && echo 0x0002 || echo 0)
        .stackwords 4
        .info 26, 2, P-A
$frag_texts
$frag_descs
P-A:    .para A, 1
        .code
$(show E)
A:
$(show A)
        ParaEnd$mode 1
        Stop 0
EOF
  run "$objkit" -native --ia-32 -l -o DECL$mode.nat DECL$mode.zak
  cp "$work/out" decl$mode.lst
  if grep -q "^; 00000[0-9A-F]: ParaEnd$mode 0001\$" decl$mode.lst && grep -q "cmp	e[a-z][a-z], FFFFFFFFh" decl$mode.lst &&
     grep -q "mov	eax, 00000003h" decl$mode.lst; then
    echo "ok   the declarative's paragraph end takes -1 (ParaEnd$mode)"
  else
    fail "declarative paragraph end (ParaEnd$mode)"
  fi
  agree_with_objdump DECL$mode DECL$mode.nat decl$mode.lst
  word=$(be16 DECL$mode.nat $(( ($(be16 DECL$mode.nat 248) - 1) * 256 + 26 )))
  if [ -n "$host" ] && run "$natimage" DECL$mode.nat DECL$mode.img; then
    check "the declarative run as the runtime runs it (ParaEnd$mode)" 0 \
      "A${nl}paragraph $word returned 3${nl}end${nl}A" "" -- "$host" DECL$mode.img "$word"
  fi
done

# No target word: the warning, the input untouched.
cp TWICE.orig prog.obj
check "no target" 0 "" "native code not supported on current host" -- "$objkit" -native prog.obj
cmp -s prog.obj TWICE.orig && echo "ok   no target leaves the input" || fail "no target changed the input"
check "the IA-64 word installs nothing" 0 "" "native code not supported on current host" -- \
  "$objkit" -native --ia-64 prog.obj
cmp -s prog.obj TWICE.orig && echo "ok   --ia-64 leaves the input" || fail "--ia-64 changed the input"

# At-sign names for several files; a fixed name refused.
cp TWICE.orig a.obj
cp THRU.orig b.obj
check "-o @.nat" 0 "" "" -- "$objkit" -native --ia-32 -o @.nat a.obj b.obj
[ -f a.nat ] && [ -f b.nat ] && cmp -s a.obj TWICE.orig && echo "ok   a.nat and b.nat" || fail "at-sign outputs"
check "a fixed name for two files" 3 "" "fixed output name not allowed when translating multiple files" -- \
  "$objkit" -native --ia-32 -o out.nat a.obj b.obj
[ ! -f out.nat ] && echo "ok   no out.nat" || fail "out.nat written"
check "usage" 3 "" "usage: native [args] object-file" -- "$objkit" -native --ia-32 -q a.obj

# The last target word wins; in place through a file renamed over the input.
cp TWICE.orig c.obj
check "--ppc then --ia-32" 0 "" "" -- "$objkit" -native --ppc --ia-32 c.obj
[ "$(od -An -tu1 -j101 -N1 c.obj | tr -d ' ')" = 1 ] && echo "ok   translated in place for IA-32" ||
  fail "in place"
check "already native" 0 "" "c.obj: already a native object" -- "$objkit" -native --ia-32 c.obj
ls NO* >/dev/null 2>&1 && fail "work file left" || echo "ok   no work file left"

# Segmentation is refused with no output.
asm SEG.zak <<EOF
        .program SEG
$frag_texts
        .code
        .byte 113, 0, 0
        Stop 0
EOF
cp SEG.zak seg.orig
check "JmpOVI" 2 "" "Segmentation not supported in native mode" -- "$objkit" -native --ia-32 -o seg.nat SEG.zak
[ ! -f seg.nat ] && cmp -s SEG.zak seg.orig && echo "ok   no output for JmpOVI" || fail "JmpOVI output"

# A program the translator cannot translate yet is copied unchanged beside
# a translated one, with a warning naming it.
asm MIX.zak <<EOF
        .program KEEP
$frag_texts
        .code
        .byte 224
        Stop 0
        .program GOOD
$frag_texts
        .code
        Stop 0
        .resource "logo.bmp"
        .type 2
        .ascii "BM"
        .space 30
EOF
check "ExitMethod kept" 0 "" "program KEEP kept as intermediate code: opcode E0 at offset 000000" -- \
  "$objkit" -native --ia-32 -o MIX.nat MIX.zak
keep=$(( $(od -An -tu1 -j42 -N1 MIX.zak | tr -d ' ') * 256 + $(od -An -tu1 -j43 -N1 MIX.zak | tr -d ' ') ))
if cmp -s -n $((keep * 256)) MIX.zak MIX.nat && [ "$(tail -c 51 MIX.nat | od -An -c | head -1 | tr -d ' ')" != "" ] &&
   [ "$(tail -c 32 MIX.nat | head -c 2)" = "BM" ]; then
  echo "ok   the kept program and the bitmap byte for byte"
else
  fail "kept program or bitmap"
fi

# Moves and fills, run in both: a MOVE of "ABC" into 6 bytes padded with
# spaces, MovD both ways (cut to 4, padded to 10; a "|" after the item
# keeps its spaces on the line), a MovLeadI with 3
# leading "0", fills of 16 (straight-line stores) and 17 bytes (the block
# form), a MovRM without reference modification, copies of 1, 2, 4 and 32
# bytes, some through the indirection table, and fills of 1, 2 and 4
# bytes.
asm MOVES.zak <<EOF
        .program MOVES
        .data
RC:     .init x"0000"
SRC:    .init "ABC"
DST:    .init "XXXXXX|"
L10:    .init "0123456789"
T4:     .init "wxyz"
L10B:   .init "9876543210|"
NUM:    .init "12"
Z5:     .init "?????"
F16:    .init "................"
F17:    .init "................."
C32:    .init "abcdefghijklmnopqrstuvwxyz012345"
D32:    .init "--------------------------------"
SM:     .init "ABCDEFGHIJKLM"
R3:     .init "ppp|"
        .desc
        .word 0
D-DST:  .descriptor type=10, size=7, at=DST
D-T4:   .descriptor type=10, size=4, at=T4
D-L10B: .descriptor type=10, size=11, at=L10B
D-Z5:   .descriptor type=10, size=5, at=Z5
D-F16:  .descriptor type=10, size=16, at=F16
D-F17:  .descriptor type=10, size=17, at=F17
D-D32:  .descriptor type=10, size=32, at=D32
D-SM:   .descriptor type=10, size=13, at=SM
D-R3:   .descriptor type=10, size=4, at=R3
        .code
        MovFill SRC, DST, 3, 3
$(show DST)
        MovD S-L10, S-T4
$(show T4)
        MovD S-T4, S-L10B
$(show L10B)
        MovRM S-L10, S-R3, 0
$(show R3)
        MovLeadI I-NUM, I-Z5, 2, 3, '0'
$(show Z5)
        Fill F16, '*', 16
$(show F16)
        Fill F17, '-', 17
$(show F17)
        MovI I-C32, I-D32, 32
$(show D32)
        Mov1I I-SM6, I-SM
        Mov2NXI I-SM6, I-SM
        Mov4 SM + 6, SM + 2
        Fill1 SM + 12, 'a'
        Fill2 SM + 10, 'b'
        Fill4 SM + 6, 'c'
$(show SM)
        Stop 0
I-NUM:  .indirect 0, NUM
I-Z5:   .indirect 0, Z5
I-C32:  .indirect 0, C32
I-D32:  .indirect 0, D32
I-SM:   .indirect 0, SM
I-SM6:  .indirect 0, SM + 6
S-L10:  .std 0, L10, 10, 10
S-T4:   .std 0, T4, 4, 10
S-L10B: .std 0, L10B, 10, 10
S-R3:   .std 0, R3, 3, 10
EOF
moves_expected="ABC   |${nl}0123${nl}0123      |${nl}012|${nl}00012${nl}****************${nl}-----------------${nl}abcdefghijklmnopqrstuvwxyz012345${nl}GHGHIJccccbba"
differential "moves and fills" MOVES "$moves_expected"
run "$objkit" -native --ia-32 -l -o MOVES.lst.nat MOVES.zak
cp "$work/out" moves.lst
lines_ok=1
for want in "MovFill 0002 0005 03 03" "MovD: <0001> <0002>			;size = 4, fill = 0" \
    "MovD: <0002> <0003>			;size = 4, fill = 6" "MovLeadI [0001] [0002] 02 03 30" "rep stosd" \
    "rep movsd" "Fill 002C 2A 10"; do
  grep -qF "$want" moves.lst || { lines_ok=0; echo "  missing: $want"; }
done
[ "$lines_ok" = 1 ] && echo "ok   the moves' listing" || fail "moves listing"
agree_with_objdump MOVES MOVES.lst.nat moves.lst
# The same lines with --noAlignedIndexing and --nohelpers.
if [ -n "$host" ]; then
  if run "$objkit" -native --ia-32 --noAlignedIndexing --nohelpers -o MOVES.opt.nat MOVES.zak &&
     run "$natimage" MOVES.opt.nat MOVES.opt.img; then
    check "moves and fills under --noAlignedIndexing --nohelpers" 0 "$moves_expected" "" -- "$host" MOVES.opt.img
  else
    fail "moves and fills with options: rc $rc"
  fi
fi
# MovRM inline stores 0 to "refmod" and copies; with --noInlineMovRM it
# calls movRM.
if grep -q "mov	\$refmod" moves.lst && ! grep -q ";movRM" moves.lst &&
   run "$objkit" -native --ia-32 --noInlineMovRM -l -o MOVES.rm.nat MOVES.zak && grep -q ";movRM" "$work/out"; then
  echo "ok   MovRM inline and through movRM"
else
  fail "MovRM forms"
fi

# Subscripts, run in both: display digits ("012" selects element 12 of
# 10-byte elements), 2-byte big-endian and native 4-byte subscripts, the
# second index on a target operand through the address table (formed on
# top of the index register), ConstIdx, a saved index taken again by
# ReuseIdx1 and RestoreIdx1, register A with SetIdx1, AddRegA, MultRegA and
# SetTmpIdx (two dimensions), regL with LdRegLOff and SetIdxL, and the
# large forms.
tbl=""
i=1; while [ $i -le 15 ]; do tbl="$tbl$(printf 'E%02d-------' $i)"; i=$((i + 1)); done
asm SUBS.zak <<EOF
        .program SUBS
        .data
RC:     .init x"0000"
TBL:    .init "$tbl"
NUM:    .init "012"
B2:     .init x"0003"
N4:     .init x"05000000"
OUT:    .init "??????????"
DST:    .init "abcdefgh"
        .desc
        .word 0
D-OUT:  .descriptor type=10, size=10, at=OUT
D-DST:  .descriptor type=10, size=8, at=DST
        .code
        SetIdx1Uns NUM, 10, -1, 3
        Mov TBL, OUT, 10
$(show OUT)
        SetIdx1Bin2I I-B2, 10, -1
        MovI I-TBL, I-OUT, 10
$(show OUT)
        SetIdx1Nat4I I-N4, 10, -1
        MovI I-TBL, I-OUT, 10
$(show OUT)
        SetIdx2Bin2I I-B2, 1, -1
        SetIdx1Uns NUM, 10, -1, 3
        MovI I-TBL, I-DST, 3
$(show DST)
        ConstIdx 30
        Mov TBL, OUT, 10
$(show OUT)
        SetIdx1Bin2Off0I I-B2, 10
        MovI I-TBL, I-OUT, 3
        ReuseIdx1
        MovI I-TBL, I-OUT3, 3
        RestoreIdx1 10, 0
        MovI I-TBL, I-OUT6, 3
$(show OUT)
        LdRegADirect 7
        SetIdx1 1, 10
        Mov TBL, OUT, 10
$(show OUT)
        AddRegA 2
        SetIdx1 1, 10
        Mov TBL, OUT, 10
$(show OUT)
        LdRegADirect 3
        MultRegA 4
        SetIdx1 0, 10
        Mov TBL, OUT, 10
$(show OUT)
        LdRegADirect 2
        SetTmpIdx 1, 50
        LdRegADirect 3
        SetIdx1 1, 10
        Mov TBL, OUT, 10
$(show OUT)
        LdRegLOff 0, 6
        SetIdxL 0, 10
        Mov TBL, OUT, 10
$(show OUT)
        SetIdx1BinLargeI I-B2, 10, -1, 2
        Mov TBL, OUT, 10
$(show OUT)
        SetIdx1Nat4LargeI I-N4, 10, -1
        Mov TBL, OUT, 10
$(show OUT)
        SetIdx1Bin2LargeI I-B2, 20, -1
        Mov TBL, OUT, 10
$(show OUT)
        Stop 0
I-TBL:  .indirect 0, TBL
I-B2:   .indirect 0, B2
I-N4:   .indirect 0, N4
I-OUT:  .indirect 0, OUT
I-DST:  .indirect 0, DST
I-OUT3: .indirect 0, OUT + 3
I-OUT6: .indirect 0, OUT + 6
EOF
subs_expected="E12-------${nl}E03-------${nl}E05-------${nl}abE12fgh${nl}E04-------${nl}E03E03E04-${nl}E08-------${nl}E10-------${nl}E12-------${nl}E14-------${nl}E06-------${nl}E03-------${nl}E05-------${nl}E05-------"
native_order SUBS N4
differential "subscripts" SUBS "$subs_expected"
run "$objkit" -native --ia-32 -l -o SUBS.lst.nat SUBS.zak
cp "$work/out" subs.lst
lines_ok=1
for want in " 0A FF 03" "SetIdx1Bin2I [0002] 0A FF" "SetIdx1Nat4I [0003] 0A FF" "ConstIdx 001E" \
    "ReuseIdx1" "RestoreIdx1 000A 00" "LdRegADirect 0007" "SetIdx1 0001 000A" "AddRegA 0002" "MultRegA 0004" \
    "SetTmpIdx 0001 0032" "LdRegLOff <0000> 00000006" "SetIdxL 0000 0000000A" "SetIdx1BinLargeI [0002] 000A FF 02" \
    "SetIdx1Nat4LargeI [0003] 000A FF" '$savedIndex0'; do
  grep -qF "$want" subs.lst || { lines_ok=0; echo "  missing: $want"; }
done
[ "$lines_ok" = 1 ] && echo "ok   the subscripts' listing" || fail "subscripts listing"
agree_with_objdump SUBS SUBS.lst.nat subs.lst

# SetIdx1Nat4I and SetIdx1Bin2I in loops over a table, run in both: the
# counters step through elements 1 to 3 (a native 4-byte counter tested
# with CmpNat4Imm4LtI, a 2-byte big-endian one with IncTstBinI).
asm LOOPS.zak <<EOF
        .program LOOPS
        .data
RC:     .init x"0000"
TBL:    .init "ONETWOSIX"
OUT:    .init "???"
N4:     .init x"01000000"
C2:     .init x"0000"
        .desc
        .word 0
D-OUT:  .descriptor type=10, size=3, at=OUT
TOP:    .word 3
        .code
L1:     SetIdx1Nat4I I-N4, 3, -1
        MovI I-TBL, I-OUT, 3
$(show OUT)
        IncNat4NXI I-N4
        CmpNat4Imm4LtI I-N4, 4
        JmpC L1
L2:     IncTstBinI I-C2, TOP
        JmpC D2
        SetIdx1Bin2I I-C2, 3, -1
        MovI I-TBL, I-OUT, 3
$(show OUT)
        Jmp L2
D2:     Stop 0
I-TBL:  .indirect 0, TBL
I-OUT:  .indirect 0, OUT
I-N4:   .indirect 0, N4
I-C2:   .indirect 0, C2
EOF
native_order LOOPS N4
differential "subscripts in loops" LOOPS "ONE${nl}TWO${nl}SIX${nl}ONE${nl}TWO${nl}SIX"

# MultiIdx and MultiIdx2 hand their subscript lists to nativeExtIdx through
# the operand stream (the host reports the service); both list as
# "MultiIdx".
asm MULTI.zak <<EOF
        .program MULTI
        .data
RC:     .init x"0000"
        .code
        MultiIdx 0x01
        .idx 0x40, 10, 2
        MultiIdx2 0x01
        .idx 0x40, 12, 3
        Stop 0
EOF
run "$objkit" -native --ia-32 -l -o MULTI.nat MULTI.zak
cp "$work/out" multi.lst
if grep -qF "; 000000: MultiIdx 0001 40 00 0A 00 02" multi.lst && grep -qF "; 000008: MultiIdx 0001 40 00 0C 00 03" multi.lst &&
   [ "$(grep -c ";nativeExtIdx" multi.lst)" = 2 ]; then
  echo "ok   MultiIdx through nativeExtIdx"
else
  fail "MultiIdx listing"
fi
agree_with_objdump MULTI MULTI.nat multi.lst
if [ -n "$host" ] && run "$natimage" MULTI.nat MULTI.img; then
  check "MultiIdx in the host" 99 "service 44" "" -- "$host" MULTI.img
fi

# The second-index forms, SetIdxL's targets and the decimal subscripts
# through SetDecIndex: listing lines, an element size of 0 clearing the
# register, and objdump agrees with every instruction.
asm IDXTWO.zak <<EOF
        .program IDXTWO
        .data
RC:     .init x"0000"
NUM:    .init "012"
B2:     .init x"0003"
N4:     .init x"05000000"
        .desc
        .word 0
        .code
        SetIdx2Uns NUM, 10, -1, 3
        SetIdx2UnsI I-NUM, 10, -1, 3
        SetIdx2Bin2LargeI I-B2, 300, -1
        SetIdx2BinLargeI I-B2, 300, -1, 2
        SetIdx2Nat4I I-N4, 12, -1
        SetIdx2Nat4LargeI I-N4, 500, -1
        SetIdx2Bin2Off0I I-B2, 7
        SetIdx2Nat4Off0I I-N4, 0
        SetIdx2 2, 9
        ConstIdx2 6
        RestoreIdx2 2, 2
        ReuseIdx2
        SetIdxL 1, 10
        SetIdxL 2, 10
        SetIdx1DecLargeI I-NUM, 10, -1, 3
        SetIdx2DecLargeI I-NUM, 10, -1, 3
        Stop 0
I-NUM:  .indirect 0, NUM
I-B2:   .indirect 0, B2
I-N4:   .indirect 0, N4
EOF
run "$objkit" -native --ia-32 -l -o IDXTWO.nat IDXTWO.zak
cp "$work/out" idxtwo.lst
lines_ok=1
for want in "; 000006: SetIdx2UnsI [0001] 0A FF 03" "; 000012: SetIdx2BinLargeI [0002] 012C FF 02" \
    "; 000028: SetIdx2Nat4Off0I [0003] 00" "; 000034: RestoreIdx2 0002 02" "; 000038: ReuseIdx2" \
    "; 000040: SetIdxL 0002 0000000A" "; 00004E: SetIdx2DecLargeI [0001] 000A FF 03" "xor	edi, edi" \
    ";SetDecIndex" '$savedIndex2' '$tmpIndex'; do
  grep -qF "$want" idxtwo.lst || { lines_ok=0; echo "  missing: $want"; }
done
[ "$lines_ok" = 1 ] && echo "ok   the second-index forms' listing" || fail "second-index listing"
agree_with_objdump IDXTWO IDXTWO.nat idxtwo.lst

# Compares followed by JmpC and JmpNC, run in both; each prints T when its
# jump is taken, else F. Alphanumeric compares for equality and order
# (padding against spaces, CmpD for "below" and over 10 bytes), big-endian
# binaries deciding on the sign byte, fill compares, numeric compares of
# binaries with a scale, and a counting loop on a native binary.
cmp_case() { # LABEL JUMP INSTRUCTION...
  l=$1 j=$2
  shift 2
  echo "        $*"
  echo "        $j T$l"
  show F
  echo "        Jmp E$l"
  echo "T$l:"
  show T
  echo "E$l:"
}
asm CMPS.zak <<EOF
        .program CMPS
        .data
RC:     .init x"0000"
TT:     .init "T"
TF:     .init "F"
TX:     .init "X"
ABC:    .init "ABC"
ABC2:   .init "ABC"
ABD:    .init "ABD"
ABCDE:  .init "ABCDE"
ABCSP:  .init "ABC  "
L10A:   .init "0123456789"
L10B:   .init "0123456780"
M1:     .init x"FFFFFFFF"
Z4:     .init x"00000000"
V5:     .init x"00000005"
V3:     .init x"00000003"
B3:     .init x"0003"
SP4:    .init "    "
N3:     .init x"0003"
N4:     .init x"00000000"
        .desc
        .word 0
D-T:    .descriptor type=10, size=1, at=TT
D-F:    .descriptor type=10, size=1, at=TF
D-X:    .descriptor type=10, size=1, at=TX
        .code
$(cmp_case 1 JmpC CmpEqI I-ABC, I-ABC2, 3)
$(cmp_case 2 JmpNC CmpEqI I-ABC, I-ABC2, 3)
$(cmp_case 3 JmpC CmpEqI I-ABC, I-ABD, 3)
$(cmp_case 4 JmpC CmpGtPadI I-ABCDE, I-ABC, 3, 2)
$(cmp_case 5 JmpNC CmpGtPadI I-ABCSP, I-ABC, 3, 2)
$(cmp_case 6 JmpC CmpD S-ABC, S-ABD, 128)
$(cmp_case 7 JmpNC CmpD S-ABC, S-ABD, 128)
$(cmp_case 8 JmpC CmpD S-L10A, S-L10B, 1)
$(cmp_case 9 JmpC CmpD S-L10B, S-L10A, 1)
$(cmp_case 10 JmpC CmpBinGtI I-M1, I-Z4, 4)
$(cmp_case 11 JmpNC CmpBinGtI I-M1, I-Z4, 4)
$(cmp_case 12 JmpC CmpBinGtI I-V5, I-V3, 4)
$(cmp_case 13 JmpC CmpBinLtI I-M1, I-Z4, 4)
$(cmp_case 14 JmpC CmpCnstEqI I-SP4, 32, 4)
$(cmp_case 15 JmpC CmpCnstGtI I-ABC, 65, 3)
$(cmp_case 16 JmpC Cmp2LtI I-ABC, I-ABD)
$(cmp_case 17 JmpC CmpNum32I S-V5, S-B3, 0x40, 0)
$(cmp_case 18 JmpC CmpNum32I S-B3, S-V5, 0x40, 0)
$(cmp_case 19 JmpC CmpNum32I S-V5, S-B3, 0x80, 3)
$(cmp_case 20 JmpC CmpNat2Imm2EqI I-N3, 0x0300)
LOOP:   CmpNat4Imm4LtI I-N4, 3
        JmpNC DONE
$(show X)
        IncNat4NXI I-N4
        Jmp LOOP
DONE:   Stop 0
I-ABC:  .indirect 0, ABC
I-ABC2: .indirect 0, ABC2
I-ABD:  .indirect 0, ABD
I-ABCDE: .indirect 0, ABCDE
I-ABCSP: .indirect 0, ABCSP
I-M1:   .indirect 0, M1
I-Z4:   .indirect 0, Z4
I-V5:   .indirect 0, V5
I-V3:   .indirect 0, V3
I-B3:   .indirect 0, B3
I-SP4:  .indirect 0, SP4
I-N4:   .indirect 0, N4
I-N3:   .indirect 0, N3
S-ABC:  .std 0, ABC, 3, 10
S-ABD:  .std 0, ABD, 3, 10
S-L10A: .std 0, L10A, 10, 10
S-L10B: .std 0, L10B, 10, 10
S-V5:   .std 0, V5, 4, 30, 9, 0
S-B3:   .std 0, B3, 2, 21, 4, 0
EOF
cmps_expected="T${nl}F${nl}F${nl}T${nl}T${nl}T${nl}F${nl}T${nl}F${nl}F${nl}T${nl}T${nl}T${nl}T${nl}T${nl}F${nl}T${nl}F${nl}F${nl}T${nl}X${nl}X${nl}X"
# Case 20 compares the native binary 0x0300 (N3) with 0x0300.
native_order CMPS N3
differential "compares" CMPS "$cmps_expected"
run "$objkit" -native --ia-32 -l -o CMPS.lst.nat CMPS.zak
cp "$work/out" cmps.lst
lines_ok=1
for want in "CmpEqI [0001] [0002] 03" "CmpGtPadI [0004] [0001] 03 02" "CmpD: <0001> <0002> 80		;size = 3" \
    "repe cmps" "CmpBinGtI [0006] [0007] 04" "CmpNum32I <0005> <0006> 40 00" "CmpNat4Imm4LtI [000C] 00000003"; do
  grep -qF "$want" cmps.lst || { lines_ok=0; echo "  missing: $want"; }
done
# Ordering compares of several bytes go byte by byte on IA-32; the sign
# byte of CmpBinGtI is compared before the rest.
grep -A3 "CmpBinGtI \[0006\]" cmps.lst | grep -q "movsx\|mov	al," || lines_ok=0
[ "$lines_ok" = 1 ] && echo "ok   the compares' listing" || fail "compares listing"
agree_with_objdump CMPS CMPS.lst.nat cmps.lst

# The other compare forms and the rest of the binary family, run in both.
asm CMPS2.zak <<EOF
        .program CMPS2
        .data
RC:     .init x"0000"
TT:     .init "T"
TF:     .init "F"
A1:     .init "A"
B1:     .init "B"
ABC:    .init "ABC"
ABD:    .init "ABD"
ABSP:   .init "AB "
AB:     .init "AB"
N4:     .init x"0A000000"
N2:     .init x"F6FF"
BM:     .init x"FFFE"
BP:     .init x"0001"
W2:     .init x"0100"
W2X:    .init x"0101"
W2Y:    .init x"0100"
S2:     .init x"0003"
D2:     .init x"00FE"
D2X:    .init x"0101"
S4:     .init x"00000100"
D4:     .init x"00000F00"
D4X:    .init x"00001000"
TBL:    .init "xxAByy"
        .desc
        .word 0
D-T:    .descriptor type=10, size=1, at=TT
D-F:    .descriptor type=10, size=1, at=TF
        .code
$(cmp_case 1 JmpC Cmp1EqI I-A1, I-A1)
$(cmp_case 2 JmpC Cmp1EqNXI I-A1, I-B1)
$(cmp_case 3 JmpC Cmp1GtI I-B1, I-A1)
$(cmp_case 4 JmpC Cmp1LtI I-B1, I-A1)
$(cmp_case 5 JmpC Cmp1EqNX A1, A1)
$(cmp_case 6 JmpC CmpEqPadI I-ABSP, I-AB, 2, 1)
$(cmp_case 7 JmpC CmpLtPadI I-ABC, I-AB, 2, 1)
$(cmp_case 8 JmpC Cmp2EqI I-ABC, I-ABD)
$(cmp_case 9 JmpC Cmp2GtI I-ABD, I-ABC)
$(cmp_case 10 JmpC CmpGtI I-ABD, I-ABC, 3)
$(cmp_case 11 JmpNC CmpLtI I-ABC, I-ABD, 3)
$(cmp_case 12 JmpC CmpCnstLtI I-ABC, 66, 3)
$(cmp_case 13 JmpC CmpNat4Imm2GtI I-N4, 9)
$(cmp_case 14 JmpC CmpNat4Imm2LtI I-N4, 0xFFFF)
$(cmp_case 15 JmpC CmpNat2Imm2LtI I-N2, 0xFFF7)
$(cmp_case 16 JmpC CmpNat2Imm2GtI I-N2, 0xFFF7)
$(cmp_case 17 JmpC CmpBinLtI I-BM, I-BP, 2)
$(cmp_case 18 JmpNC CmpBinGtI I-BP, I-BP, 2)
        DecNat4NXI I-N4
$(cmp_case 19 JmpC CmpNat4Imm2EqI I-N4, 9)
        IncBin2NXI I-W2
$(cmp_case 20 JmpC CmpEqI I-W2, I-W2X, 2)
        DecBin2NX W2
$(cmp_case 21 JmpC CmpEqI I-W2, I-W2Y, 2)
        AddBin2I I-S2, I-D2
$(cmp_case 22 JmpC CmpEqI I-D2, I-D2X, 2)
        AddBin4 S4, D4
$(cmp_case 23 JmpC CmpEqI I-D4, I-D4X, 4)
        ConstIdx 2
        ConstIdx2 0
$(cmp_case 24 JmpC CmpEqI I-TBL, I-AB, 2)
        Stop 0
I-A1:   .indirect 0, A1
I-B1:   .indirect 0, B1
I-ABC:  .indirect 0, ABC
I-ABD:  .indirect 0, ABD
I-ABSP: .indirect 0, ABSP
I-AB:   .indirect 0, AB
I-N4:   .indirect 0, N4
I-N2:   .indirect 0, N2
I-BM:   .indirect 0, BM
I-BP:   .indirect 0, BP
I-W2:   .indirect 0, W2
I-W2X:  .indirect 0, W2X
I-W2Y:  .indirect 0, W2Y
I-S2:   .indirect 0, S2
I-D2:   .indirect 0, D2
I-D2X:  .indirect 0, D2X
I-D4:   .indirect 0, D4
I-D4X:  .indirect 0, D4X
I-TBL:  .indirect 0, TBL
EOF
cmps2_expected="T${nl}F${nl}T${nl}F${nl}T${nl}T${nl}F${nl}T${nl}F${nl}T${nl}F${nl}T${nl}T${nl}F${nl}T${nl}F${nl}T${nl}T${nl}T${nl}T${nl}T${nl}T${nl}T${nl}T"
native_order CMPS2 N4 N2
differential "the other compare forms and binary instructions" CMPS2 "$cmps2_expected"
run "$objkit" -native --ia-32 -l -o CMPS2.lst.nat CMPS2.zak
cp "$work/out" cmps2.lst
agree_with_objdump CMPS2 CMPS2.lst.nat cmps2.lst

# Items past the plain-offset limit go through the address table and the
# descriptor table: a move whose target is addressed in register 3 over a
# live second index (both edi on IA-32) forms the address on top of the
# index, and so does a compare's second operand; MovD and CmpD take their
# addresses from "$stdDesc". Under --flatData the same items are direct
# offsets. Both print the interpreter's lines.
asm FAR64.zak <<EOF
        .program FAR64
        .data
RC:     .init x"0000"
TT:     .init "T"
TF:     .init "F"
OUT:    .init "??????"
NUM:    .init "002"
NTBL:   .init "aaabbbccc"
NDST:   .init "------"
PAD:    .space 65536
FTBL:   .space 9
FDST:   .space 6
        .desc
        .word 0
D-T:    .descriptor type=10, size=1, at=TT
D-F:    .descriptor type=10, size=1, at=TF
D-OUT:  .descriptor type=10, size=6, at=OUT
        .code
        MovNXI I-NTBL, I-FTBL, 9
        MovNXI I-NDST, I-FDST, 6
        SetIdx2Uns NUM, 3, -1, 3
        SetIdx1Uns NUM, 3, -1, 3
        MovI I-FTBL, I-FDST, 3
        MovI I-FDST, I-OUT, 6
$(show OUT)
        SetIdx2Uns NUM, 3, -1, 3
$(cmp_case 1 JmpC CmpEqI I-BBB, I-FTBL, 3)
        SetIdx2Uns NUM, 3, -1, 3
$(cmp_case 2 JmpC CmpEqI I-BBB, I-FDST, 3)
        MovD S-FTBL, S-OUT
$(show OUT)
$(cmp_case 3 JmpC CmpD S-OUT, S-FTBL, 0)
        Stop 0
I-FTBL: .indirect 0, FTBL
I-FDST: .indirect 0, FDST
I-OUT:  .indirect 0, OUT
I-BBB:  .indirect 0, OUT + 3
I-NTBL: .indirect 0, NTBL
I-NDST: .indirect 0, NDST
S-FTBL: .std 0, FTBL, 9, 10
S-OUT:  .std 0, OUT, 6, 10
EOF
far_expected="---bbb${nl}T${nl}T${nl}aaabbb${nl}T"
differential "items past the plain-offset limit" FAR64 "$far_expected"
run "$objkit" -native --ia-32 -l -o FAR64.lst.nat FAR64.zak
cp "$work/out" far64.lst
grep -q "add	edi, esi" far64.lst && echo "ok   the address formed on top of the second index" ||
  fail "no in-place address in the listing"
grep -q 'esi, [$][$]stdDesc\[ebp\]' far64.lst && echo "ok   descriptor addresses from \$stdDesc" ||
  fail "no \$stdDesc load in the listing"
agree_with_objdump FAR64 FAR64.lst.nat far64.lst
if [ -n "$host" ] && run "$objkit" -native --ia-32 --flatData -o FAR64.flat.nat FAR64.zak &&
   run "$natimage" FAR64.flat.nat FAR64.flat.img; then
  check "items past the plain-offset limit under --flatData" 0 "$far_expected" "" -- "$host" FAR64.flat.img
fi

# Binary increments, additions and immediate stores, run in both and shown
# through compares (T when equal): IncBin2NX of 00FF giving 0100, DecBin2NXI
# back, IncBinI and DecBinI over 3 bytes, AddBin2, AddBin4I, AddBinI of a
# 2-byte item into a 4-byte one with carry and with a negative source,
# AddUnsBinI, the three immediate stores, and IncTstBinI against a limit
# (no helper), which leaves the counter in register A.
bin_case() { # LABEL ITEM-INDIRECT EXPECTED-INDIRECT LENGTH
  cmp_case "$1" JmpC CmpEqI "$2", "$3", "$4"
}
asm BINS.zak <<EOF
        .program BINS
        .data
RC:     .init x"0000"
TT:     .init "T"
TF:     .init "F"
W1:     .init x"00FF"
W1X:    .init x"0100"
W1Y:    .init x"00FF"
X3:     .init x"00FFFF"
X3X:    .init x"010000"
X3Y:    .init x"00FFFF"
A2:     .init x"00FF"
B2:     .init x"0001"
A4:     .init x"00010002"
B4:     .init x"00020003"
B4X:    .init x"00030005"
S2:     .init x"0001"
D4:     .init x"0000FFFF"
D4X:    .init x"00010000"
M2:     .init x"FFFF"
P4:     .init x"00000005"
P4X:    .init x"00000004"
U4:     .init x"00000001"
U4X:    .init x"00010000"
N4:     .init x"00000000"
N2:     .init x"0000"
CNT:    .init x"0002"
TBL:    .init "abcdefgh"
OUT:    .init "?"
        .desc
        .word 0
D-T:    .descriptor type=10, size=1, at=TT
D-F:    .descriptor type=10, size=1, at=TF
D-OUT:  .descriptor type=10, size=1, at=OUT
TOP:    .word 3
        .code
        IncBin2NX W1
$(bin_case 1 I-W1 I-W1X 2)
        DecBin2NXI I-W1
$(bin_case 2 I-W1 I-W1Y 2)
        IncBinI I-X3, 3
$(bin_case 3 I-X3 I-X3X 3)
        DecBinI I-X3, 3
$(bin_case 4 I-X3 I-X3Y 3)
        AddBin2 B2, A2
$(bin_case 5 I-A2 I-W1X 2)
        AddBin4I I-A4, I-B4
$(bin_case 6 I-B4 I-B4X 4)
        AddBinI I-S2, I-D4, 2, 2
$(bin_case 7 I-D4 I-D4X 4)
        AddBinI I-M2, I-P4, 2, 2
$(bin_case 8 I-P4 I-P4X 4)
        AddUnsBinI I-M2, I-U4, 2, 2
$(bin_case 9 I-U4 I-U4X 4)
        MovImm2Nat4I I-N4, 0xFFFE
$(cmp_case 10 JmpC CmpNat4Imm4EqI I-N4, 0xFFFFFFFE)
        MovImm4Nat4I I-N4, 0x12345678
$(cmp_case 11 JmpC CmpNat4Imm4EqI I-N4, 0x12345678)
        MovImm2Nat2I I-N2, 0x1234
$(cmp_case 12 JmpC CmpNat2Imm2EqI I-N2, 0x1234)
$(cmp_case 13 JmpC IncTstBinI I-CNT, TOP)
$(cmp_case 14 JmpC IncTstBinI I-CNT, TOP)
        SetIdx1 1, 1
        Mov TBL - 1, OUT, 1
$(show OUT)
        Stop 0
I-W1:   .indirect 0, W1
I-W1X:  .indirect 0, W1X
I-W1Y:  .indirect 0, W1Y
I-X3:   .indirect 0, X3
I-X3X:  .indirect 0, X3X
I-X3Y:  .indirect 0, X3Y
I-A2:   .indirect 0, A2
I-A4:   .indirect 0, A4
I-B4:   .indirect 0, B4
I-B4X:  .indirect 0, B4X
I-S2:   .indirect 0, S2
I-D4:   .indirect 0, D4
I-D4X:  .indirect 0, D4X
I-M2:   .indirect 0, M2
I-P4:   .indirect 0, P4
I-P4X:  .indirect 0, P4X
I-U4:   .indirect 0, U4
I-U4X:  .indirect 0, U4X
I-N4:   .indirect 0, N4
I-N2:   .indirect 0, N2
I-CNT:  .indirect 0, CNT
EOF
bins_expected="T${nl}T${nl}T${nl}T${nl}T${nl}T${nl}T${nl}T${nl}T${nl}T${nl}T${nl}T${nl}F${nl}T${nl}d"
differential "binary increments, additions and immediates" BINS "$bins_expected"
run "$objkit" -native --ia-32 -l -o BINS.lst.nat BINS.zak
cp "$work/out" bins.lst
lines_ok=1
for want in "IncBin2NX " "AddBinI [000B] [000C] 02 02" "MovImm4Nat4I [0013] 12345678" "IncTstBinI [0015] 0007 (top = 3)" \
    "adc	04h[ebx], 00h" "bswap	eax"; do
  grep -qF "$want" bins.lst || { lines_ok=0; echo "  missing: $want"; }
done
grep -q ";incTstBin" bins.lst && lines_ok=0
[ "$lines_ok" = 1 ] && echo "ok   the binary instructions' listing" || fail "binary listing"
agree_with_objdump BINS BINS.lst.nat bins.lst
# IncTstBinI without a limit word goes to the runtime's incTstBin.
asm TSTB.zak <<EOF
        .program TSTB
        .data
RC:     .init x"0000"
CNT:    .init x"0002"
        .code
        IncTstBinI I-CNT, 0
        Stop 0
I-CNT:  .indirect 0, CNT
EOF
if [ -n "$host" ] && run "$objkit" -native --ia-32 -o TSTB.nat TSTB.zak && run "$natimage" TSTB.nat TSTB.img; then
  check "IncTstBinI through incTstBin" 99 "service 67" "" -- "$host" TSTB.img
fi

# The local routines, run in both: IncUnsDecI on "0129" and "999" through
# _incUnsDec, and numeric compares whose display and packed operands load
# through the _load32 routines (each body once, after the last
# instruction): a 5-digit display item against a packed and a binary item
# with a scale of 3, separate and included signs, and CmpNum64I of an
# unsigned display item against a negative binary, decided without the
# compare.
asm NUMS.zak <<EOF
        .program NUMS
        .data
RC:     .init x"0000"
TT:     .init "T"
TF:     .init "F"
C4:     .init "0129"
C3:     .init "999"
DISP5:  .init "00012"
PACK:   .init x"12345C"
NPACK:  .init x"12345D"
BIN:    .init x"00003000"
NEG:    .init x"FFFFFFFE"
NSS:    .init "42-"
NEG42:  .init x"FFFFFFD6"
NIS3:   .init "123"
B123:   .init x"007B"
        .desc
        .word 0
D-T:    .descriptor type=10, size=1, at=TT
D-F:    .descriptor type=10, size=1, at=TF
D-C4:   .descriptor type=10, size=4, at=C4
D-C3:   .descriptor type=10, size=3, at=C3
        .code
        IncUnsDecI I-C4, 4
$(show C4)
        IncUnsDecI I-C3, 3
$(show C3)
$(cmp_case 1 JmpC CmpNum32I S-DISP5, S-PACK, 0x40, 3)
$(cmp_case 2 JmpC CmpNum32I S-DISP5, S-BIN, 0x80, 3)
$(cmp_case 3 JmpC CmpNum32I S-DISP5, S-NPACK, 0x40, 0)
$(cmp_case 4 JmpC CmpNum32I S-NSS, S-NEG42, 0, 0)
$(cmp_case 5 JmpC CmpNum32I S-NIS3, S-B123, 0, 0)
$(cmp_case 6 JmpC CmpNum64I S-DISP5, S-NEG, 0x80, 0)
$(cmp_case 7 JmpNC CmpNum64I S-DISP5, S-NEG, 0x80, 0)
$(cmp_case 8 JmpC CmpNum64I S-DISP5, S-NEG, 0x40, 0)
$(cmp_case 9 JmpC CmpNum64I S-DISP5, S-PACK, 0x80, 0)
        Stop 0
I-C4:   .indirect 0, C4
I-C3:   .indirect 0, C3
S-DISP5: .std 0, DISP5, 5, 16, 5, 0
S-PACK: .std 0, PACK, 3, 26, 5, 0
S-NPACK: .std 0, NPACK, 3, 26, 5, 0
S-BIN:  .std 0, BIN, 4, 30, 9, 0
S-NEG:  .std 0, NEG, 4, 30, 9, 0
S-NSS:  .std 0, NSS, 3, 18, 2, 0
S-NEG42: .std 0, NEG42, 4, 30, 9, 0
S-NIS3: .std 0, NIS3, 3, 24, 3, 0
S-B123: .std 0, B123, 2, 21, 4, 0
EOF
nums_expected="0130${nl}000${nl}F${nl}T${nl}T${nl}T${nl}T${nl}F${nl}T${nl}T${nl}T"
differential "local routines" NUMS "$nums_expected"
run "$objkit" -native --ia-32 -l -o NUMS.lst.nat NUMS.zak
cp "$work/out" nums.lst
lines_ok=1
for name in _incUnsDec _load32NSU_5 _load32NPS_5 _load32NSS_2 _load32NIS_3; do
  [ "$(grep -c "^; [0-9A-F]*: $name\$" nums.lst)" = 1 ] || { lines_ok=0; echo "  body of $name not once"; }
done
# The bodies follow the last instruction.
last=$(grep -n "^; [0-9A-F]*: Stop 0000" nums.lst | cut -d: -f1)
first_body=$(grep -n "^; [0-9A-F]*: _" nums.lst | head -1 | cut -d: -f1)
[ -n "$last" ] && [ -n "$first_body" ] && [ "$first_body" -gt "$last" ] || { lines_ok=0; echo "  bodies before the end"; }
[ "$lines_ok" = 1 ] && echo "ok   each routine body once, after the last instruction" || fail "routine bodies"
agree_with_objdump NUMS NUMS.lst.nat nums.lst
# Under --nohelpers IncUnsDecI calls incUnsDec.
run "$objkit" -native --ia-32 --nohelpers -l -o NUMS.nh.nat NUMS.zak
grep -q ";incUnsDec" "$work/out" && ! grep -q "_incUnsDec" "$work/out" && echo "ok   IncUnsDecI under --nohelpers" ||
  fail "IncUnsDecI under --nohelpers"

# A MOVE and compares translated with --noInlineMovRM, --noAlignedIndexing
# and --nohelpers print the interpreter's lines too.
asm MOVCMP.zak <<EOF
        .program MOVCMP
        .data
RC:     .init x"0000"
TT:     .init "T"
TF:     .init "F"
SRC:    .init "ABC"
DST:    .init "XXXXXX|"
WANT:   .init "ABC   "
TBL:    .init "aaabbbcccddd"
NUM:    .init "003"
OUT:    .init "???"
        .desc
        .word 0
D-T:    .descriptor type=10, size=1, at=TT
D-F:    .descriptor type=10, size=1, at=TF
D-DST:  .descriptor type=10, size=7, at=DST
D-OUT:  .descriptor type=10, size=3, at=OUT
        .code
        MovFill SRC, DST, 3, 3
$(show DST)
$(cmp_case 1 JmpC CmpEqI I-DST, I-WANT, 6)
$(cmp_case 2 JmpNC CmpD S-DST, S-WANT, 0)
        SetIdx1Uns NUM, 3, -1, 3
        Mov TBL, OUT, 3
$(show OUT)
        SetIdx2Uns NUM, 3, -1, 3
$(cmp_case 3 JmpC CmpEqI I-OUT, I-TBL, 3)
        Stop 0
I-DST:  .indirect 0, DST
I-WANT: .indirect 0, WANT
I-OUT:  .indirect 0, OUT
I-TBL:  .indirect 0, TBL
S-DST:  .std 0, DST, 6, 10
S-WANT: .std 0, WANT, 6, 10
EOF
movcmp_expected="ABC   |${nl}T${nl}F${nl}ccc${nl}T"
differential "a move and compares" MOVCMP "$movcmp_expected"
if [ -n "$host" ]; then
  if run "$objkit" -native --ia-32 --noInlineMovRM --noAlignedIndexing --nohelpers -o MOVCMP.opt.nat MOVCMP.zak &&
     run "$natimage" MOVCMP.opt.nat MOVCMP.opt.img; then
    check "a move and compares under --noInlineMovRM --noAlignedIndexing --nohelpers" 0 "$movcmp_expected" "" -- \
      "$host" MOVCMP.opt.img
  else
    fail "a move and compares with options: rc $rc"
  fi
fi

# A library of two programs and a bitmap: two translated programs and the
# bitmap byte for byte, in order.
asm LIB2.zak <<EOF
        .program ONE
$frag_texts
        .code
        Stop 0
        .program TWO
$frag_texts
        .code
        Stop 1
        .resource "logo.bmp"
        .type 2
        .ascii "BM"
        .space 30
EOF
check "a library of two programs and a bitmap" 0 "" "" -- "$objkit" -native --ia-32 -o LIB2.nat LIB2.zak
one=$(( $(be16 LIB2.nat 42) * 256 ))
two=$(( $(be16 LIB2.nat $((one + 42))) * 256 ))
bitmap=$(( $(wc -c <LIB2.zak) - $(be16 LIB2.zak 42) * 256 - $(be16 LIB2.zak $(( $(be16 LIB2.zak 42) * 256 + 42 ))) * 256 ))
if [ "$(od -An -tu1 -j101 -N1 LIB2.nat | tr -d ' ')" = 1 ] &&
   [ "$(od -An -tu1 -j$((one + 101)) -N1 LIB2.nat | tr -d ' ')" = 1 ] &&
   [ "$(tail -c "$bitmap" LIB2.nat | od -An -tx1 | tr -d ' \n')" = "$(tail -c "$bitmap" LIB2.zak | od -An -tx1 | tr -d ' \n')" ] &&
   [ $((one + two + bitmap)) = "$(wc -c <LIB2.nat | tr -d ' ')" ]; then
  echo "ok   two translated programs and the bitmap"
else
  fail "library of two programs"
fi

# A class program is kept as it is, with a warning naming it.
asm CLS.zak <<EOF
        .program CLS
        .version 80
        .class
$frag_texts
        .code
        Stop 0
EOF
check "a class program" 0 "" "program CLS kept as intermediate code: a class program" -- \
  "$objkit" -native --ia-32 -o CLS.nat CLS.zak
cmp -s CLS.zak CLS.nat && echo "ok   the class program byte for byte" || fail "class program changed"

# A damaged object translated in place: exit 3, the input unchanged, no
# work file.
asm DAM.zak <<EOF
        .program DAM
$frag_texts
$frag_descs
P-X:    .para X, 1
        .code
        PerformR P-X
        Stop 0
X:      ParaEndR 1
EOF
# The paragraph entry (word 11) gets code address 1, inside PerformR.
printf '\000\000\000\001' | dd of=DAM.zak bs=1 seek=$(( ($(od -An -tu1 -j24 -N1 DAM.zak | tr -d ' ') * 256 + $(od -An -tu1 -j25 -N1 DAM.zak | tr -d ' ') - 1) * 256 + 11 * 2 )) conv=notrunc 2>/dev/null
cp DAM.zak dam.orig
mkdir -p tmp
check "damaged object in place" 3 "" "Corrupted program" -- env TMPDIR="$work/tmp" A_TMPDIR="$work/tmp" \
  "$objkit" -native --ia-32 DAM.zak
cmp -s DAM.zak dam.orig && ! ls NO* NP* NC* >/dev/null 2>&1 && [ -z "$(ls tmp)" ] &&
  echo "ok   damaged input kept, no work file" ||
  fail "damaged input"

# A failed translation into an output that is not a file (a pipe here, as
# /dev/null would be) leaves it where it is.
mkfifo dam.pipe
check "damaged object into a pipe" 3 "" "" -- "$objkit" -native --ia-32 -o dam.pipe dam.orig
[ -p dam.pipe ] && echo "ok   the pipe named as output kept" || fail "the pipe named as output was removed"

# A code block past the program's end is damage too, with the same ending.
cp dam.orig DAM2.zak
printf '\000\310' | dd of=DAM2.zak bs=1 seek=12 conv=notrunc 2>/dev/null
cp DAM2.zak dam2.orig
check "code block outside the program" 3 "" "" -- env TMPDIR="$work/tmp" A_TMPDIR="$work/tmp" \
  "$objkit" -native --ia-32 DAM2.zak
cmp -s DAM2.zak dam2.orig && ! ls NO* >/dev/null 2>&1 && [ -z "$(ls tmp)" ] &&
  echo "ok   damaged header: input kept, no work file" || fail "damaged header"

# A disk that fills while the output is written: "Disk full", exit 3, no
# output left; in place the input stays as it was and no work file is
# left. The file size limit makes every write past it fail.
cp MOVES.zak full.zak
cp full.zak full.orig
mkdir -p fulltmp
check "disk full on the output" 3 "" "Disk full" -- sh -c 'trap "" XFSZ; ulimit -f 2; exec "$@"' sh \
  env TMPDIR="$work/fulltmp" A_TMPDIR="$work/fulltmp" "$objkit" -native --ia-32 -o full.nat full.zak
[ ! -f full.nat ] && [ -z "$(ls fulltmp)" ] && echo "ok   no output left by a full disk" || fail "full disk left output"
check "disk full in place" 3 "" "Disk full" -- sh -c 'trap "" XFSZ; ulimit -f 2; exec "$@"' sh \
  env TMPDIR="$work/fulltmp" A_TMPDIR="$work/fulltmp" "$objkit" -native --ia-32 full.zak
cmp -s full.zak full.orig && ! ls NO* >/dev/null 2>&1 && [ -z "$(ls fulltmp)" ] &&
  echo "ok   a full disk leaves the input as it was" || fail "full disk in place"

# Binary work-register arithmetic: loads into r0..r15 and xr0..xr15, the
# operations, and stores into display, packed and binary items, each
# inline in the translation. Expected lines: 12345 + 678; -7, -8, 7 over
# 4 and 7 over -2 truncated toward zero; 1 times 10^10 in 32 bits; -5
# into an unsigned item with and without its absolute value; packed -123;
# a big-endian binary store; the split 64-bit compares; a 6-byte binary
# against the same value of 4 bytes; a subtraction that borrows from the
# high word; 3 - 3 and 0xFFFFFFFF + 1 in 64 bits.
asm ARITH.zak <<EOF
        .program ARITH
        .data
RC:     .init x"0000"
TT:     .init "T"
TF:     .init "F"
N5:     .init "12345"
N3:     .init "678"
OUT5:   .init "?????"
BM7:    .init x"FFFFFFF9"
BM8:    .init x"FFFFFFF8"
B7:     .init x"00000007"
B1:     .init x"00000001"
BM5:    .init x"FFFFFFFB"
B0:     .init x"00000000"
B5:     .init x"00000005"
PK:     .init x"123D"
SD3:    .init "????"
OUT10:  .init "??????????"
U3:     .init "???"
BE6:    .init x"FFFFFFFFFFFE"
BM2:    .init x"FFFFFFFE"
BIG6:   .init x"000100000002"
B3:     .init x"00000003"
UFF:    .init x"FFFFFFFF"
BOUT:   .init x"00000000"
BIG0:   .init x"000100000000"
        .desc
        .word 0
D-T:    .descriptor type=10, size=1, at=TT
D-F:    .descriptor type=10, size=1, at=TF
D-OUT5: .descriptor type=10, size=5, at=OUT5
D-SD3:  .descriptor type=10, size=4, at=SD3
D-OUT10: .descriptor type=10, size=10, at=OUT10
D-U3:   .descriptor type=10, size=3, at=U3
        .code
        Ld32I S-N5, 1
        Ld32I S-N3, 2
        Math32 0x2130
        St32I S-OUT5, 3
$(show OUT5)
        Ld32I S-BM7, 1
        MathCnst32 0x0413
        St32I S-SD3, 1
$(show SD3)
        Ld32I S-BM8, 1
        MathCnst32 0x0413
        St32I S-SD3, 1
$(show SD3)
        Ld32I S-B7, 1
        MathCnst32 0x0413
        St32I S-SD3, 1
$(show SD3)
        Ld32I S-B7, 1
        MathCnst32 0xFE13
        St32I S-SD3, 1
$(show SD3)
        Ld32I S-B1, 4
        MathCnst32 0x0A45
        St32I S-OUT10, 4
$(show OUT10)
        Ld32I S-BM5, 2
        St32I S-U3, 2
$(show U3)
        Ld32I S-BM5, 2
        St32I S-U3, 0x82
$(show U3)
        Ld32I S-PK, 0
        St32I S-SD3, 0
$(show SD3)
        Ld32I S-BM5, 5
        St32I S-BOUT, 5
        Ld32I S-BOUT, 6
        St32I S-SD3, 6
$(show SD3)
        Ld64I S-UFF, 1
        Ld64I S-B0, 2
        Ld64I S-BM7, 3
$(cmp_case 1 JmpC Math64 0x2306)
$(cmp_case 2 JmpC Math64 0x3206)
$(cmp_case 3 JmpNC Math64 0x3209)
$(cmp_case 4 JmpC Math64 0x1206)
        Ld64I S-BE6, 4
        Ld64I S-BM2, 5
$(cmp_case 5 JmpC Math64 0x5404)
        Ld64I S-BIG6, 6
        Ld64I S-B3, 7
        Math64 0x7681
        Ld64I S-UFF, 9
$(cmp_case 6 JmpC Math64 0x9804)
        St64I S-BOUT, 8
        Ld32I S-BOUT, 10
        St32I S-SD3, 10
$(show SD3)
        MathCnst64 0x0371
$(cmp_case 7 JmpC Math64 0x2704)
        MathCnst64 0x0190
        Ld64I S-BIG0, 12
$(cmp_case 8 JmpC Math64 0xC904)
        Stop 0
S-N5:   .std 0, N5, 5, 16, 5, 0
S-N3:   .std 0, N3, 3, 16, 3, 0
S-OUT5: .std 0, OUT5, 5, 16, 5, 0
S-BM7:  .std 0, BM7, 4, 30, 9, 0
S-BM8:  .std 0, BM8, 4, 30, 9, 0
S-B7:   .std 0, B7, 4, 30, 9, 0
S-B1:   .std 0, B1, 4, 30, 9, 0
S-BM5:  .std 0, BM5, 4, 30, 9, 0
S-B0:   .std 0, B0, 4, 30, 9, 0
S-B5:   .std 0, B5, 4, 30, 9, 0
S-PK:   .std 0, PK, 2, 26, 3, 0
S-SD3:  .std 0, SD3, 4, 18, 3, 0
S-OUT10: .std 0, OUT10, 10, 16, 10, 0
S-U3:   .std 0, U3, 3, 16, 3, 0
S-BE6:  .std 0, BE6, 6, 30, 14, 0
S-BM2:  .std 0, BM2, 4, 30, 9, 0
S-BIG6: .std 0, BIG6, 6, 30, 14, 0
S-B3:   .std 0, B3, 4, 30, 9, 0
S-UFF:  .std 0, UFF, 4, 21, 9, 0
S-BOUT: .std 0, BOUT, 4, 30, 9, 0
S-BIG0: .std 0, BIG0, 6, 30, 14, 0
EOF
arith_expected="13023${nl}001-${nl}002-${nl}001+${nl}003-${nl}1410065408${nl}005${nl}291${nl}123-${nl}005-"
arith_expected="$arith_expected${nl}T${nl}F${nl}F${nl}T${nl}T${nl}T${nl}001-${nl}T${nl}T"
# PA-RISC has no mul_high_shift: St32I into a display item reaches its
# store helper (Astore32NSU, 112); its Math32 multiplies reach math32 (100).
differential "binary work-register arithmetic" ARITH "$arith_expected" "service 112"

# More of the same: the multiplies, the Math32 compares (a variable read
# again after the compare that used it keeps its value), MathCnst32
# operations 0 to 2, IncNatI and DecNatI, MathCopy of a 64-bit variable,
# and RefModI with an end position, an element size of 2, descriptor
# lengths of -1 and 2, the second slot, a descriptor start with an end, an
# item's end after a constant and after an item's start, and an end before
# the start (length 0); the greater and less relations of CmpRM (either
# item the longer) and CmpCnstRM.
asm MORE.zak <<EOF
        .program MORE
        .data
RC:     .init x"0000"
TT:     .init "T"
TF:     .init "F"
N123:   .init "123"
BM4:    .init x"FFFFFFFC"
SD3:    .init "????"
OUT5:   .init "?????"
OUT3:   .init "???"
NAT:    .init x"29000000"
ALPHA:  .init "ABCDEFGH"
OUT4:   .init "????"
DASH2:  .init "A-B-C"
DASH3:  .init "A-B-C"
DASH4:  .init "A-B-C-D"
NEG:    .init x"FFFFFFFF"
TWO:    .init x"00000002"
ABC:    .init "ABC"
MIDA:   .init "XXABCYY"
FOUR:   .init x"00000004"
FIVE:   .init x"00000005"
DASH5:  .init "A-B-C-D"
DASH6:  .init "A-B-C-D"
DASH7:  .init "A-B-C"
PADD:   .init "ABD  "
        .desc
        .word 0
D-T:    .descriptor type=10, size=1, at=TT
D-F:    .descriptor type=10, size=1, at=TF
D-DASH5: .descriptor type=10, size=7, at=DASH5
D-DASH6: .descriptor type=10, size=7, at=DASH6
D-DASH7: .descriptor type=10, size=5, at=DASH7
D-SD3:  .descriptor type=10, size=4, at=SD3
D-OUT5: .descriptor type=10, size=5, at=OUT5
D-OUT3: .descriptor type=10, size=3, at=OUT3
D-OUT4: .descriptor type=10, size=4, at=OUT4
D-DASH2: .descriptor type=10, size=5, at=DASH2
D-DASH3: .descriptor type=10, size=5, at=DASH3
D-DASH4: .descriptor type=10, size=7, at=DASH4
        .code
        Ld32I S-N123, 1
        Ld32I S-BM4, 2
        Math32 0x2132
        St32I S-SD3, 3
$(show SD3)
        Ld32I S-N123, 1
        Math32 0x114C
        St32I S-OUT5, 4
$(show OUT5)
        Ld32I S-N123, 1
        Ld32I S-BM4, 2
$(cmp_case 1 JmpC Math32 0x2114)
$(cmp_case 2 JmpC Math32 0x2116)
$(cmp_case 3 JmpC Math32 0x1226)
$(cmp_case 4 JmpC Math32 0x2119)
$(cmp_case 5 JmpNC Math32 0x1114)
        Ld32I S-N123, 5
$(cmp_case 6 JmpC Math32 0x5554)
        St32I S-OUT3, 5
$(show OUT3)
        Ld32I S-N123, 1
        MathCnst32 0x0510
        St32I S-OUT3, 1
$(show OUT3)
        Ld32I S-N123, 1
        MathCnst32 0x0A11
        St32I S-SD3, 1
$(show SD3)
        Ld32I S-N123, 1
        MathCnst32 0x0011
        St32I S-SD3, 1
$(show SD3)
        Ld32I S-N123, 1
        MathCnst32 0xFD12
        St32I S-SD3, 1
$(show SD3)
        Ld32I S-N123, 1
        MathCnst32 0xFE11
        St32I S-SD3, 1
$(show SD3)
        Ext2 0x80 | 84, I-NAT >> 8, I-NAT & 255, 4
        Ld32I S-NAT, 1
        St32I S-OUT3, 1
$(show OUT3)
        Ext2 0x80 | 85, I-NAT >> 8, I-NAT & 255, 4
        Ext2 0x80 | 85, I-NAT >> 8, I-NAT & 255, 4
        Ld32I S-NAT, 1
        St32I S-OUT3, 1
$(show OUT3)
        Ld64I S-BM4, 1
        Ext2 0x80 | 86, 0x01, 0x27
$(cmp_case 7 JmpC Math64 0x1204)
        RefModI 3, 6, 0x71
        MovRM S-ALPHA, S-OUT4, 1
$(show OUT4)
        RefModI 3, 2, 0x62
        MovRM S-ALPHA, S-OUT4, 1
$(show OUT4)
        RefModI 2, S-NEG, 0x41
        Ext2 0x80 | 89, S-DASH2 >> 8, S-DASH2 & 255, 3, 0x2D, 0x2B
$(show DASH2)
        RefModI 2, S-TWO, 0x41
        Ext2 0x80 | 89, S-DASH3 >> 8, S-DASH3 & 255, 3, 0x2D, 0x2B
$(show DASH3)
        RefModI 3, 3, 0xE1
$(cmp_case 8 JmpC Ext2 0x80 \| 92, S-ABC \>\> 8, S-ABC \& 255, S-MIDA \>\> 8, S-MIDA \& 255, 2)
        RefModI S-TWO, 5, 0x31
        Ext2 0x80 | 89, S-DASH4 >> 8, S-DASH4 & 255, 3, 0x2D, 0x2B
$(show DASH4)
        RefModI 2, S-FOUR, 0x51
        Ext2 0x80 | 89, S-DASH5 >> 8, S-DASH5 & 255, 3, 0x2D, 0x2B
$(show DASH5)
        RefModI S-TWO, S-FOUR, 0x11
        Ext2 0x80 | 89, S-DASH6 >> 8, S-DASH6 & 255, 3, 0x2D, 0x2B
$(show DASH6)
        RefModI S-FIVE, 3, 0x31
        Ext2 0x80 | 89, S-DASH7 >> 8, S-DASH7 & 255, 3, 0x2D, 0x2B
$(show DASH7)
        RefModI 3, 3, 0x61
$(cmp_case 9 JmpC Ext2 0x80 \| 92, S-MIDA \>\> 8, S-MIDA \& 255, S-PADD \>\> 8, S-PADD \& 255, 0x81)
        RefModI 3, 3, 0x61
$(cmp_case 10 JmpC Ext2 0x80 \| 92, S-MIDA \>\> 8, S-MIDA \& 255, S-PADD \>\> 8, S-PADD \& 255, 0x41)
        RefModI 3, 3, 0x61
$(cmp_case 11 JmpC Ext2 0x80 \| 92, S-MIDA \>\> 8, S-MIDA \& 255, S-PADD \>\> 8, S-PADD \& 255, 0xC1)
$(cmp_case 12 JmpC Ext2 0x80 \| 92, S-PADD \>\> 8, S-PADD \& 255, S-ABC \>\> 8, S-ABC \& 255, 0x40)
$(cmp_case 13 JmpC Ext2 0x80 \| 91, S-ABC \>\> 8, S-ABC \& 255, 0x40, 0x41)
$(cmp_case 14 JmpC Ext2 0x80 \| 91, S-ABC \>\> 8, S-ABC \& 255, 0x80, 0x41)
        Stop 0
I-NAT:  .indirect 0, NAT
S-PADD: .std 0, PADD, 5, 10
S-FOUR: .std 0, FOUR, 4, 30, 9, 0
S-FIVE: .std 0, FIVE, 4, 30, 9, 0
S-DASH5: .std 0, DASH5, 7, 10
S-DASH6: .std 0, DASH6, 7, 10
S-DASH7: .std 0, DASH7, 5, 10
S-N123: .std 0, N123, 3, 16, 3, 0
S-BM4:  .std 0, BM4, 4, 30, 9, 0
S-SD3:  .std 0, SD3, 4, 18, 3, 0
S-OUT5: .std 0, OUT5, 5, 16, 5, 0
S-OUT3: .std 0, OUT3, 3, 16, 3, 0
S-NAT:  .std 0, NAT, 4, 31, 9, 0
S-ALPHA: .std 0, ALPHA, 8, 10
S-OUT4: .std 0, OUT4, 4, 10
S-DASH2: .std 0, DASH2, 5, 10
S-DASH3: .std 0, DASH3, 5, 10
S-DASH4: .std 0, DASH4, 7, 10
S-NEG:  .std 0, NEG, 4, 30, 9, 0
S-TWO:  .std 0, TWO, 4, 30, 9, 0
S-ABC:  .std 0, ABC, 3, 10
S-MIDA: .std 0, MIDA, 7, 10
EOF
more_expected="492-${nl}15129${nl}F${nl}F${nl}T${nl}T${nl}F${nl}T${nl}123${nl}128${nl}113-${nl}123-${nl}369-${nl}125-"
more_expected="$more_expected${nl}042${nl}040${nl}T${nl}CDEF${nl}EFGH${nl}A-B-C${nl}A+B-C${nl}T${nl}A+B+C-D"
more_expected="$more_expected${nl}A+B+C-D${nl}A+B+C-D${nl}A-B-C${nl}T${nl}F${nl}T${nl}T${nl}T${nl}F"
native_order MORE NAT
differential "multiplies, compares, constants, native increments and reference modifications" MORE "$more_expected" \
  "service 100"

# Reference modification and the second extended instructions inline:
# RefModI with constants and with a descriptor start of 0 moved by MovRM,
# TstNumNSUI unrolled and as a loop before JmpC and JmpNC (a flag byte
# without bit 0 tests the whole item, interpreted and translated), ReplAllI and
# ReplLeadI, CmpRM of a modified item against a longer one padded with
# spaces, CmpCnstRM, AddNpsNpsI with and without a carry into the longer
# item, MathCopy and GO TO DEPENDING with 0, 2 and a value above the count.
ext2() { # CODE STD-DESCRIPTOR BYTES...
  c=$1 d=$2
  shift 2
  echo "        Ext2 0x80 | $c, $d >> 8, $d & 255$(for x in "$@"; do printf ', %s' "$x"; done)"
}
asm REFX.zak <<EOF
        .program REFX
        .data
RC:     .init x"0000"
TT:     .init "T"
TF:     .init "F"
TA:     .init "A"
TB:     .init "B"
TE:     .init "E"
ALPHA:  .init "ABCDEFGH"
OUT4:   .init "????"
ZERO:   .init x"00000000"
TWO:    .init x"00000002"
NINE:   .init x"00000009"
N12:    .init "12"
N1A:    .init "1A"
N5:     .init "12345"
N5X:    .init "123A5"
DASH:   .init "A-B-C"
LEAD:   .init "00120"
MIDA:   .init "XXABCYY"
PADB:   .init "ABC  "
PADD:   .init "ABD  "
MIDS:   .init "XX   YY"
PA:     .init x"012C"
PB:     .init x"099C"
PA3:    .init x"00012C"
PB5:    .init x"000099999C"
OUT3:   .init "???"
OUT9:   .init "?????????"
        .desc
        .word 0
D-T:    .descriptor type=10, size=1, at=TT
D-F:    .descriptor type=10, size=1, at=TF
D-A:    .descriptor type=10, size=1, at=TA
D-B:    .descriptor type=10, size=1, at=TB
D-E:    .descriptor type=10, size=1, at=TE
D-OUT4: .descriptor type=10, size=4, at=OUT4
D-DASH: .descriptor type=10, size=5, at=DASH
D-LEAD: .descriptor type=10, size=5, at=LEAD
D-OUT3: .descriptor type=10, size=3, at=OUT3
D-OUT9: .descriptor type=10, size=9, at=OUT9
P-X:    .para GA, 1
P-D:    .dword GA
        .dword GB
        .code
        RefModI 3, 4, 0x61
        MovRM S-ALPHA, S-OUT4, 1
$(show OUT4)
        RefModI S-ZERO, 4, 0x21
        MovRM S-ALPHA, S-OUT4, 1
$(show OUT4)
$(cmp_case 1 JmpC "$(ext2 88 S-N12 0)")
$(cmp_case 2 JmpC "$(ext2 88 S-N1A 0)")
$(cmp_case 3 JmpNC "$(ext2 88 S-N12 0)")
$(cmp_case 4 JmpC "$(ext2 88 S-N5 0)")
$(cmp_case 5 JmpC "$(ext2 88 S-N5X 0)")
$(cmp_case 6 JmpNC "$(ext2 88 S-N5X 0)")
$(cmp_case 10 JmpC "$(ext2 88 S-N5X 2)")
$(ext2 89 S-DASH 2 0x2D 0x2B)
$(show DASH)
$(ext2 90 S-LEAD 2 0x30 0x2A)
$(show LEAD)
        RefModI 3, 3, 0x61
$(cmp_case 7 JmpC "$(ext2 92 S-MIDA "S-PADB >> 8" "S-PADB & 255" 1)")
        RefModI 3, 3, 0x61
$(cmp_case 8 JmpC "$(ext2 92 S-MIDA "S-PADD >> 8" "S-PADD & 255" 1)")
        RefModI 3, 3, 0x61
$(cmp_case 9 JmpC "$(ext2 91 S-MIDS 1 0x20)")
$(ext2 63 S-PA "S-PB >> 8" "S-PB & 255")
        Ld32I S-PB, 1
        St32I S-OUT3, 1
$(show OUT3)
$(ext2 63 S-PA3 "S-PB5 >> 8" "S-PB5 & 255")
        Ld32I S-PB5, 2
        Ext2 0x80 | 86, 0x02, 0x31
        St32I S-OUT9, 3
$(show OUT9)
$(ext2 93 S-ZERO 0 2 "P-D >> 8" "P-D & 255")
$(show E)
$(ext2 93 S-TWO 0 2 "P-D >> 8" "P-D & 255")
$(show E)
GA:
$(show A)
        Stop 0
GB:
$(show B)
$(ext2 93 S-NINE 0 2 "P-D >> 8" "P-D & 255")
$(show E)
        Stop 0
S-ALPHA: .std 0, ALPHA, 8, 10
S-OUT4: .std 0, OUT4, 4, 10
S-ZERO: .std 0, ZERO, 4, 30, 9, 0
S-TWO:  .std 0, TWO, 4, 30, 9, 0
S-NINE: .std 0, NINE, 4, 30, 9, 0
S-N12:  .std 0, N12, 2, 16, 2, 0
S-N1A:  .std 0, N1A, 2, 16, 2, 0
S-N5:   .std 0, N5, 5, 16, 5, 0
S-N5X:  .std 0, N5X, 5, 16, 5, 0
S-DASH: .std 0, DASH, 5, 10
S-LEAD: .std 0, LEAD, 5, 10
S-MIDA: .std 0, MIDA, 7, 10
S-PADB: .std 0, PADB, 5, 10
S-PADD: .std 0, PADD, 5, 10
S-MIDS: .std 0, MIDS, 7, 10
S-PA:   .std 0, PA, 2, 26, 3, 0
S-PB:   .std 0, PB, 2, 26, 3, 0
S-PA3:  .std 0, PA3, 3, 26, 5, 0
S-PB5:  .std 0, PB5, 5, 26, 9, 0
S-OUT3: .std 0, OUT3, 3, 16, 3, 0
S-OUT9: .std 0, OUT9, 9, 16, 9, 0
EOF
refx_expected="CDEF${nl}ABCD${nl}T${nl}F${nl}F${nl}T${nl}F${nl}T${nl}F${nl}A+B+C${nl}**120${nl}T${nl}F${nl}T${nl}111${nl}000100011"
refx_expected="$refx_expected${nl}E${nl}B${nl}E"
differential "reference modification and the Ext2 instructions" REFX "$refx_expected" \
  "$(first_lines "$refx_expected" 14)${nl}service 112"

if [ -n "$host" ]; then
  run "$objkit" -native --ia-32 -l -o REFX.lst.nat REFX.zak
  cp "$work/out" refx.lst
  # The 3-byte into the 5-byte packed item: the addition over 3 bytes, then
  # the carry over the other 2.
  awk '/_addPack_3$/ && !a { a = NR } /_carryPack_2$/ && !c { c = NR } END { exit !(a && c && a < c) }' refx.lst &&
    grep -q "Ext2 TstNumNSUI <" refx.lst && grep -q "Ext2 JmpDependI" refx.lst &&
    ! grep -q ";extend2PCode\|;refModI\|;movRM\|;cmpRM\|;testNumNSUI" refx.lst &&
    echo "ok   the Ext2 instructions and RefModI inline, _addPack_3 before _carryPack_2" ||
    fail "REFX listing"
  agree_with_objdump REFX REFX.lst.nat refx.lst
  run "$objkit" -native --ia-32 -l -o ARITH.lst.nat ARITH.zak
  cp "$work/out" arith.lst
  ! grep -q ";ld32I\|;st32I\|;math32\|;mathCnst32\|;ld64I\|;st64I\|;math64\|;mathCnst64" arith.lst &&
    echo "ok   the work-register arithmetic inline" || fail "ARITH listing"
  agree_with_objdump ARITH ARITH.lst.nat arith.lst
fi

# Packed additions with differing signs go to the runtime (the host names
# the service it lacks); St32I of a version 72 object and a division by 3
# call their helpers.
asm ADDNEG.zak <<EOF
        .program ADDNEG
        .data
RC:     .init x"0000"
PA:     .init x"012D"
PB:     .init x"099C"
        .code
        Ext2 0x80 | 63, S-PA >> 8, S-PA & 255, S-PB >> 8, S-PB & 255
        Stop 0
S-PA:   .std 0, PA, 2, 26, 3, 0
S-PB:   .std 0, PB, 2, 26, 3, 0
EOF
check "AddNpsNpsI of differing signs under cobexec" 0 "" "" -- "$cobexec" ADDNEG.zak
if [ -n "$host" ] && run "$objkit" -native --ia-32 -o ADDNEG.nat ADDNEG.zak && run "$natimage" ADDNEG.nat ADDNEG.img; then
  check "AddNpsNpsI of differing signs in the host" 99 "service 89" "" -- "$host" ADDNEG.img
fi
asm OLD72.zak <<EOF
        .program OLD72
        .version 72
        .data
RC:     .init x"0000"
N3:     .init "123"
        .code
        Ld32I S-N3, 1
        MathCnst32 0x0313
        MathCnst32 0x0113
        St32I S-N3, 1
        Stop 0
S-N3:   .std 0, N3, 3, 16, 3, 0
EOF
run "$objkit" -native --ia-32 -l -o OLD72.nat OLD72.zak
grep -q ";st32I" "$work/out" && grep -c ";mathCnst32" "$work/out" | grep -qx 1 &&
  echo "ok   St32I of version 72 and MathCnst32 by 3 through their helpers" || fail "OLD72 listing"
# Two stores into 5-digit unsigned display items share one routine body,
# listed once after the last instruction.
asm TWICE.zak <<EOF
        .program TWICE
        .data
RC:     .init x"0000"
N3:     .init "123"
A5:     .init "00000"
B5:     .init "00000"
        .code
        Ld32I S-N3, 1
        St32I S-A5, 1
        St32I S-B5, 1
        Stop 0
S-N3:   .std 0, N3, 3, 16, 3, 0
S-A5:   .std 0, A5, 5, 16, 5, 0
S-B5:   .std 0, B5, 5, 16, 5, 0
EOF
run "$objkit" -native --ia-32 -l -o TWICE.nat TWICE.zak
cp "$work/out" twice.lst
stop_at=$(grep -n "^; [0-9A-F]*: Stop 0000" twice.lst | cut -d: -f1)
body_at=$(grep -n "^; [0-9A-F]*: _store32NSU_5\$" twice.lst | cut -d: -f1)
[ "$(grep -c "^; [0-9A-F]*: _store32NSU_5\$" twice.lst)" = 1 ] && [ "$(grep -c "call.*_store32NSU_5" twice.lst)" -ge 2 ] &&
  [ -n "$stop_at" ] && [ -n "$body_at" ] && [ "$body_at" -gt "$stop_at" ] &&
  echo "ok   _store32NSU_5 called twice, its body listed once after the code" || fail "TWICE listing"
run "$objkit" -native --ia-32 --noNativeBinMath -l -o ARITH.nb.nat ARITH.zak
helpers_ok=1
for h in ld32I st32I math32 mathCnst32 ld64I st64I math64 mathCnst64; do
  grep -q ";$h\$" "$work/out" || { helpers_ok=0; echo "  no call of $h"; }
done
[ "$helpers_ok" = 1 ] && ! grep -q "_store32\|_load32" "$work/out" &&
  echo "ok   --noNativeBinMath: every work-register instruction through its helper" || fail "--noNativeBinMath"

# The generic Ext2 form: the operand bytes to the operand stream and
# extend2PCode; StartTran through extend2PCodeX from version 52 only.
for ver in 51 52; do
  asm GEN$ver.zak <<EOF
        .program GEN$ver
        .version $ver
        .data
RC:     .init x"0000"
        .code
        Ext2 1, 1
        Ext2 3, 0
        Stop 0
EOF
  run "$objkit" -native --ia-32 -l -o GEN$ver.nat GEN$ver.zak
  cp "$work/out" gen$ver.lst
done
grep -q "Ext2 MoveWide 01" gen52.lst && grep -q "Ext2 StartTran 00" gen52.lst &&
  [ "$(grep -c ';extend2PCode$' gen51.lst)" = 2 ] && [ "$(grep -c ';extend2PCode$' gen52.lst)" = 1 ] &&
  [ "$(grep -c ';extend2PCodeX$' gen52.lst)" = 1 ] &&
  echo "ok   the generic Ext2 form and StartTran by object version" || fail "generic Ext2 form"


# Programs whose helpers the test host does not have, for the i386
# cobexec: run_both NAME FILE RC EXPECTED [INPUT] runs the intermediate code
# under cobexec and, given the i386 cobexec, the translation there, each
# with the input line, and wants the same result from both.
run_both() {
  printf '%s\n' "${5:-}" >"$work/in"
  "$cobexec" "$2" <"$work/in" >"$work/out" 2>"$work/err"
  rc=$?
  if [ "$rc" -ne "$3" ] || [ "$(cat "$work/out")" != "$4" ]; then fail "$1 under cobexec (rc $rc)"; return; fi
  echo "ok   $1 under cobexec"
  [ -n "$cobexec32" ] || return
  cp "$2.zak" "$2.orig"
  if ! run "$objkit" -native --ia-32 -o "$2.nat" "$2.zak"; then fail "$1: translation rc $rc"; return; fi
  cp "$2.nat" "$2.zak"
  "$cobexec32" "$2" <"$work/in" >"$work/out" 2>"$work/err"
  rc=$?
  cp "$2.orig" "$2.zak"
  if [ "$rc" -ne "$3" ] || [ "$(cat "$work/out")" != "$4" ]; then
    fail "$1 translated, under the i386 cobexec (rc $rc)"
    return
  fi
  echo "ok   $1 translated, under the i386 cobexec"
}

# A program with a file table and no initialised data: objkit takes it as
# cobexec loads it (the file table's offset says nothing about a length of
# initialised data), and the translation runs as the program does.
asm FTAB.zak <<EOF
        .program FTAB
        .file org=1, access=1, kind=0, record=REC, max=1
        .data
RC:     .value x"0000"
REC:    .space 8
TA:     .value "A"
        .desc
        .word 0
D-A:    .descriptor type=10, size=1, at=TA
        .code
$(show A)
        Stop 0
EOF
check "a file table without initialised data, translated" 0 "" "" -- "$objkit" -native --ia-32 -o FTAB.nat FTAB.zak
run_both "a file table without initialised data" FTAB 0 "A"

# ALTER, then GO TO the altered paragraph; GO TO DEPENDING ON with 2.
asm ALTGO.zak <<EOF
        .program ALTGO
        .stackwords 4
        .data
RC:     .init x"0000"
TA:     .init "A"
TB:     .init "B"
TC:     .init "C"
TE:     .init "end"
K:      .init "2"
        .desc
        .word 0
D-A:    .descriptor type=10, size=1, at=TA
D-B:    .descriptor type=10, size=1, at=TB
D-C:    .descriptor type=10, size=1, at=TC
D-E:    .descriptor type=10, size=3, at=TE
DK:     .descriptor type=16, size=1, at=K, digits=1
P-B2:   .para B2, 1
TABLE:  .dword ONE
        .dword TWO
        .code
        Alter 0, P-B2
        JmpAlter 0
$(show A)
B2:
$(show B)
        Ext 0x80 | 29, hi(DK), lo(DK), 0, 2, hi(TABLE), lo(TABLE)
$(show A)
        Stop 0
ONE:
$(show A)
        Stop 0
TWO:
$(show C)
$(show E)
        Stop 0
EOF
run_both "ALTER and GO TO DEPENDING" ALTGO 0 "B${nl}C${nl}end"

# Whole decimal statements, which the translation hands to decStatement:
# a display and a packed counter cut to their digits, packed stores of odd
# and even digit counts (the byte in front untouched, the first byte
# written), a negative result into a signed and into an unsigned item, a
# product ROUNDED, a binary counter, an item holding a space (left to the
# general routines), a statement with two receivers (not taken), a
# subscripted load, a 36-digit product as the general routines keep its
# digits (and ROUNDED, left to them), and compares of equal and of
# differing scales. Then the statements handed over with their code bytes
# for the runtime's plans: edited moves (of digits, and of an item holding
# a space, which the translated instructions do), DIVIDE with REMAINDER
# into odd and even packed items (the byte in front untouched), a negative
# quotient ROUNDED, ON SIZE ERROR stores of a value that fits and of one
# that does not, an addition into a subscripted item, and a loop, which
# the translation hands over with the statements around it as one block.
# The statements the translation makes code of its own for, on values in
# registers, besides: 18-digit moves of a negative trailing-sign item into
# an even packed item and back, a negative product ROUNDED away from zero
# into a signed packed item, a negative difference into a trailing-sign
# item, a signed sum into a shorter signed packed item that holds it and a
# difference that it does not (left to decStatement), a negative product
# cut to zero by the receiver's scale (a positive zero), and a packed item
# whose sign nibble (A) and one whose digit nibble (C) the code leaves to
# decStatement.
asm DECST.zak <<EOF
        .program DECST
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
Q5:     .value "99999"                  ; 9(5)
G1:     .value "X"                      ; the byte in front of P9
P9:     .value x"000000009F"            ; 9(9) COMP-3
P4:     .value x"00999F"                ; 9(4) COMP-3
S7:     .value x"0000100C"              ; S9(5)V99 COMP-3 VALUE 1.00
A11:    .value x"00000001010F"          ; 9(9)V99 COMP-3 VALUE 10.10
RATE:   .value "0005"                   ; V9(4) VALUE .0005
BIN:    .value x"0005"                  ; 9(4) COMP
SP:     .value " 12"                    ; 9(3) holding a space
QT:     .value "010203"                 ; 99 OCCURS 3
IX:     .value "2"
W1:     .value "123456789123456789-"    ; S9(9)V9(9) SIGN TRAILING SEPARATE
W2:     .value "987654321987654321"     ; 9(9)V9(9)
C1:     .value "1"
C5:     .value "5"
C50:    .value "50"
C1000:  .value "1000"
C0:     .value "0"
C99999: .value "99999"
C7:     .value "7"
C3:     .value "3"
G2:     .value "Y"                      ; the byte in front of DQ
DQ:     .value x"00000F"                ; 9(5) COMP-3
DR:     .value x"00000F"                ; 99V99 COMP-3
SQ:     .value x"0000000C"              ; S9(5)V99 COMP-3
SM:     .value "000"                    ; 9(3)
ERRS:   .value "0"
K:      .value "0"
KS:     .value "00"
RATE2:  .value "0075"                   ; V9(4) VALUE .0075
PW:     .space 10                       ; S9(9)V9(9) COMP-3
SR:     .value x"00000C"                ; S9(3)V99 COMP-3
PB:     .value x"00123A"                ; 9(5) COMP-3, sign nibble A
PC:     .value x"0C123F"                ; 9(5) COMP-3, a digit nibble C
LINE3:  .value "W3 "
RW3:    .space 19
        .value " PW "
RPW:    .space 19
        .value " SR "
RSR:    .space 6
        .value " PB "
RPB:    .space 5
        .value " PC "
RPC:    .space 5
        .value " S2 "
RS2:    .space 4
        .value " S3 "
RS3:    .space 6
        .value " S4 "
RS4:    .space 6
        .value " Z "
RZ:     .space 4
        .value " Q "
RC4:    .value "0"
S3P:    .value x"00000C"                ; S9(3)V99 COMP-3
S4P:    .value x"00000C"                ; S9(3)V99 COMP-3
M1:     .value x"99999999999F"          ; 9(9)V99 COMP-3, the largest value
M2:     .value "0123456"                ; 9(5)V99 VALUE 1234.56
M3:     .value "12345"                  ; 9(3)V99 VALUE 123.45
M4:     .value "1000000000"             ; 9(10) VALUE 10^9
B1:     .value x"0999999999999999999F"  ; 9(18) COMP-3, the largest value
B2:     .value "000000001000000000"     ; 9(18) VALUE 10^9
B3:     .value "999999998999999999"     ; 9(18)
RN1:    .value "99999999999999500"      ; 9(12)V9(5)
LINE5:  .value "B1 "
RB1:    .space 18
        .value " B2 "
RB2:    .space 18
        .value " B3 "
RB3:    .space 18
        .value " R1 "
RR1:    .space 15                       ; 9(13)V99
LINE4:  .value "EB "
REB:    .space 16                       ; Z,ZZZ,ZZZ,ZZ9.99
        .value " EM "
REM:    .space 16
        .value " EC "
REC:    .space 16
        .value " EP "
REP:    .space 16
        .value " EG "
REG:    .space 16
        .value " EZ "
REZ:    .space 10                       ; ZZZ,ZZ9.99
        .value " EN "
REN:    .space 10
        .value " ER "
RER2:   .space 10
        .value " EU "
REU:    .space 10
LINE2:  .value "ED "
RED:    .space 10                       ; ZZZ,ZZ9.99
        .value " ES "
RES:    .space 10
        .value " DQ "
RDQ:    .space 5
        .value " G "
RG2:    .space 1
        .value " DR "
RDR:    .space 4
        .value " SQ "
RSQ:    .value "0000000+"
        .value " SM "
RSM:    .space 3
        .value " E "
RER:    .space 1
        .value " QT "
RQT2:   .space 6
        .value " KS "
RKS:    .space 2
LINE:   .value "Q5 "
RQ5:    .space 5
        .value " G "
RG:     .space 1
        .value " P9 "
RP9:    .space 9
        .value " P4 "
RP4:    .space 4
        .value " S7 "
RS7:    .value "0000000+"               ; S9(5)V99 SIGN TRAILING SEPARATE
        .value " U3 "
RU3:    .space 3
        .value " T "
RT:     .space 9                        ; 9(7)V99
        .value " B "
RB:     .space 4
        .value " SP "
RSP:    .space 4
        .value " R "
R1:     .space 2
R2:     .space 2
        .value " QT "
RQT:    .space 2
        .value " W "
RW:     .space 19                       ; S9(16)V99 SIGN TRAILING SEPARATE
        .value " "
RW2:    .space 19
        .value " C "
RC1:    .space 1
RC2:    .space 1
RC3:    .space 1
        .desc
        .word 0
D-W1:   .descriptor type=18, size=19, at=W1, digits=18, scale=-9
D-Q5:   .descriptor type=16, size=5, at=Q5, digits=5
D-S7:   .descriptor type=26, size=4, at=S7, digits=7, scale=-2
D-A11:  .descriptor type=29, size=6, at=A11, digits=11, scale=-2
D-SP:   .descriptor type=16, size=3, at=SP, digits=3
D-C5:   .descriptor type=16, size=1, at=C5, digits=1
D-C0:   .descriptor type=16, size=1, at=C0, digits=1
D-1000: .descriptor type=16, size=4, at=C1000, digits=4
D-99999: .descriptor type=16, size=5, at=C99999, digits=5
D-G:    .descriptor type=10, size=1, at=G1
D-RG:   .descriptor type=10, size=1, at=RG
D-LINE: .descriptor type=10, size=140, at=LINE
D-LINE2: .descriptor type=10, size=87, at=LINE2
D-K:    .descriptor type=16, size=1, at=K, digits=1
D-C3:   .descriptor type=16, size=1, at=C3, digits=1
D-C50:  .descriptor type=16, size=2, at=C50, digits=2
D-G2:   .descriptor type=10, size=1, at=G2
D-RG2:  .descriptor type=10, size=1, at=RG2
D-QT:   .descriptor type=10, size=6, at=QT
D-RQT2: .descriptor type=10, size=6, at=RQT2
D-LINE3: .descriptor type=10, size=112, at=LINE3
D-PB:   .descriptor type=29, size=3, at=PB, digits=5
D-PC:   .descriptor type=29, size=3, at=PC, digits=5
D-M1:   .descriptor type=29, size=6, at=M1, digits=11, scale=-2
D-M2:   .descriptor type=16, size=7, at=M2, digits=7, scale=-2
D-M3:   .descriptor type=16, size=5, at=M3, digits=5, scale=-2
D-M4:   .descriptor type=16, size=10, at=M4, digits=10
D-RATE: .descriptor type=16, size=4, at=RATE, digits=4, scale=-4
D-LINE4: .descriptor type=10, size=155, at=LINE4
D-B1:   .descriptor type=29, size=10, at=B1, digits=18
D-B2:   .descriptor type=16, size=18, at=B2, digits=18
D-B3:   .descriptor type=16, size=18, at=B3, digits=18
D-RN1:  .descriptor type=16, size=17, at=RN1, digits=17, scale=-5
D-LINE5: .descriptor type=10, size=84, at=LINE5
PIC:    .picture "ZZZ,ZZ9.99"
PICB:   .picture "Z,ZZZ,ZZZ,ZZ9.99"
        .code
        Ext 7                           ; ADD 1 TO Q5: cut to 00000
        AddAB S-Q5
        StNumBA S-Q5
        Ext 7                           ; ADD 1 TO P9: G1 in front stays
        AddAB S-P9
        StNumBA S-P9
        Ext 7                           ; ADD 1 TO P4: its first byte
        AddAB S-P4
        StNumBA S-P4
        LdBNum D-S7                     ; SUBTRACT 50 FROM S7
        SubAB S-C50
        StNumBA S-S7
        LdBNum D-C5                     ; COMPUTE U3 = 5 - 50: the magnitude
        SubAB S-C50
        StNumBA S-U3
        LdBNum D-A11                    ; MULTIPLY A11 BY RATE GIVING T ROUNDED
        MultAB S-RATE
        Round 2
        StNumBA S-T
        Ext 7                           ; ADD 1 TO BIN
        AddAB S-BIN
        StNumBA S-BIN
        LdBNum D-SP                     ; ADD 1 TO SP GIVING RSP: not digits
        AddAB S-C1
        StNumBA S-RSP
        LdBNum D-C5                     ; MOVE 5 TO R1 R2: two receivers
        StNumBA S-R1
        StNumBA S-R2
        SetIdx1Uns IX, 2, -1, 1         ; ADD 1 TO QT (IX) GIVING RQT
        LdBNumI S-QT
        AddAB S-C1
        StNumBA S-RQT
        LdBNum D-W1                     ; MULTIPLY W1 BY W2 GIVING RW ROUNDED:
        MultAB S-W2                     ; 36 digits, left to the general
        Round 2                         ; routines
        StNumBA S-RW
        LdBNum D-W1                     ; and GIVING RW2: the digits the
        MultAB S-W2                     ; general routines keep
        StNumBA S-RW2
        LdBNum D-Q5                     ; IF Q5 = 0
        CmpNumBEqA D-C0
        JmpNC NE1
        Ext 7
        StNumBA S-RC1
NE1:    LdBNum D-A11                    ; IF A11 > 1000 (scales apart)
        CmpNumBGtA D-1000
        JmpC GT2
        Ext 7
        StNumBA S-RC2
GT2:    LdBNum D-S7                     ; IF S7 < 99999
        CmpNumBLtA D-99999
        JmpNC SHOW
        Ext 7
        StNumBA S-RC3
SHOW:   LdBNum D-A11                    ; MOVE A11 TO RED (edited)
        StNumEditBA S-ED
        LdBNum D-SP                     ; MOVE SP TO RES: not digits
        StNumEditBA S-ES
        LdBNum D-A11                    ; MOVE A11 TO REB: zeros suppressed
        StNumEditBA S-EB
        LdBNum D-M1                     ; MOVE M1 TO REM: the largest value
        StNumEditBA S-EM
        LdBNum D-M2                     ; MOVE M2 TO REC: a comma inserted
        StNumEditBA S-EC
        LdBNum D-M3                     ; MOVE M3 TO REP: no comma inserted
        StNumEditBA S-EP
        LdBNum D-M4                     ; MOVE M4 TO REG: 10^9, the high
        StNumEditBA S-EG                ; part of the value's digits
        LdBNum D-C0                     ; MOVE 0 TO REZ: all zero
        StNumEditBA S-EZ
        LdBNum D-S7                     ; MOVE S7 TO REN: a negative value,
        StNumEditBA S-EN                ; shown unsigned
        LdBNum D-RATE                   ; MOVE RATE TO RER2: places cut off
        StNumEditBA S-ER
        LdBNum D-W1                     ; MOVE W1 TO REU: more digits than
        StNumEditBA S-EU                ; the picture holds
        LdBNum D-A11                    ; DIVIDE A11 BY 7 GIVING DQ REMAINDER DR
        DivideAB S-C7, 1
        StNumBA S-DQ
        Ext 34
        StNumBA S-DR
        LdBNum D-S7                     ; DIVIDE S7 BY 3 GIVING SQ ROUNDED
        DivideAB S-C3, 6
        Round 2
        StNumBA S-SQ
        LdBNum D-C50                    ; MULTIPLY 50 BY 5 GIVING SM
        MultAB S-C5                     ; ON SIZE ERROR ADD 1 TO ERRS: fits
        StNumSizBA S-SM
        JmpNC FIT1
        Ext 7
        AddAB S-ERR
        StNumBA S-ERR
FIT1:   LdBNum D-1000                   ; the same of 1000: does not fit
        MultAB S-C5
        StNumSizBA S-SM
        JmpNC FIT2
        Ext 7
        AddAB S-ERR
        StNumBA S-ERR
FIT2:   LdBNum D-C5                     ; ADD 5 TO QT (IX)
        SetIdx1Uns IX, 2, -1, 1
        AddAB S-QT
        ReuseIdx1
        StNumBA S-QT
        Ext 7                           ; PERFORM VARYING K FROM 1 BY 1
        StNumBA S-K                     ; UNTIL K > 3: ADD K TO KS
KLOOP:  LdBNum D-K
        CmpNumBGtA D-C3
        JmpC KDONE
        LdBNum D-K
        AddAB S-KS
        StNumBA S-KS
        Ext 7
        AddAB S-K
        StNumBA S-K
        Jmp KLOOP
KDONE:  LdBNumI S-KS
        StNumBA S-RKS
        LdBNumI S-DQ
        StNumBA S-RDQ
        LdB D-G2
        StBA D-RG2
        LdBNumI S-DR
        StNumBA S-RDR
        LdBNumI S-SQ
        StNumBA S-RSQ
        LdBNumI S-SM
        StNumBA S-RSM
        LdBNumI S-ERR
        StNumBA S-RER
        LdB D-QT
        StBA D-RQT2
        LdBNumI S-Q5
        StNumBA S-RQ5
        LdB D-G
        StBA D-RG
        LdBNumI S-P9
        StNumBA S-RP9
        LdBNumI S-P4
        StNumBA S-RP4
        LdBNumI S-S7
        StNumBA S-RS7
        LdBNumI S-BIN
        StNumBA S-RB
        LdBNum D-W1                     ; MOVE W1 TO RW3
        StNumBA S-RW3
        LdBNum D-W1                     ; MOVE W1 TO PW, PW TO RPW
        StNumBA S-PW
        LdBNumI S-PW
        StNumBA S-RPW
        LdBNum D-S7                     ; MULTIPLY S7 BY RATE2 GIVING SR ROUNDED
        MultAB S-RATE2
        Round 2
        StNumBA S-SR
        LdBNumI S-SR
        StNumBA S-RSR
        Ext 7                           ; ADD 1 TO PB GIVING RPB
        AddAB S-PB
        StNumBA S-RPB
        LdBNum D-PC                     ; ADD PC 1 GIVING RPC
        AddAB S-C1
        StNumBA S-RPC
        LdBNum D-C5                     ; COMPUTE S2 = 5 - 50
        SubAB S-C50
        StNumBA S-RS2
        SetIdx1Uns IX, 2, -1, 1         ; IF QT (IX) > 5 MOVE 1 TO RC4
        LdBNumI S-QT
        CmpNumBGtA D-C5
        JmpNC NOT4
        Ext 7
        StNumBA S-RC4
NOT4:   LdBNum D-S7                     ; ADD S7 50 GIVING S3P (fits)

        AddAB S-C50
        StNumBA S-S3P
        LdBNumI S-S3P
        StNumBA S-RS3
        LdBNum D-S7                     ; SUBTRACT 99999 FROM S7 GIVING S4P
        SubAB S-C99999                  ; (does not fit)
        StNumBA S-S4P
        LdBNumI S-S4P
        StNumBA S-RS4
        LdBNum D-S7                     ; MULTIPLY S7 BY RATE GIVING RZ
        MultAB S-RATE                   ; (-0.0245 cut to 0.0)
        StNumBA S-RZ
$(show LINE)
$(show LINE2)
$(show LINE3)
$(show LINE4)
        LdBNum D-B1                     ; 18-digit values split at 10^9
        StNumBA S-RB1
        LdBNum D-B2
        StNumBA S-RB2
        LdBNum D-B3
        StNumBA S-RB3
        LdBNum D-RN1                    ; COMPUTE RR1 ROUNDED = RN1: the
        Round 2                         ; low nine digits plus half of
        StNumBA S-RR1                   ; 10^3 make 10^9
$(show LINE5)
        Stop 0
S-RB1:  .std 0, RB1, 18, 16, 18, 0
S-RB2:  .std 0, RB2, 18, 16, 18, 0
S-RB3:  .std 0, RB3, 18, 16, 18, 0
S-RR1:  .std 0, RR1, 15, 16, 15, -2
S-EB:   .std 0, REB, PICB << 16 | 16, 0, 12, -2
S-EM:   .std 0, REM, PICB << 16 | 16, 0, 12, -2
S-EC:   .std 0, REC, PICB << 16 | 16, 0, 12, -2
S-EP:   .std 0, REP, PICB << 16 | 16, 0, 12, -2
S-EG:   .std 0, REG, PICB << 16 | 16, 0, 12, -2
S-EZ:   .std 0, REZ, PIC << 16 | 10, 0, 8, -2
S-EN:   .std 0, REN, PIC << 16 | 10, 0, 8, -2
S-ER:   .std 0, RER2, PIC << 16 | 10, 0, 8, -2
S-EU:   .std 0, REU, PIC << 16 | 10, 0, 8, -2
S-Q5:   .std 0, Q5, 5, 16, 5, 0
S-C5:   .std 0, C5, 1, 16, 1, 0
S-C7:   .std 0, C7, 1, 16, 1, 0
S-C3:   .std 0, C3, 1, 16, 1, 0
S-DQ:   .std 0, DQ, 3, 29, 5, 0
S-DR:   .std 0, DR, 3, 29, 4, -2
S-SQ:   .std 0, SQ, 4, 26, 7, -2
S-SM:   .std 0, SM, 3, 16, 3, 0
S-ERR:  .std 0, ERRS, 1, 16, 1, 0
S-ED:   .std 0, RED, PIC << 16 | 10, 0, 8, -2
S-ES:   .std 0, RES, PIC << 16 | 10, 0, 8, -2
S-RDQ:  .std 0, RDQ, 5, 16, 5, 0
S-RDR:  .std 0, RDR, 4, 16, 4, -2
S-RSQ:  .std 0, RSQ, 8, 18, 7, -2
S-RSM:  .std 0, RSM, 3, 16, 3, 0
S-RER:  .std 0, RER, 1, 16, 1, 0
S-K:    .std 0, K, 1, 16, 1, 0
S-KS:   .std 0, KS, 2, 16, 2, 0
S-RKS:  .std 0, RKS, 2, 16, 2, 0
S-P9:   .std 0, P9, 5, 29, 9, 0
S-P4:   .std 0, P4, 3, 29, 4, 0
S-S7:   .std 0, S7, 4, 26, 7, -2
S-A11:  .std 0, A11, 6, 29, 11, -2
S-RATE: .std 0, RATE, 4, 16, 4, -4
S-BIN:  .std 0, BIN, 2, 21, 4, 0
S-W2:   .std 0, W2, 18, 16, 18, -9
S-RW:   .std 0, RW, 19, 18, 18, -2
S-RW2:  .std 0, RW2, 19, 18, 18, -2
S-C1:   .std 0, C1, 1, 16, 1, 0
S-C50:  .std 0, C50, 2, 16, 2, 0
S-U3:   .std 0, RU3, 3, 16, 3, 0
S-T:    .std 0, RT, 9, 16, 9, -2
S-RSP:  .std 0, RSP, 4, 16, 4, 0
S-R1:   .std 0, R1, 2, 16, 2, 0
S-R2:   .std 0, R2, 2, 16, 2, 0
S-QT:   .std 0, QT, 2, 16, 2, 0
S-RQT:  .std 0, RQT, 2, 16, 2, 0
S-RC1:  .std 0, RC1, 1, 16, 1, 0
S-RC2:  .std 0, RC2, 1, 16, 1, 0
S-RC3:  .std 0, RC3, 1, 16, 1, 0
S-RQ5:  .std 0, RQ5, 5, 16, 5, 0
S-RP9:  .std 0, RP9, 9, 16, 9, 0
S-RP4:  .std 0, RP4, 4, 16, 4, 0
S-RS7:  .std 0, RS7, 8, 18, 7, -2
S-RB:   .std 0, RB, 4, 16, 4, 0
S-RW3:  .std 0, RW3, 19, 18, 18, -9
S-PW:   .std 0, PW, 10, 26, 18, -9
S-RPW:  .std 0, RPW, 19, 18, 18, -9
S-RATE2: .std 0, RATE2, 4, 16, 4, -4
S-SR:   .std 0, SR, 3, 26, 5, -2
S-RSR:  .std 0, RSR, 6, 18, 5, -2
S-PB:   .std 0, PB, 3, 29, 5, 0
S-RPB:  .std 0, RPB, 5, 16, 5, 0
S-RPC:  .std 0, RPC, 5, 16, 5, 0
S-RS2:  .std 0, RS2, 4, 18, 3, 0
S-S3P:  .std 0, S3P, 3, 26, 5, -2
S-S4P:  .std 0, S4P, 3, 26, 5, -2
S-RS3:  .std 0, RS3, 6, 18, 5, -2
S-RS4:  .std 0, RS4, 6, 18, 5, -2
S-RZ:   .std 0, RZ, 4, 18, 3, -1
S-RC4:  .std 0, RC4, 1, 16, 1, 0
S-C99999: .std 0, C99999, 5, 16, 5, 0
        .end
EOF
# (The space plus 1 leaves the general routines' byte 0x16 in the sum.)
syn=$(printf '\026')
run_both "whole decimal statements" DECST 0 \
  "Q5 00000 G X P9 000000010 P4 1000 S7 0004900- U3 045 T 000000001 B 0006 SP 1${syn}13 R 0505 QT 03 W 193263135650053134- 193263135650053134- C 111${nl}ED      10.10 ES      12.00 DQ 00001 G Y DR 0310 SQ 0001633- SM 250 E 1 QT 010703 KS 06${nl}W3 123456789123456789- PW 123456789123456789- SR 00037- PB 00124 PC 12124 S2 045- S3 00100+ S4 04800- Z 000+ Q 1${nl}EB            10.10 EM   999,999,999.99 EC         1,234.56 EP           123.45 EG 1,000,000,000.00 EZ       0.00 EN      49.00 ER       0.00 EU 456,789.12${nl}B1 999999999999999999 B2 000000001000000000 B3 999999998999999999 R1 100000000000000"

# DECIMAL-POINT IS COMMA: the edited moves write the point and the comma
# swapped, as the runtime's edit does.
asm EDCOM.zak <<EOF
        .program EDCOM
        .info 37, 1, ','
        .info 39, 1, '.'
        .data
RC:     .value x"0000"
M2:     .value "0123456"                ; 9(5)V99 VALUE 1234,56
M5:     .value x"00000012345D"          ; S9(9)V99 COMP-3 VALUE -123,45
LINE:   .value "EC "
REC:    .space 16                       ; Z.ZZZ.ZZZ.ZZ9,99
        .value " EP "
REP:    .space 16
        .desc
        .word 0
D-M2:   .descriptor type=16, size=7, at=M2, digits=7, scale=-2
D-M5:   .descriptor type=26, size=6, at=M5, digits=11, scale=-2
D-LINE: .descriptor type=10, size=39, at=LINE
PICB:   .picture "Z,ZZZ,ZZZ,ZZ9.99"
        .code
        LdBNum D-M5                     ; a negative value, shown unsigned
        StNumEditBA S-EP
        LdBNum D-M2
        StNumEditBA S-EC
$(show LINE)
        Stop 0
S-EC:   .std 0, REC, PICB << 16 | 16, 0, 12, -2
S-EP:   .std 0, REP, PICB << 16 | 16, 0, 12, -2
        .end
EOF
run_both "edited moves under DECIMAL-POINT IS COMMA" EDCOM 0 "EC         1.234,56 EP           123,45"

# A loop that PERFORMs a paragraph of text statements, which the
# translation hands over with the loop as one block of the runtime's
# regions, the paragraph held inline: STRING of a subscripted word
# DELIMITED BY a character and BY SIZE (the subscript running one past the
# table, into the bytes behind it), INSPECT TALLYING and REPLACING ALL, a
# tally into a packed counter, a reference-modified character compare and
# MOVE, and the subscript's reset in front of the paragraph end. The
# region stops at the paragraph's first statement on every pass (the
# native code pushes the PERFORM's entry and goes on there) and, its
# budget spent, anywhere in the loop. Behind it STRING WITH POINTER whose
# second sender overflows (the condition handed from the region to the
# native ON OVERFLOW jump), the POINTER stored, and INSPECT TALLYING
# BEFORE and AFTER INITIAL, which end the block.
asm TXBLK.zak <<EOF
        .program TXBLK
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
I:      .value x"00000F"
N:      .value x"20000F"
K:      .value "0"
WORDS:  .value "ABCAXBACBBCAABXCCABA"
AFTERW: .value "QCBA"
TEXT:   .value "            "
ACNT:   .value x"000000000F"
XCNT:   .value x"000000000F"
HITS:   .value x"000000000F"
OVF:    .value x"000F"
BCNT:   .value x"000F"
FCNT:   .value x"000F"
START:  .value "01"
PTR:    .value "00"
T2:     .value "        "
C0:     .value "0"
C1:     .value "1"
C3:     .value "3"
C6:     .value "6"
DASH:   .value "-"
LC:     .value "C"
LA:     .value "A"
LB:     .value "B"
LX:     .value "X"
LXD:    .value "X-"
LINE:   .value "A "
RA:     .space 9
        .value " X "
RX:     .space 9
        .value " H "
RH:     .space 9
        .value " O "
RO:     .space 3
        .value " P "
RP:     .space 2
        .value " B "
RB:     .space 3
        .value " F "
RF:     .space 3
        .value " "
ROUT:   .value "    "
        .value " "
RT2:    .space 8
        .value " "
RTEXT:  .space 12
        .value "........"
        .desc
        .word 0
D-I:    .descriptor type=29, size=3, at=I, digits=5
D-N:    .descriptor type=29, size=3, at=N, digits=5
D-K:    .descriptor type=16, size=1, at=K, digits=1
D-0:    .descriptor type=16, size=1, at=C0, digits=1
D-6:    .descriptor type=16, size=1, at=C6, digits=1
D-3:    .descriptor type=16, size=1, at=C3, digits=1
D-WORD: .descriptor type=10, size=4, at=WORDS
D-WALL: .descriptor type=10, size=20, at=WORDS
D-TEXT: .descriptor type=10, size=12, at=TEXT
D-T2:   .descriptor type=10, size=8, at=T2
D-DASH: .descriptor type=10, size=1, at=DASH
D-LC:   .descriptor type=10, size=1, at=LC
D-LA:   .descriptor type=10, size=1, at=LA
D-LB:   .descriptor type=10, size=1, at=LB
D-LX:   .descriptor type=10, size=1, at=LX
D-LXD:  .descriptor type=10, size=2, at=LXD
D-ACNT: .descriptor type=29, size=5, at=ACNT, digits=9
D-XCNT: .descriptor type=29, size=5, at=XCNT, digits=9
D-BCNT: .descriptor type=29, size=2, at=BCNT, digits=3
D-FCNT: .descriptor type=29, size=2, at=FCNT, digits=3
D-START: .descriptor type=16, size=2, at=START, digits=2
D-PTR:  .descriptor type=16, size=2, at=PTR, digits=2
D-OUT:  .descriptor type=10, size=4, at=ROUT
D-RT2:  .descriptor type=10, size=8, at=RT2
D-RTEXT: .descriptor type=10, size=12, at=RTEXT
D-LINE: .descriptor type=10, size=86, at=LINE
P-ITEM: .para ITEM, 1
        .code
        Ext 7
        StNumBA S-I
TEST:   LdBNum D-I
        CmpNumBGtA D-N
        JmpC DONE
        PerformR P-ITEM
        Ext 7
        AddAB S-I
        StNumBA S-I
        Jmp TEST
DONE:   Fill T2, '.', 8
        LdBNum D-3
        StNumBA S-PTR
        LdB D-T2
        PrepString D-PTR
        LdB D-LX
        StringDelim D-WALL
        StringSize D-WALL
        JmpNC NOOVF
        Ext 7
        AddAB S-OVF
        StNumBA S-OVF
NOOVF:  StPtrA D-PTR
        LdB D-WALL
        PrepString 0
        DelimBefore D-LX
        PrepInspect D-LA, 0x84
        Inspect D-BCNT
        StNumBA S-BCNT
        LdB D-WALL
        PrepString 0
        DelimAfter D-LX
        PrepInspect D-LB, 0x84
        Inspect D-FCNT
        StNumBA S-FCNT
        LdBNumI S-ACNT
        StNumBA S-RA
        LdBNumI S-XCNT
        StNumBA S-RX
        LdBNumI S-HITS
        StNumBA S-RH
        LdBNumI S-OVF
        StNumBA S-RO
        LdBNumI S-PTR
        StNumBA S-RP
        LdBNumI S-BCNT
        StNumBA S-RB
        LdBNumI S-FCNT
        StNumBA S-RF
        LdB D-T2
        StBA D-RT2
        LdB D-TEXT
        StBA D-RTEXT
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
ITEM:   Ext 7
        AddAB S-K
        StNumBA S-K
        Fill TEXT, ' ', 12
        LdB D-TEXT
        PrepString 0
        LdB D-LC
        SetIdx1Uns K, 4, -1, 1
        StringDelim D-WORD
        StringSize D-DASH
        SetIdx1Uns K, 4, -1, 1
        StringSize D-WORD
        LdB D-TEXT
        PrepString 0
        PrepInspect D-LA, 0x84
        Inspect D-ACNT
        StNumBA S-ACNT
        LdB D-TEXT
        PrepString 0
        LdB D-LX
        PrepInspect D-LB, 0x44
        Inspect 0
        LdB D-TEXT
        PrepString 0
        PrepInspect D-LX, 0x84
        Inspect D-XCNT
        StNumBA S-XCNT
        LdBNum D-K
        AddAB S-C1
        StNumBA S-START
        RefMod D-START, 0x8002
        LdB D-TEXT
        CmpBEqA D-LXD
        JmpNC NOHIT
        Ext 7
        AddAB S-HITS
        StNumBA S-HITS
NOHIT:  RefMod D-START, 0x8004
        LdB D-TEXT
        StBA D-OUT
        LdBNum D-K
        CmpNumBLtA D-6
        JmpC KEPT
        LdBNum D-0
        StNumBA S-K
KEPT:   ParaEndR 1
S-I:    .std 0, I, 3, 29, 5, 0
S-K:    .std 0, K, 1, 16, 1, 0
S-C1:   .std 0, C1, 1, 16, 1, 0
S-ACNT: .std 0, ACNT, 5, 29, 9, 0
S-XCNT: .std 0, XCNT, 5, 29, 9, 0
S-HITS: .std 0, HITS, 5, 29, 9, 0
S-OVF:  .std 0, OVF, 2, 29, 3, 0
S-BCNT: .std 0, BCNT, 2, 29, 3, 0
S-FCNT: .std 0, FCNT, 2, 29, 3, 0
S-START: .std 0, START, 2, 16, 2, 0
S-PTR:  .std 0, PTR, 2, 16, 2, 0
S-RA:   .std 0, RA, 9, 16, 9, 0
S-RX:   .std 0, RX, 9, 16, 9, 0
S-RH:   .std 0, RH, 9, 16, 9, 0
S-RO:   .std 0, RO, 3, 16, 3, 0
S-RP:   .std 0, RP, 2, 16, 2, 0
S-RB:   .std 0, RB, 3, 16, 3, 0
S-RF:   .std 0, RF, 3, 16, 3, 0
        .end
EOF
run_both "text statements in a PERFORMed paragraph, one block with its loop" TXBLK 0 \
  "A 000036668 X 000053334 H 000003334 O 001 P 09 B 002 F 005 A-XX ..ABCAAB XXA-XXAC    ."

# STRING and INSPECT of one-byte patterns with code of their own, straight
# line: senders DELIMITED BY SIZE and by a byte, the receiver overflowing
# in the second sender (the third skipped, its subscript still set);
# subscripted senders at both ends of the table and past them, the
# delimiter found at once and not at all; a sender under the receiver's
# bytes (copied as by memmove); TALLYING into a packed counter at its top
# (cut to its digits) and into a display one, REPLACING ALL of every
# match and of none, an IF on a count behind (the code after a text
# statement is followed over its jumps); a subscripted inspected item and
# a counter with a negative sign nibble, which go to the instructions. Then unsigned binary
# items in decimal statements: 9999 + 1 and 999999999 + 1 (cut), a value
# past its digits (the general routines), 0 - 3 stored as its magnitude,
# and kept across statements. Last subscripted operands after the load
# (SetIdx1Uns and ReuseIdx1 in front of AddAB, SubAB and StNumBA): a
# subscripted store while the table's first element is kept for a
# statement before it, that element read after it; a sum cut to the
# element's digits, a negative difference stored as its magnitude.
asm NTEXT.zak <<EOF
        .program NTEXT
        .stackwords 4
        .data
RC:     .value x"0000"
K:      .value "1"
WORDS:  .value "ABCAXBACBBCAABXCCABA"
AFTERW: .value "QCBA"
T6:     .value "......"
T12:    .value "            "
BUF:    .value "AB"
BUF2:   .value "CDEFGH"
CNT9:   .value x"999999998F"
CNT3:   .value "000"
B2:     .value x"270F"
B2BIG:  .value x"3039"
B4:     .value x"3B9AC9FF"
B2NEG:  .value x"0000"
CNTN:   .value x"005D"
QT:     .value "000090009999999"
J:      .value "1"
J3:     .value "3"
C0:     .value "0"
C3:     .value "3"
C5:     .value "5"
C6:     .value "6"
LC:     .value "C"
LZ:     .value "Z"
LA:     .value "A"
LB:     .value "B"
LX:     .value "X"
LQ:     .value "Q"
XYZW:   .value "XYZW"
LINE:   .space 6
        .value " "
L12:    .space 12
        .value " "
LBUF:   .space 8
        .value " "
R9:     .space 9
        .value " "
R3:     .space 3
        .value " "
RB2:    .space 4
        .value " "
RBB:    .space 5
        .value " "
RB4:    .space 9
        .value " "
RBN:    .space 4
        .value " "
RK:     .space 12
        .value " "
RW:     .space 20
        .value " "
RCN:    .space 3
        .value " "
RQT:    .space 15
        .value " "
RQ1:    .space 5
        .desc
        .word 0
D-K:    .descriptor type=16, size=1, at=K, digits=1
D-0:    .descriptor type=16, size=1, at=C0, digits=1
D-5:    .descriptor type=16, size=1, at=C5, digits=1
D-WORD: .descriptor type=10, size=4, at=WORDS
D-T6:   .descriptor type=10, size=6, at=T6
D-T12:  .descriptor type=10, size=12, at=T12
D-BUF:  .descriptor type=10, size=8, at=BUF
D-BUF2: .descriptor type=10, size=6, at=BUF2
D-XYZW: .descriptor type=10, size=4, at=XYZW
D-LC:   .descriptor type=10, size=1, at=LC
D-LZ:   .descriptor type=10, size=1, at=LZ
D-LA:   .descriptor type=10, size=1, at=LA
D-LB:   .descriptor type=10, size=1, at=LB
D-LX:   .descriptor type=10, size=1, at=LX
D-LQ:   .descriptor type=10, size=1, at=LQ
D-CNT9: .descriptor type=29, size=5, at=CNT9, digits=9
D-CNT3: .descriptor type=16, size=3, at=CNT3, digits=3
D-B2:   .descriptor type=21, size=2, at=B2, digits=4
D-L6:   .descriptor type=10, size=6, at=LINE
D-L12:  .descriptor type=10, size=12, at=L12
D-LBUF: .descriptor type=10, size=8, at=LBUF
D-RK:   .descriptor type=10, size=12, at=RK
D-CNTN: .descriptor type=29, size=2, at=CNTN, digits=3
D-WALL: .descriptor type=10, size=20, at=WORDS
D-RW:   .descriptor type=10, size=20, at=RW
D-J:    .descriptor type=16, size=1, at=J, digits=1
D-J3:   .descriptor type=16, size=1, at=J3, digits=1
D-QT:   .descriptor type=10, size=15, at=QT
D-RQT:  .descriptor type=10, size=15, at=RQT
D-LINE: .descriptor type=10, size=128, at=LINE
        .code
        ; STRING WORD SIZE, XYZW DELIMITED BY "Z", WORD (K) SIZE INTO T6: overflow
        LdB D-T6
        PrepString 0
        StringSize D-WORD
        LdB D-LZ
        StringDelim D-XYZW
        SetIdx1Uns K, 4, -1, 1
        StringSize D-WORD
        LdB D-T6
        StBA D-L6
        ; WORD (K) for K 1 and 5 (the table's ends), delimited by "C" and by
        ; "Q" (not found), then K 6 and 0 (past both ends) by size
        Fill T12, ' ', 12
        LdB D-T12
        PrepString 0
        LdB D-LC
        SetIdx1Uns K, 4, -1, 1
        StringDelim D-WORD
        LdBNum D-5
        StNumBA S-K
        LdB D-LQ
        SetIdx1Uns K, 4, -1, 1
        StringDelim D-WORD
        SetIdx1Uns K, 4, 0, 1
        StringSize D-WORD
        SetIdx1Uns K, 4, -5, 1
        StringSize D-WORD
        LdB D-T12
        StBA D-RK
        ; the sender's bytes under the receiver's: BUF (8) into BUF + 2 (6)
        LdB D-BUF2
        PrepString 0
        StringSize D-BUF
        LdB D-BUF
        StBA D-LBUF
        ; INSPECT TALLYING into a counter at its top, and a display one
        LdB D-WORD
        PrepString 0
        PrepInspect D-LA, 0x84
        Inspect D-CNT9
        StNumBA S-CNT9
        LdB D-T12
        PrepString 0
        PrepInspect D-LB, 0x84
        Inspect D-CNT3
        StNumBA S-CNT3
        ; REPLACING ALL, every byte and none
        LdB D-T12
        PrepString 0
        LdB D-LX
        PrepInspect D-LB, 0x44
        Inspect 0
        LdB D-T12
        PrepString 0
        LdB D-LA
        PrepInspect D-LQ, 0x44
        Inspect 0
        LdB D-T12
        PrepString 0
        PrepInspect D-LX, 0x84
        Inspect D-CNT3
        StNumBA S-CNT3
        ; IF on the count behind (the jump's target looked at too)
        LdBNumI S-CNT3
        CmpNumBGtA D-5
        JmpNC FEW
        LdB D-T12
        PrepString 0
        LdB D-LQ
        PrepInspect D-LA, 0x44
        Inspect 0
FEW:    LdB D-T12
        PrepString 0
        PrepInspect D-LQ, 0x84
        Inspect D-CNT3
        StNumBA S-CNT3
        ; a subscripted inspected item (its code sends it to the instructions)
        SetIdx1Uns K, 4, -1, 1
        LdB D-WORD
        PrepString 0
        LdB D-LQ
        PrepInspect D-LA, 0x44
        Inspect 0
        ; a counter whose sign nibble is D (the instructions again)
        LdB D-WORD
        PrepString 0
        PrepInspect D-LA, 0x84
        Inspect D-CNTN
        StNumBA S-CNTN
        ; binary items: 9999 + 1, a value past its digits, 999999999 + 1, 0 - 3
        Ext 7
        AddAB S-B2
        StNumBA S-B2
        Ext 7
        AddAB S-B2BIG
        StNumBA S-B2BIG
        Ext 7
        AddAB S-B4
        StNumBA S-B4
        LdBNum D-0
        SubAB S-C3
        StNumBA S-B2NEG
        LdBNumI S-B2NEG
        CmpNumBGtA D-5
        JmpC BIG
        LdBNumI S-B2NEG
        AddAB S-B2NEG
        StNumBA S-B2NEG
        ; subscripted operands: a store to QT (2) while QT (1) is kept, QT (1)
        ; read after it; 3 + 99999 into QT (3) (cut), 1 - QT (3) into QT (2)
        ; (the magnitude)
BIG:    Ext 7
        AddAB S-QT
        StNumBA S-QT
        LdBNumI S-QT
        StNumBA S-RQ1
        LdBNum D-J
        SetIdx1Uns J3, 5, -2, 1
        StNumBA S-QT
        LdBNumI S-QT
        AddAB S-QT
        StNumBA S-QT
        LdBNum D-J3
        SetIdx1Uns J3, 5, -1, 1
        AddAB S-QT
        ReuseIdx1
        StNumBA S-QT
        LdBNum D-J
        SetIdx1Uns J3, 5, -1, 1
        SubAB S-QT
        SetIdx1Uns J3, 5, -2, 1
        StNumBA S-QT
        LdBNumI S-CNT9
        StNumBA S-R9
        LdBNumI S-CNT3
        StNumBA S-R3
        LdBNumI S-B2
        StNumBA S-RB2
        LdBNumI S-B2BIG
        StNumBA S-RBB
        LdBNumI S-B4
        StNumBA S-RB4
        LdBNumI S-B2NEG
        StNumBA S-RBN
        LdB D-T12
        StBA D-L12
        LdB D-WALL
        StBA D-RW
        LdBNumI S-CNTN
        StNumBA S-RCN
        LdB D-QT
        StBA D-RQT
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
S-K:    .std 0, K, 1, 16, 1, 0
S-C3:   .std 0, C3, 1, 16, 1, 0
S-CNT9: .std 0, CNT9, 5, 29, 9, 0
S-CNT3: .std 0, CNT3, 3, 16, 3, 0
S-B2:   .std 0, B2, 2, 21, 4, 0
S-B2BIG: .std 0, B2BIG, 2, 21, 4, 0
S-B4:   .std 0, B4, 4, 21, 9, 0
S-B2NEG: .std 0, B2NEG, 2, 21, 4, 0
S-CNTN: .std 0, CNTN, 2, 29, 3, 0
S-RCN:  .std 0, RCN, 3, 16, 3, 0
S-QT:   .std 0, QT, 5, 16, 5, 0
S-RQ1:  .std 0, RQ1, 5, 16, 5, 0
S-R9:   .std 0, R9, 9, 16, 9, 0
S-R3:   .std 0, R3, 3, 16, 3, 0
S-RB2:  .std 0, RB2, 4, 16, 4, 0
S-RBB:  .std 0, RBB, 5, 16, 5, 0
S-RB4:  .std 0, RB4, 9, 16, 9, 0
S-RBN:  .std 0, RBN, 4, 16, 4, 0
        .end
EOF
run_both "text statements, binary items and subscripted operands with code of their own" NTEXT 0 \
  "ABCAXY QXCQXQQCXQQX ABABCDEF 000000000 014 0000 02346 000000000 0006 ABCABAQCBAAB ABCAXBACBBCAABXCCQBQ 003 000200000100002 00010"

# The benchmark's second and third loops over 3,001 items, each loop with
# its PERFORMed body one block: subscripted additions and compares, STRING
# and INSPECT (the second); DIVIDE with REMAINDER of a sign-separate
# balance (negative remainders), DIVIDE ROUNDED, MULTIPLY ON SIZE ERROR
# (taken on some items), the EVALUATE's compares, a reference-modified
# compare and MOVE, a 30-digit product and a COMP-2 sum (the third). The
# budget of the region ends at other places of the loop on each call.
bench_src=$(cd "$(dirname "$0")/../bench" && pwd)
for b in 2 3; do
  sed 's/^N:      .value x"002000000F"/N:      .value x"000003001F"/' "$bench_src/bizloop$b.cas" >"bizloop$b.cas"
  "$objasm" "bizloop$b.cas" -o "BIZLOOP$b.zak" || fail "assembling bizloop$b.cas"
done
run_both "the benchmark's second loop, 3,001 items" BIZLOOP2 0 \
  "SUM 0000003609700 HITS 000007785 A 000006003 X 000009602"
run_both "the benchmark's third loop, 3,001 items" BIZLOOP3 0 \
  "R 00000961450+ A 00001206500+ S 0001829308 P 000457455360690521 F 000000148996 E 000000690 C 000000727 000036870 000009028 000002274 H 000000727 DAB  003619500+"

# Reference modifications whose start and length are items: a start of
# zero, one to the item's end, a negative start and length (taken as
# zero), a start with a space in its digits (the runtime's reading), a
# length of zero, characters of two bytes (the element size, then back
# to one) and a packed start, then the compares of a bizloop3 item.
asm REFMD.zak <<EOF
        .program REFMD
        .data
RC:     .value x"0000"
K0:     .value "00"                     ; 99
K1:     .value "01"
K14:    .value "14"
KN:     .value "1-"                     ; S9 SIGN TRAILING SEPARATE: a negative start
KP:     .value x"013C"                  ; S9(3) COMP-3: 13
LN:     .value "3-"                     ; a negative length
LP:     .value x"002C"                  ; S9(3) COMP-3: 2
LZ:     .value "0"
L3:     .value "3"
KB:     .value "0 "
TWO:    .value "2"                     ; a start with a space in its digits
TEXT:   .value "ABCDEFGHIJKLMNOP"
LINE:   .value "R "
O1:     .value "...."
        .value " "
O2:     .value "...."
        .value " "
O3:     .value "...."
        .value " "
O4:     .value "...."
        .value " "
O5:     .value "...."
        .value " "
O6:     .value "...."
        .value " "
O7:     .value "...."
        .value " "
H:      .value "0000"
        .desc
        .word 0
D-K0:   .descriptor type=16, size=2, at=K0, digits=2
D-K1:   .descriptor type=16, size=2, at=K1, digits=2
D-K14:  .descriptor type=16, size=2, at=K14, digits=2
D-KN:   .descriptor type=18, size=2, at=KN, digits=1
D-KP:   .descriptor type=26, size=2, at=KP, digits=3
D-LN:   .descriptor type=18, size=2, at=LN, digits=1
D-LP:   .descriptor type=26, size=2, at=LP, digits=3
D-LZ:   .descriptor type=16, size=1, at=LZ, digits=1
D-L3:   .descriptor type=16, size=1, at=L3, digits=1
D-TWO:  .descriptor type=16, size=1, at=TWO, digits=1
D-KB:   .descriptor type=16, size=2, at=KB, digits=2
D-TEXT: .descriptor type=10, size=16, at=TEXT
D-AB:   .descriptor type=10, size=2, at=TEXT
D-NO:   .descriptor type=10, size=2, at=TEXT + 14
D-LINE: .descriptor type=10, size=41, at=LINE
D-O1:   .descriptor type=10, size=4, at=O1
D-O2:   .descriptor type=10, size=4, at=O2
D-O3:   .descriptor type=10, size=4, at=O3
D-O4:   .descriptor type=10, size=4, at=O4
D-O5:   .descriptor type=10, size=4, at=O5
D-O6:   .descriptor type=10, size=4, at=O6
D-O7:   .descriptor type=10, size=4, at=O7
        .code
        RefMod D-K0, D-LP               ; MOVE TEXT (K0:LP) TO O1: start 0
        LdB D-TEXT
        StBA D-O1
        RefMod D-K14, D-L3              ; MOVE TEXT (K14:3) TO O2: to the end
        LdB D-TEXT
        StBA D-O2
        RefMod D-KN, 0x8003             ; MOVE TEXT (KN:3) TO O3: a negative start
        LdB D-TEXT
        StBA D-O3
        RefMod 0x8002, D-LN             ; MOVE TEXT (2:LN) TO O4: a negative length
        LdB D-TEXT
        StBA D-O4
        RefMod D-KB, D-L3               ; MOVE TEXT (KB:3) TO O5: not digits
        LdB D-TEXT
        StBA D-O5
        RefMod D-KP, D-LZ               ; MOVE TEXT (KP:LZ) TO O6: length 0
        LdB D-TEXT
        StBA D-O6
        Ext 123, D-TWO                  ; (two bytes a character)
        RefMod D-K1, D-LP               ; MOVE TEXT (K1:LP) TO O6 by characters of two bytes
        LdB D-TEXT
        StBA D-O6
        RefMod D-KP, 0x8004             ; MOVE TEXT (KP:4) TO O7: a packed start
        LdB D-TEXT
        StBA D-O7
        RefMod D-K1, 0x8002             ; IF TEXT (K1:2) = "AB"
        LdB D-TEXT
        CmpBEqA D-AB
        JmpNC N1
        Ext 7
        StNumBA S-H1
N1:     RefMod D-K14, 0x8002            ; IF TEXT (K14:2) = "OP"
        LdB D-TEXT
        CmpBEqA D-NO
        JmpNC N2
        Ext 7
        StNumBA S-H2
N2:     RefMod D-K1, D-L3               ; IF TEXT (K1:3) = "AB"
        LdB D-TEXT
        CmpBEqA D-AB
        JmpNC N3
        Ext 7
        StNumBA S-H3
N3:     Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
S-H1:   .std 0, H, 1, 16, 1, 0
S-H2:   .std 0, H + 1, 1, 16, 1, 0
S-H3:   .std 0, H + 2, 1, 16, 1, 0
        .end
EOF
run_both "reference modifications by items" REFMD 0 "R AB   NOP  ABC            ABCD MNOP 1000"

# DIVIDE and ON SIZE ERROR at their edges: a negative remainder of a
# dividend with places, a zero dividend, ROUNDED half away from zero on
# negative quotients, a quotient cut to its receiver's digits, products
# just below and just above the receiver's digits, and a zero divisor
# (the general routines' answer).
asm DIVSZ.zak <<EOF
        .program DIVSZ
        .data
RC:     .value x"0000"
NA:     .value "000012345-"             ; S9(7)V99 SIGN TRAILING SEPARATE: -123.45
NB:     .value "000000000+"             ; 0
AMA:    .value x"0001250D"              ; S9(5)V99 COMP-3: -12.50
AMB:    .value x"0000015D"              ; -0.15
BIG:    .value "99999"                  ; 9(5)
QA:     .value "76"                     ; 99
QB:     .value "77"
C1:     .value "1"
C3:     .value "3"
C7:     .value "7"
C13:    .value "13"
CZ:     .value "0"
LINE:   .value "Q "
Q1:     .value "0000000+"               ; S9(7) SIGN TRAILING SEPARATE
R1:     .value "000+"                   ; S9V99 SIGN TRAILING SEPARATE
        .value " "
Q2:     .value "0000000+"
R2:     .value "000+"
        .value " "
AV1:    .value "0000+"                  ; S99V99 SIGN TRAILING SEPARATE
        .value " "
AV2:    .value "00+"                    ; S9V9 SIGN TRAILING SEPARATE
        .value " "
Q3:     .value "000"                    ; 999
        .value " "
SM1:    .value "000"                    ; 999
        .value " "
SM2:    .value "555"
        .value " E "
E1:     .value "00"
        .desc
        .word 0
D-NA:   .descriptor type=18, size=10, at=NA, digits=9, scale=-2
D-NB:   .descriptor type=18, size=10, at=NB, digits=9, scale=-2
D-AMA:  .descriptor type=26, size=4, at=AMA, digits=7, scale=-2
D-AMB:  .descriptor type=26, size=4, at=AMB, digits=7, scale=-2
D-BIG:  .descriptor type=16, size=5, at=BIG, digits=5
D-QA:   .descriptor type=16, size=2, at=QA, digits=2
D-QB:   .descriptor type=16, size=2, at=QB, digits=2
D-LINE: .descriptor type=10, size=54, at=LINE
        .code
        LdBNum D-NA                     ; DIVIDE NA BY 7 GIVING Q1 REMAINDER R1
        DivideAB S-C7, 1
        StNumBA S-Q1
        Ext 34
        StNumBA S-R1
        LdBNum D-NB                     ; DIVIDE NB BY 7 GIVING Q2 REMAINDER R2
        DivideAB S-C7, 1
        StNumBA S-Q2
        Ext 34
        StNumBA S-R2
        LdBNum D-AMA                    ; DIVIDE AMA BY 3 GIVING AV1 ROUNDED
        DivideAB S-C3, 3 << 1
        Round 2
        StNumBA S-AV1
        LdBNum D-AMB                    ; DIVIDE AMB BY 3 GIVING AV2 ROUNDED
        DivideAB S-C3, 2 << 1
        Round 1
        StNumBA S-AV2
        LdBNum D-BIG                    ; DIVIDE BIG BY 1 GIVING Q3
        DivideAB S-C1, 0
        StNumBA S-Q3
        LdBNum D-QA                     ; MULTIPLY QA BY 13 GIVING SM1 ON SIZE ERROR
        MultAB S-C13
        StNumSizBA S-SM1
        JmpNC F1
        Ext 7
        AddAB S-E1
        StNumBA S-E1
F1:     LdBNum D-QB                     ; MULTIPLY QB BY 13 GIVING SM2 ON SIZE ERROR
        MultAB S-C13
        StNumSizBA S-SM2
        JmpNC F2
        Ext 7
        AddAB S-E1
        StNumBA S-E1
F2:     Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        LdBNum D-BIG                    ; DIVIDE BIG BY 0 GIVING Q3: the run stops
        DivideAB S-CZ, 0
        StNumBA S-Q3
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
S-Q1:   .std 0, Q1, 8, 18, 7, 0
S-R1:   .std 0, R1, 4, 18, 3, -2
S-Q2:   .std 0, Q2, 8, 18, 7, 0
S-R2:   .std 0, R2, 4, 18, 3, -2
S-AV1:  .std 0, AV1, 5, 18, 4, -2
S-AV2:  .std 0, AV2, 3, 18, 2, -1
S-Q3:   .std 0, Q3, 3, 16, 3, 0
S-SM1:  .std 0, SM1, 3, 16, 3, 0
S-SM2:  .std 0, SM2, 3, 16, 3, 0
S-E1:   .std 0, E1, 2, 16, 2, 0
S-C1:   .std 0, C1, 1, 16, 1, 0
S-C3:   .std 0, C3, 1, 16, 1, 0
S-C7:   .std 0, C7, 1, 16, 1, 0
S-C13:  .std 0, C13, 2, 16, 2, 0
S-CZ:   .std 0, CZ, 1, 16, 1, 0
        .end
EOF
run_both "DIVIDE and ON SIZE ERROR at their edges" DIVSZ 0 "Q 0000017-445- 0000000+000+ 0417- 01- 999 988 555 E 01
Q 0000017-445- 0000000+000+ 0417- 01- 999 988 555 E 01"

# ADD of an integer item to a COMP-2 item, each sum compared with the
# double the interpreter's one double addition gives: a sum whose
# rounding the x87's extended precision would round twice (to the other
# side), a negative addend into another item, an infinity and the
# smallest subnormal, which the general routines keep or flush.
asm FLTADD.zak <<EOF
        .program FLTADD
        .data
RC:     .value x"0000"
XA:     .value "536870912"              ; 2^29
XB:     .value "3-"                     ; S9 SIGN TRAILING SEPARATE
XC:     .value "0"
XD:     .value "5"
QA:     .value "0000"                   ; S9(3)V9 SIGN TRAILING SEPARATE
QB:     .value x"0000"                  ; S99V9 COMP-3
QR:     .value x"000C"                  ; S9V99 COMP-3
FA:     .value x"010000000000703E"      ; 2^-24 + 2^-76
FB:     .value x"9A9999999999B93F"      ; 0.1
FC:     .value x"000000000000F07F"      ; +infinity
FD:     .value x"0100000000000000"      ; the smallest subnormal
EA:     .value x"010000000000C041"      ; 2^29 + 2^-23, the double's sum
EB:     .value x"33333333333307C0"      ; -3 + 0.1
EZ:     .value x"0000000000000000"
LINE:   .value "F "
F1:     .value "0000"
        .desc
        .word 0
D-XA:   .descriptor type=16, size=9, at=XA, digits=9
D-XB:   .descriptor type=18, size=2, at=XB, digits=1
D-XC:   .descriptor type=16, size=1, at=XC, digits=1
D-XD:   .descriptor type=16, size=1, at=XD, digits=1
D-FA:   .descriptor type=27, size=8, at=FA
D-FB:   .descriptor type=27, size=8, at=FB
D-FC:   .descriptor type=27, size=8, at=FC
D-FD:   .descriptor type=27, size=8, at=FD
D-EA:   .descriptor type=27, size=8, at=EA
D-EB:   .descriptor type=27, size=8, at=EB
D-EZ:   .descriptor type=27, size=8, at=EZ
D-LINE: .descriptor type=10, size=6, at=LINE
        .code
        LdBNum D-XA                     ; ADD XA TO FA: one rounding, up
        AddAB S-FA
        StNumBA S-FA
        LdBNum D-FA
        CmpNumBEqA D-EA
        JmpNC N1
        Ext 7
        StNumBA S-F1
N1:     LdBNum D-XB                     ; ADD XB TO FB GIVING FA: negative
        AddAB S-FB
        StNumBA S-FA
        LdBNum D-FA
        CmpNumBEqA D-EB
        JmpNC N2
        Ext 7
        StNumBA S-F2
N2:     LdBNum D-XD                     ; ADD XD TO FC: infinity stays
        AddAB S-FC
        StNumBA S-FC
        LdBNum D-FC
        CmpNumBGtA D-EA
        JmpNC N3
        Ext 7
        StNumBA S-F3
N3:     LdBNum D-XC                     ; ADD XC TO FD: below the normals
        AddAB S-FD
        StNumBA S-FD
        LdBNum D-FD
        CmpNumBEqA D-EZ
        JmpNC N4
        Ext 7
        StNumBA S-F4
N4:     Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
S-FA:   .std 0, FA, 8, 27, 0, 0
S-FB:   .std 0, FB, 8, 27, 0, 0
S-FC:   .std 0, FC, 8, 27, 0, 0
S-FD:   .std 0, FD, 8, 27, 0, 0
S-F1:   .std 0, F1, 1, 16, 1, 0
S-F2:   .std 0, F1 + 1, 1, 16, 1, 0
S-F3:   .std 0, F1 + 2, 1, 16, 1, 0
S-F4:   .std 0, F1 + 3, 1, 16, 1, 0
        .end
EOF
run_both "additions to floating items" FLTADD 0 "F 1111"
# Unsigned binary items in the DIVIDE, ON SIZE ERROR and wide statements.
# A binary item at scale 0 loads as the runtime's inline binary, whose
# integer division gives DIVIDE ... REMAINDER a quotient without places
# whether it is the dividend (BV) or the divisor (BD): 1.0 and 220.00, not
# 1.4 and 14.40 (the general routines'); at scale -2 (BS) it is a decimal
# value again. Then binary receivers of a quotient and remainder, MULTIPLY
# ... ON SIZE ERROR into a binary item under and over its four digits (the
# error by digits, not by the 16 bits), a 20-digit product of a binary item
# into 18 digits and into nine binary ones, a 19-digit sum into a binary
# item, a quotient into a subscripted receiver, and a quotient stored into
# a packed item that an in-place ADD then changes before a DIVIDE reads it.
asm BINDIV.zak <<EOF
        .program BINDIV
        .stackwords 4
        .data
RC:     .value x"0000"
BV:     .value x"02DE"                  ; 9(3) COMP: 734
BS:     .value x"02DE"                  ; 9V99 COMP: 7.34
BD:     .value x"0202"                  ; 9(3) COMP: 514
PQ:     .value x"514C"                  ; S9(3) COMP-3: 514
DD:     .value "734"
C3:     .value "3"
C7:     .value "7"
C13:    .value "13"
C20:    .value "20"
W18:    .value "123456789012345678"
W18B:   .value "999999999999999999"
W11:    .value "12345678901"
K:      .value "2"
TQ0:    .value "9999"
B9:     .value x"3B9AC9FF"              ; 9(9) COMP: 999999999
QB:     .value x"0000"                  ; 9(3) COMP
RB:     .value x"0000"                  ; 9(4) COMP
B4A:    .value x"0000"                  ; 9(4) COMP
B4B:    .value x"0000"
B9R:    .value x"00000000"              ; 9(9) COMP
B9S:    .value x"00000000"
P13:    .value x"0000000000000F"        ; 9(13) COMP-3
LINE:   .value "D "
Q1:     .value "0000+"                  ; S999V9 SIGN TRAILING SEPARATE
R1:     .value "000000+"                ; S9(4)V99 SIGN TRAILING SEPARATE
        .value " "
Q2:     .value "0000+"
R2:     .value "000000+"
        .value " "
Q3:     .value "0000+"
R3:     .value "000000+"
        .value " "
SQB:    .value "000"
SRB:    .value "0000"
        .value " "
SB4A:   .value "0000"
        .value " "
SB4B:   .value "0000"
        .value " "
E:      .value "0"
        .value " "
WR:     .value "000000000000000000"
        .value " "
SB9R:   .value "000000000"
        .value " "
SB9S:   .value "000000000"
        .value " "
TQ:     .value "0000"
        .value " "
R5:     .value "00+"
        .value " "
Q4:     .value "0000+"
R4:     .value "000000+"
        .desc
        .word 0
D-BV:   .descriptor type=21, size=2, at=BV, digits=3
D-BS:   .descriptor type=21, size=2, at=BS, digits=3, scale=-2
D-DD:   .descriptor type=16, size=3, at=DD, digits=3
D-W18:  .descriptor type=16, size=18, at=W18, digits=18
D-W11:  .descriptor type=16, size=11, at=W11, digits=11
D-P13:  .descriptor type=29, size=7, at=P13, digits=13
D-LINE: .descriptor type=10, size=122, at=LINE
        .code
        LdBNum D-BV                     ; DIVIDE BV BY PQ GIVING Q1 REMAINDER R1
        DivideAB S-PQ, 1
        StNumBA S-Q1
        Ext 34
        StNumBA S-R1
        LdBNum D-DD                     ; DIVIDE DD BY BD GIVING Q2 REMAINDER R2
        DivideAB S-BD, 1
        StNumBA S-Q2
        Ext 34
        StNumBA S-R2
        LdBNum D-BS                     ; DIVIDE BS BY 3 GIVING Q3 REMAINDER R3
        DivideAB S-C3, 1
        StNumBA S-Q3
        Ext 34
        StNumBA S-R3
        LdBNum D-BV                     ; DIVIDE BV BY PQ GIVING QB REMAINDER RB
        DivideAB S-PQ, 1
        StNumBA S-QB
        Ext 34
        StNumBA S-RB
        LdBNum D-BV                     ; MULTIPLY BV BY 13 GIVING B4A ON SIZE ERROR
        MultAB S-C13
        StNumSizBA S-B4A
        JmpNC S1
        Ext 7
        AddAB S-E
        StNumBA S-E
S1:     LdBNum D-BV                     ; MULTIPLY BV BY 20 GIVING B4B ON SIZE ERROR
        MultAB S-C20
        StNumSizBA S-B4B
        JmpNC S2
        Ext 7
        AddAB S-E
        StNumBA S-E
S2:     LdBNum D-W11                    ; W11 * B9 into 18 digits and into B9R
        MultAB S-B9
        StNumBA S-WR
        LdBNum D-W11
        MultAB S-B9
        StNumBA S-B9R
        LdBNum D-W18                    ; W18 + W18B into B9S (19 digits)
        AddAB S-W18B
        StNumBA S-B9S
        LdBNum D-DD                     ; DIVIDE DD BY 7 GIVING P13, ADD 1 TO P13
        DivideAB S-C7, 0
        StNumBA S-P13
        Ext 7
        AddAB S-P13
        StNumBA S-P13
        LdBNum D-P13                    ; DIVIDE P13 BY 7 GIVING Q4 REMAINDER R4
        DivideAB S-C7, 1
        StNumBA S-Q4
        Ext 34
        StNumBA S-R4
        LdBNum D-DD                     ; DIVIDE DD BY 7 GIVING TQ (K) REMAINDER R5
        DivideAB S-C7, 1
        SetIdx1Uns K, 4, -1, 1
        StNumBA T-TQ
        Ext 34
        StNumBA S-R5
        LdBNumI S-QB
        StNumBA S-SQB
        LdBNumI S-RB
        StNumBA S-SRB
        LdBNumI S-B4A
        StNumBA S-SB4A
        LdBNumI S-B4B
        StNumBA S-SB4B
        LdBNumI S-B9R
        StNumBA S-SB9R
        LdBNumI S-B9S
        StNumBA S-SB9S
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
S-PQ:   .std 0, PQ, 2, 26, 3, 0
S-BD:   .std 0, BD, 2, 21, 3, 0
S-C3:   .std 0, C3, 1, 16, 1, 0
S-C7:   .std 0, C7, 1, 16, 1, 0
S-C13:  .std 0, C13, 2, 16, 2, 0
S-C20:  .std 0, C20, 2, 16, 2, 0
S-W18B: .std 0, W18B, 18, 16, 18, 0
S-B9:   .std 0, B9, 4, 21, 9, 0
S-QB:   .std 0, QB, 2, 21, 3, 0
S-RB:   .std 0, RB, 2, 21, 4, 0
S-B4A:  .std 0, B4A, 2, 21, 4, 0
S-B4B:  .std 0, B4B, 2, 21, 4, 0
S-B9R:  .std 0, B9R, 4, 21, 9, 0
S-B9S:  .std 0, B9S, 4, 21, 9, 0
S-P13:  .std 0, P13, 7, 29, 13, 0
S-E:    .std 0, E, 1, 16, 1, 0
S-Q1:   .std 0, Q1, 5, 18, 4, -1
S-R1:   .std 0, R1, 7, 18, 6, -2
S-Q2:   .std 0, Q2, 5, 18, 4, -1
S-R2:   .std 0, R2, 7, 18, 6, -2
S-Q3:   .std 0, Q3, 5, 18, 4, -1
S-R3:   .std 0, R3, 7, 18, 6, -2
T-TQ:   .std 0, TQ - 4, 4, 16, 4, 0
S-R5:   .std 0, R5, 3, 18, 2, 0
S-Q4:   .std 0, Q4, 5, 18, 4, -1
S-R4:   .std 0, R4, 7, 18, 6, -2
S-SQB:  .std 0, SQB, 3, 16, 3, 0
S-SRB:  .std 0, SRB, 4, 16, 4, 0
S-SB4A: .std 0, SB4A, 4, 16, 4, 0
S-SB4B: .std 0, SB4B, 4, 16, 4, 0
S-WR:   .std 0, WR, 18, 16, 18, 0
S-SB9R: .std 0, SB9R, 9, 16, 9, 0
S-SB9S: .std 0, SB9S, 9, 16, 9, 0
        .end
EOF
run_both "binary items in DIVIDE, ON SIZE ERROR and wide statements" BINDIV 0 \
  "D 0010+022000+ 0010+022000+ 0024+000014+ 0010220 9542 0000 1 345678888654321099 654321099 012345677 0104 06+ 0150+000000+"

# Under the header's quotient-places flag the runtime's REMAINDER comes
# from the quotient it developed, not the one stored: 1.0 and 220.00 for
# 734 / 514 into S999V9 (1.4 and 14.40 without the flag).
asm QPLACE.zak <<EOF
        .program QPLACE
        .flags 2
        .stackwords 4
        .data
RC:     .value x"0000"
DD:     .value "734"
PQ:     .value x"514C"
C3:     .value "3"
LINE:   .value "P "
Q1:     .value "0000+"
R1:     .value "000000+"
        .value " "
Q2:     .value "00000"
F:      .value "0"
        .desc
        .word 0
D-DD:   .descriptor type=16, size=3, at=DD, digits=3
D-LINE: .descriptor type=10, size=20, at=LINE
        .code
        LdBNum D-DD                     ; DIVIDE DD BY PQ GIVING Q1 REMAINDER R1
        DivideAB S-PQ, 1
        StNumBA S-Q1
        Ext 34
        StNumBA S-R1
        LdBNum D-DD                     ; DIVIDE DD BY 3 GIVING Q2
        DivideAB S-C3, 0
        StNumBA S-Q2
        Ext 7
        StNumBA S-F
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
S-PQ:   .std 0, PQ, 2, 26, 3, 0
S-C3:   .std 0, C3, 1, 16, 1, 0
S-Q1:   .std 0, Q1, 5, 18, 4, -1
S-R1:   .std 0, R1, 7, 18, 6, -2
S-Q2:   .std 0, Q2, 5, 16, 5, -2
S-F:    .std 0, F, 1, 16, 1, 0
        .end
EOF
run_both "DIVIDE under the quotient-places flag" QPLACE 0 "P 0010+022000+ 24400"

# Reference modifications by items in registers in front of the text
# statements, which must see them pending and go to their instructions:
# INSPECT TALLYING and REPLACING of TEXT (3:5), a start that is not
# digits (the runtime's range error, nothing counted), STRING into T8 (3:5).
asm RMTXT.zak <<EOF
        .program RMTXT
        .stackwords 4
        .data
RC:     .value x"0000"
KS:     .value "03"
KL:     .value "05"
KB:     .value "0 "
WORD:   .value "ABCAXBACBB"
TEXT:   .value "ABCAXBACBBCAABXCCABA"
T8:     .value "........"
CNT:    .value "000"
CNT2:   .value "000"
LA:     .value "A"
LZ:     .value "Z"
LINE:   .value "M "
OT:     .space 20
        .value " "
O8:     .space 8
        .value " "
OC:     .space 3
        .value " "
OC2:    .space 3
        .desc
        .word 0
D-KS:   .descriptor type=16, size=2, at=KS, digits=2
D-KL:   .descriptor type=16, size=2, at=KL, digits=2
D-KB:   .descriptor type=16, size=2, at=KB, digits=2
D-WORD: .descriptor type=10, size=10, at=WORD
D-TEXT: .descriptor type=10, size=20, at=TEXT
D-T8:   .descriptor type=10, size=8, at=T8
D-CNT:  .descriptor type=16, size=3, at=CNT, digits=3
D-CNT2: .descriptor type=16, size=3, at=CNT2, digits=3
D-LA:   .descriptor type=10, size=1, at=LA
D-LZ:   .descriptor type=10, size=1, at=LZ
D-LINE: .descriptor type=10, size=39, at=LINE
D-OT:   .descriptor type=10, size=20, at=OT
D-O8:   .descriptor type=10, size=8, at=O8
D-OC:   .descriptor type=10, size=3, at=OC
D-OC2:  .descriptor type=10, size=3, at=OC2
        .code
        RefMod D-KS, D-KL               ; INSPECT TEXT (KS:KL) TALLYING CNT FOR ALL "A"
        LdB D-TEXT
        PrepString 0
        PrepInspect D-LA, 0x84
        Inspect D-CNT
        StNumBA S-CNT
        RefMod D-KS, D-KL               ; INSPECT TEXT (KS:KL) REPLACING ALL "A" BY "Z"
        LdB D-TEXT
        PrepString 0
        LdB D-LZ
        PrepInspect D-LA, 0x44
        Inspect 0
        RefMod D-KB, D-KL               ; INSPECT TEXT (KB:KL) TALLYING CNT2 (not digits)
        LdB D-TEXT
        PrepString 0
        PrepInspect D-LA, 0x84
        Inspect D-CNT2
        StNumBA S-CNT2
        RefMod D-KS, D-KL               ; STRING WORD DELIMITED BY SIZE INTO T8 (KS:KL)
        LdB D-T8
        PrepString 0
        StringSize D-WORD
        LdB D-TEXT
        StBA D-OT
        LdB D-T8
        StBA D-O8
        LdB D-CNT
        StBA D-OC
        LdB D-CNT2
        StBA D-OC2
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
S-CNT:  .std 0, CNT, 3, 16, 3, 0
S-CNT2: .std 0, CNT2, 3, 16, 3, 0
        .end
EOF
run_both "reference modifications in front of text statements" RMTXT 0 \
  "M ABCZXBZCBBCAABXCCABA ..ABCAX. 002 000"
# (The x87 instructions and the DIVIDE's, listed as objdump decodes them.)
for prog in FLTADD DIVSZ REFMD; do
  if run "$objkit" -native --ia-32 -lo "$prog.lst" -o "$prog.nat" "$prog.zak"; then
    agree_with_objdump "$prog" "$prog.nat" "$prog.lst"
  else fail "$prog: the listing's translation"; fi
done

# Values the statements keep in registers for the statements after them,
# and each way such a value must be read from its item again: a store to
# an item over part of it, a store to the same bytes under another layout,
# a store through a subscript, an ACCEPT between, a statement left to
# decStatement (a space in the digits) on the loop's second pass, a label
# a jump reaches from a MOVE of another kind; and a label the compares'
# jumps alone reach, where the value either way holds.
asm KEPT.zak <<EOF
        .program KEPT
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
KA:     .value x"00001F"                ; 9(5) COMP-3 VALUE 1; KB its last two bytes
KV:     .value "00007"                  ; 9(5), redefined as KVR 9(3)V99
KT:     .value "0102"                   ; 99 OCCURS 2; KE the second
IX:     .value "2"
KI:     .value "00000"                  ; 9(5), accepted into
KC:     .value "0"
KS:     .value "00"
KQ:     .value "005"                    ; 9(3)
KQ2:    .value "002"                    ; 9(3)
KF:     .value "00001"                  ; 9(5)
KG:     .value "0"
K9:     .value "9"
BAD:    .value "00 03"
C0:     .value "0"
C1:     .value "1"
C3:     .value "3"
C5:     .value "5"
N:      .value "0"
LINE:   .value "A "
R1:     .space 5
        .value " V "
R2:     .space 5
R3:     .space 5
        .value " E "
R4:     .space 2
        .value " I "
R5:     .space 5
        .value " S "
R6:     .space 2
        .value " Q "
R7:     .space 3
R8:     .space 3
        .value " F "
R9:     .space 5
RA:     .space 5
        .value " G "
RB:     .space 1
        .desc
        .word 0
D-KA:   .descriptor type=29, size=3, at=KA, digits=5
D-KV:   .descriptor type=16, size=5, at=KV, digits=5
D-KVR:  .descriptor type=16, size=5, at=KV, digits=5, scale=-2
D-KE:   .descriptor type=16, size=2, at=KT + 2, digits=2
D-KI:   .descriptor type=16, size=5, at=KI, digits=5
D-KC:   .descriptor type=16, size=1, at=KC, digits=1
D-KS:   .descriptor type=16, size=2, at=KS, digits=2
D-KQ:   .descriptor type=16, size=3, at=KQ, digits=3
D-KQ2:  .descriptor type=16, size=3, at=KQ2, digits=3
D-KF:   .descriptor type=16, size=5, at=KF, digits=5
D-KG:   .descriptor type=16, size=1, at=KG, digits=1
D-N:    .descriptor type=16, size=1, at=N, digits=1
D-C0:   .descriptor type=16, size=1, at=C0, digits=1
D-C3:   .descriptor type=16, size=1, at=C3, digits=1
D-C5:   .descriptor type=16, size=1, at=C5, digits=1
D-LINE: .descriptor type=10, size=64, at=LINE
        .code
        Ext 7                           ; ADD 1 TO KA: 2, kept
        AddAB S-KA
        StNumBA S-KA
        Ext 7                           ; ADD 1 TO KB, over KA's last bytes
        AddAB S-KB
        StNumBA S-KB
        LdBNum D-KA                     ; MOVE KA TO R1: 3
        StNumBA S-R1
        Ext 7                           ; ADD 1 TO KV: 8, kept
        AddAB S-KV
        StNumBA S-KV
        LdBNum D-KVR                    ; MOVE KVR TO R2: the same bytes, 0.08
        StNumBA S-R2
        Ext 7                           ; ADD 1 TO KVR: 0.09
        AddAB S-KVR
        StNumBA S-KVR
        LdBNum D-KV                     ; MOVE KV TO R3: 9
        StNumBA S-R3
        Ext 7                           ; ADD 1 TO KE: 3, kept
        AddAB S-KE
        StNumBA S-KE
        LdBNum D-C5                     ; ADD 5 TO KT (IX): KE again
        SetIdx1Uns IX, 2, -1, 1
        AddAB S-KT
        ReuseIdx1
        StNumBA S-KT
        LdBNum D-KE                     ; MOVE KE TO R4: 8
        StNumBA S-R4
        Ext 7                           ; ADD 1 TO KI: 1, kept
        AddAB S-KI
        StNumBA S-KI
        Ext 121, 0x80, D-KI >> 8, D-KI & 255  ; ACCEPT KI: 00042
        Ext 7                           ; ADD 1 TO KI GIVING R5: 43
        AddAB S-KI
        StNumBA S-R5
        Ext 7                           ; ADD 1 TO KQ: 6
        AddAB S-KQ
        StNumBA S-KQ
        LdBNum D-KQ                     ; IF KQ > 5 MOVE 1 TO KQ
        CmpNumBGtA D-C5
        JmpNC J1
        Ext 7
        StNumBA S-KQ
J1:     LdBNum D-KQ                     ; MULTIPLY KQ BY 3 GIVING R7: 3
        MultAB S-C3
        StNumBA S-R7
        Ext 7                           ; ADD 1 TO KQ2: 3
        AddAB S-KQ2
        StNumBA S-KQ2
        LdBNum D-KQ2                    ; IF KQ2 > 5 MOVE 1 TO KQ2
        CmpNumBGtA D-C5
        JmpNC J2
        Ext 7
        StNumBA S-KQ2
J2:     LdBNum D-KQ2                    ; MULTIPLY KQ2 BY 3 GIVING R8: 9
        MultAB S-C3
        StNumBA S-R8
LOOPF:  Ext 7                           ; twice: ADD 1 TO KF (kept), MOVE
        AddAB S-KF                      ; KF TO R9; the second time KF
        StNumBA S-KF                    ; holds a space, which only the
        LdBNum D-KF                     ; general routines take
        StNumBA S-R9
        LdBNum D-N
        CmpNumBGtA D-C0
        JmpC SECOND
        Ext 7
        StNumBA S-N
        MovI I-BAD, I-KF, 5
        Jmp LOOPF
SECOND: LdBNum D-KF
        StNumBA S-RA
        Ext 7                           ; ADD 1 TO KG: 1, kept
        AddAB S-KG
        StNumBA S-KG
        LdBNum D-KG                     ; IF KG > 0 GO TO J3
        CmpNumBGtA D-C0
        JmpC J3
J4:     LdBNum D-KG                     ; MOVE KG TO RB: 9, from J3's way
        StNumBA S-RB
        Jmp J5
J3:     MovI I-K9, I-KG, 1              ; MOVE "9" TO KG, then GO TO J4
        Jmp J4
J5:     Ext 7                           ; PERFORM VARYING KC FROM 1 BY 1
        StNumBA S-KC                    ; UNTIL KC > 3: ADD KC TO KS
AGAIN:  LdBNum D-KC
        AddAB S-KS
        StNumBA S-KS
        Ext 7
        AddAB S-KC
        StNumBA S-KC
        LdBNum D-KC
        CmpNumBGtA D-C3
        JmpNC AGAIN
        LdBNum D-KS                     ; MOVE KS TO R6: 6
        StNumBA S-R6
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
I-BAD:  .indirect 0, BAD
I-KF:   .indirect 0, KF
I-K9:   .indirect 0, K9
I-KG:   .indirect 0, KG
S-KG:   .std 0, KG, 1, 16, 1, 0
S-RB:   .std 0, RB, 1, 16, 1, 0
S-KA:   .std 0, KA, 3, 29, 5, 0
S-KB:   .std 0, KA + 1, 2, 29, 3, 0
S-KV:   .std 0, KV, 5, 16, 5, 0
S-KVR:  .std 0, KV, 5, 16, 5, -2
S-KT:   .std 0, KT, 2, 16, 2, 0
S-KE:   .std 0, KT + 2, 2, 16, 2, 0
S-KI:   .std 0, KI, 5, 16, 5, 0
S-KC:   .std 0, KC, 1, 16, 1, 0
S-KS:   .std 0, KS, 2, 16, 2, 0
S-KQ:   .std 0, KQ, 3, 16, 3, 0
S-KQ2:  .std 0, KQ2, 3, 16, 3, 0
S-KF:   .std 0, KF, 5, 16, 5, 0
S-N:    .std 0, N, 1, 16, 1, 0
S-C3:   .std 0, C3, 1, 16, 1, 0
S-R1:   .std 0, R1, 5, 16, 5, 0
S-R2:   .std 0, R2, 5, 16, 5, -2
S-R3:   .std 0, R3, 5, 16, 5, 0
S-R4:   .std 0, R4, 2, 16, 2, 0
S-R5:   .std 0, R5, 5, 16, 5, 0
S-R6:   .std 0, R6, 2, 16, 2, 0
S-R7:   .std 0, R7, 3, 16, 3, 0
S-R8:   .std 0, R8, 3, 16, 3, 0
S-R9:   .std 0, R9, 5, 16, 5, 0
S-RA:   .std 0, RA, 5, 16, 5, 0
        .end
EOF
run_both "values kept across statements" KEPT 0 \
  "A 00003 V 0000800108 E 08 I 00043 S 06 Q 003009 F 01${syn}0401${syn}04 G 9" "00042"

# Values carried in their slots across the PERFORM's return and the loop's
# jump back, three passes, and each way the next pass must read one from
# its item again: a store to an item over part of it (CBB over CB), a MOVE
# of bytes, an ACCEPT, a store through a subscript over it, the general
# routines' store of a sum its receiver does not hold (CF, on the first
# two passes), a label a jump reaches from a MOVE of bytes; the loop's own
# counter is one of them.
asm CARRY.zak <<EOF
        .program CARRY
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
K:      .value "0"
CB:     .value x"00000F"                ; 9(5) COMP-3; CBB its last two bytes
CC:     .value "00000"                  ; 9(5)
CD:     .value "00000"                  ; 9(5), accepted into
CT:     .value "0102"                   ; 99 OCCURS 2; CE the second
IX:     .value "2"
CF:     .value "005-"                   ; S9(3) SIGN TRAILING SEPARATE
CN:     .value "999-"
CG:     .value "0"
CH:     .value "00"
Z5:     .value "00005"
Z9:     .value "9"
C2:     .value "2"
C3:     .value "3"
C5:     .value "5"
LINE:   .value "K "
R1:     .space 1
        .value " B "
R2:     .space 5
        .value " C "
R3:     .space 5
        .value " D "
R4:     .space 5
        .value " E "
R5:     .space 2
        .value " F "
R6:     .space 4
        .value " H "
R7:     .space 2
        .desc
        .word 0
D-K:    .descriptor type=16, size=1, at=K, digits=1
D-CB:   .descriptor type=29, size=3, at=CB, digits=5
D-CC:   .descriptor type=16, size=5, at=CC, digits=5
D-CD:   .descriptor type=16, size=5, at=CD, digits=5
D-CE:   .descriptor type=16, size=2, at=CT + 2, digits=2
D-CF:   .descriptor type=18, size=4, at=CF, digits=3
D-CG:   .descriptor type=16, size=1, at=CG, digits=1
D-CH:   .descriptor type=16, size=2, at=CH, digits=2
D-C2:   .descriptor type=16, size=1, at=C2, digits=1
D-C3:   .descriptor type=16, size=1, at=C3, digits=1
D-C5:   .descriptor type=16, size=1, at=C5, digits=1
D-LINE: .descriptor type=10, size=44, at=LINE
P-BODY: .para BODY, 1
        .code
        Ext 7                           ; PERFORM BODY VARYING K FROM 1 BY 1
        StNumBA S-K                     ; UNTIL K > 3
TOP:    PerformR P-BODY
        Ext 7
        AddAB S-K
        StNumBA S-K
        LdBNum D-K
        CmpNumBGtA D-C3
        JmpNC TOP
        LdBNum D-K
        StNumBA S-R1
        LdBNum D-CB
        StNumBA S-R2
        LdBNum D-CC
        StNumBA S-R3
        LdBNum D-CD
        StNumBA S-R4
        LdBNum D-CE
        StNumBA S-R5
        LdBNum D-CF
        StNumBA S-R6
        LdBNum D-CH
        StNumBA S-R7
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
BODY:   Ext 7                           ; ADD 1 TO CF, ADD 1 TO CB (what
        AddAB S-CF                      ; the pass before left behind the
        StNumBA S-CF                    ; general routines' store of CF and
        Ext 7                           ; the store to CBB over CB)
        AddAB S-CB
        StNumBA S-CB
        Ext 7                           ; ADD 1 TO CC, MOVE "00005" TO CC
        AddAB S-CC
        StNumBA S-CC
        MovI I-Z5, I-CC, 5
        LdBNum D-K                      ; IF K = 2 ACCEPT CD; ADD 1 TO CD
        CmpNumBEqA D-C2
        JmpNC ND
        Ext 121, 0x80, D-CD >> 8, D-CD & 255
ND:     Ext 7
        AddAB S-CD
        StNumBA S-CD
        Ext 7                           ; ADD 1 TO CE, ADD 5 TO CT (IX) over it
        AddAB S-CE
        StNumBA S-CE
        LdBNum D-C5
        SetIdx1Uns IX, 2, -1, 1
        AddAB S-CT
        ReuseIdx1
        StNumBA S-CT
        Ext 7                           ; ADD 1 TO CG; IF K = 2 MOVE "9" TO
        AddAB S-CG                      ; CG (a jump to JG and back); ADD CG
        StNumBA S-CG                    ; TO CH
        LdBNum D-K
        CmpNumBEqA D-C2
        JmpC JG
JH:     LdBNum D-CG
        AddAB S-CH
        StNumBA S-CH
        Jmp JEND
JG:     MovI I-Z9, I-CG, 1
        Jmp JH
JEND:   LdBNum D-CF                     ; ADD CN TO CF, which the general
        AddAB S-CN                      ; routines store while the sum does
        StNumBA S-CF                    ; not fit
        Ext 7                           ; ADD 1 TO CB, then to CBB over it
        AddAB S-CB
        StNumBA S-CB
        Ext 7
        AddAB S-CBB
        StNumBA S-CBB
        ParaEndR 1
I-Z5:   .indirect 0, Z5
I-CC:   .indirect 0, CC
I-Z9:   .indirect 0, Z9
I-CG:   .indirect 0, CG
S-K:    .std 0, K, 1, 16, 1, 0
S-CB:   .std 0, CB, 3, 29, 5, 0
S-CBB:  .std 0, CB + 1, 2, 29, 3, 0
S-CC:   .std 0, CC, 5, 16, 5, 0
S-CD:   .std 0, CD, 5, 16, 5, 0
S-CT:   .std 0, CT, 2, 16, 2, 0
S-CE:   .std 0, CT + 2, 2, 16, 2, 0
S-CF:   .std 0, CF, 4, 18, 3, 0
S-CN:   .std 0, CN, 4, 18, 3, 0
S-CG:   .std 0, CG, 1, 16, 1, 0
S-CH:   .std 0, CH, 2, 16, 2, 0
S-R1:   .std 0, R1, 1, 16, 1, 0
S-R2:   .std 0, R2, 5, 16, 5, 0
S-R3:   .std 0, R3, 5, 16, 5, 0
S-R4:   .std 0, R4, 5, 16, 5, 0
S-R5:   .std 0, R5, 2, 16, 2, 0
S-R6:   .std 0, R6, 4, 18, 3, 0
S-R7:   .std 0, R7, 2, 16, 2, 0
        .end
EOF
run_both "values carried across PERFORMs and loops" CARRY 0 \
  "K 4 B 00009 C 00005 D 00044 E 20 F 999- H 10" "00042"
# A value carried out of a paragraph PERFORMed through its own return slot,
# then a MOVE of bytes to the item: read from the item after it (5).
asm CARRYNR.zak <<EOF
        .program CARRYNR
        .stackwords 4
        .data
RC:     .value x"0000"
X:      .value "0"                      ; 9
Z5:     .value "5"
LINE:   .value "X "
R1:     .space 1
        .desc
        .word 0
D-X:    .descriptor type=16, size=1, at=X, digits=1
D-LINE: .descriptor type=10, size=3, at=LINE
P-A:    .para A, 1
        .code
        PerformNR P-A                   ; ADD 1 TO X there
        MovI I-Z5, I-X, 1               ; MOVE "5" TO X
        LdBNum D-X                      ; MOVE X TO R1: 5
        StNumBA S-R1
        Ext 7                           ; MOVE 1 TO X
        StNumBA S-X
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
A:      Ext 7
        AddAB S-X
        StNumBA S-X
        ParaEndNR 1
I-Z5:   .indirect 0, Z5
I-X:    .indirect 0, X
S-X:    .std 0, X, 1, 16, 1, 0
S-R1:   .std 0, R1, 1, 16, 1, 0
        .end
EOF
run_both "a value carried out of a PERFORMed paragraph, then bytes moved" CARRYNR 0 "X 5"

# Carried values beside the other code of the translation's own that
# writes data, over three passes of a PERFORMed paragraph, each read again
# right after the write: QT (1), counted up in place, is the item a
# subscripted operand's address names (QT (IX) read, QT (IY) written:
# neither is the slot's); an 11-digit packed item added to in place on its
# digits; a display item under INSPECT REPLACING and STRING over its bytes;
# an INSPECT TALLYING counter that a MOVE of bytes then resets; a display
# item under a binary store over its bytes.
asm CARRYX.zak <<EOF
        .program CARRYX
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
K:      .value "0"
QT:     .value "0150"                   ; 99 OCCURS 2
IX:     .value "2"
IY:     .value "1"
QS:     .value "00000"
PK:     .value x"00000009996F"          ; 9(11) COMP-3
PT:     .value "00000000000"
CN:     .value "12345"                  ; 9(5), CNA its bytes
CS:     .value "0000000"
W:      .value "ABACA"
CT:     .value "000"
TS:     .value "00000"
X:      .value "0000"                   ; 9(4), BX (9(9) COMP) over it
XS:     .value "00000"
BV:     .value "808530483"              ; the bytes "0123"
Z3:     .value "000"
C3:     .value "3"
C5:     .value "5"
LA:     .value "A"
L1:     .value "1"
L7:     .value "7"
LINE:   .value "Q "
R1:     .space 4
        .value " S "
R2:     .space 5
        .value " P "
R3:     .space 11
        .value " T "
R4:     .space 11
        .value " N "
R5:     .space 5
        .value " C "
R6:     .space 7
        .value " I "
R7:     .space 3
        .value " U "
R8:     .space 5
        .value " X "
R9:     .space 4
        .value " Y "
RA:     .space 5
        .value " Z "
RB:     .space 2
        .desc
        .word 0
D-K:    .descriptor type=16, size=1, at=K, digits=1
D-KA:   .descriptor type=10, size=1, at=K
D-QT1:  .descriptor type=16, size=2, at=QT, digits=2
D-QS:   .descriptor type=16, size=5, at=QS, digits=5
D-PK:   .descriptor type=29, size=6, at=PK, digits=11
D-PT:   .descriptor type=16, size=11, at=PT, digits=11
D-CN:   .descriptor type=16, size=5, at=CN, digits=5
D-CNA:  .descriptor type=10, size=5, at=CN
D-CS:   .descriptor type=16, size=7, at=CS, digits=7
D-W:    .descriptor type=10, size=5, at=W
D-CT:   .descriptor type=16, size=3, at=CT, digits=3
D-TS:   .descriptor type=16, size=5, at=TS, digits=5
D-X:    .descriptor type=16, size=4, at=X, digits=4
D-XS:   .descriptor type=16, size=5, at=XS, digits=5
D-BV:   .descriptor type=16, size=9, at=BV, digits=9
D-QTA:  .descriptor type=10, size=4, at=QT
D-R1:   .descriptor type=10, size=4, at=R1
D-C3:   .descriptor type=16, size=1, at=C3, digits=1
D-C5:   .descriptor type=16, size=1, at=C5, digits=1
D-LA:   .descriptor type=10, size=1, at=LA
D-L1:   .descriptor type=10, size=1, at=L1
D-L7:   .descriptor type=10, size=1, at=L7
D-LINE: .descriptor type=10, size=94, at=LINE
P-BODY: .para BODY, 1
        .code
        Ext 7                           ; PERFORM BODY VARYING K FROM 1 BY 1
        StNumBA S-K                     ; UNTIL K > 3
TOP:    PerformR P-BODY
        Ext 7
        AddAB S-K
        StNumBA S-K
        LdBNum D-K
        CmpNumBGtA D-C3
        JmpNC TOP
        LdB D-QTA
        StBA D-R1
        LdBNum D-QS
        StNumBA S-R2
        LdBNum D-PK
        StNumBA S-R3
        LdBNum D-PT
        StNumBA S-R4
        LdBNum D-CN
        StNumBA S-R5
        LdBNum D-CS
        StNumBA S-R6
        LdBNum D-CT
        StNumBA S-R7
        LdBNum D-TS
        StNumBA S-R8
        LdBNum D-X
        StNumBA S-R9
        LdBNum D-XS
        StNumBA S-RA
        LdBNum D-QT1
        StNumBA S-RB
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
BODY:   Ext 7                           ; ADD 1 TO QT (1), in place while
        AddAB S-QT                      ; carried; ADD QT (IX) TO QS (QT (2)
        StNumBA S-QT                    ; not QT (1)'s slot); ADD 5 TO QT (IY)
        LdBNum D-QS                     ; (QT (1) under a subscript)
        SetIdx1Uns IX, 2, -1, 1
        AddAB S-QT
        StNumBA S-QS
        LdBNum D-C5
        SetIdx1Uns IY, 2, -1, 1
        AddAB S-QT
        ReuseIdx1
        StNumBA S-QT
        LdBNum D-QT1                    ; ADD QT (1) TO QS
        AddAB S-QS
        StNumBA S-QS
        LdBNum D-PK                     ; ADD PK TO PT; ADD 3 TO PK; ADD 1
        AddAB S-PT                      ; TO PK (in place on the packed
        StNumBA S-PT                    ; digits)
        LdBNum D-C3
        AddAB S-PK
        StNumBA S-PK
        Ext 7
        AddAB S-PK
        StNumBA S-PK
        LdBNum D-PK                     ; ADD PK TO PT
        AddAB S-PT
        StNumBA S-PT
        LdBNum D-CN                     ; ADD CN TO CS; INSPECT CNA REPLACING
        AddAB S-CS                      ; ALL "1" BY "7"; ADD CN TO CS;
        StNumBA S-CS                    ; STRING K DELIMITED BY SIZE INTO CNA
        LdB D-CNA
        PrepString 0
        LdB D-L7
        PrepInspect D-L1, 0x44
        Inspect 0
        LdBNum D-CN
        AddAB S-CS
        StNumBA S-CS
        LdB D-CNA
        PrepString 0
        StringSize D-KA
        LdBNum D-CN
        AddAB S-CS
        StNumBA S-CS
        LdBNum D-CT                     ; ADD CT TO TS; INSPECT W TALLYING CT
        AddAB S-TS                      ; FOR ALL "A"; MOVE "000" TO CT; ADD
        StNumBA S-TS                    ; CT TO TS; ADD 1 TO CT
        LdB D-W
        PrepString 0
        PrepInspect D-LA, 0x84
        Inspect D-CT
        StNumBA S-CT
        MovI I-Z3, I-CT, 3
        LdBNum D-CT
        AddAB S-TS
        StNumBA S-TS
        Ext 7
        AddAB S-CT
        StNumBA S-CT
        LdBNum D-X                      ; ADD X TO XS; MOVE BV TO BX; ADD X
        AddAB S-XS                      ; TO XS; ADD 1 TO X
        StNumBA S-XS
        LdBNum D-BV
        StNumBA S-BX
        LdBNum D-X
        AddAB S-XS
        StNumBA S-XS
        Ext 7
        AddAB S-X
        StNumBA S-X
        ParaEndR 1
I-Z3:   .indirect 0, Z3
I-CT:   .indirect 0, CT
S-K:    .std 0, K, 1, 16, 1, 0
S-QT:   .std 0, QT, 2, 16, 2, 0
S-QS:   .std 0, QS, 5, 16, 5, 0
S-PK:   .std 0, PK, 6, 29, 11, 0
S-PT:   .std 0, PT, 11, 16, 11, 0
S-CS:   .std 0, CS, 7, 16, 7, 0
S-CT:   .std 0, CT, 3, 16, 3, 0
S-TS:   .std 0, TS, 5, 16, 5, 0
S-X:    .std 0, X, 4, 16, 4, 0
S-XS:   .std 0, XS, 5, 16, 5, 0
S-BX:   .std 0, X, 4, 21, 9, 0
S-R2:   .std 0, R2, 5, 16, 5, 0
S-R3:   .std 0, R3, 11, 16, 11, 0
S-R4:   .std 0, R4, 11, 16, 11, 0
S-R5:   .std 0, R5, 5, 16, 5, 0
S-R6:   .std 0, R6, 7, 16, 7, 0
S-R7:   .std 0, R7, 3, 16, 3, 0
S-R8:   .std 0, R8, 5, 16, 5, 0
S-R9:   .std 0, R9, 4, 16, 4, 0
S-RA:   .std 0, RA, 5, 16, 5, 0
S-RB:   .std 0, RB, 2, 16, 2, 0
        .end
EOF
run_both "values carried beside subscripts, packed and text statements, binary stores" CARRYX 0 \
  "Q 1950 S 00189 P 00000010008 T 00000060012 N 32345 C 0281105 I 001 U 00002 X 0124 Y 00617 Z 19"

# Carried values beside the DIVIDE, ON SIZE ERROR, wide, floating and
# reference-modification code, over three passes of a PERFORMed paragraph,
# each item read before and right after the write: a quotient and a
# remainder receiver and an item over the quotient's first digits; a
# receiver ON SIZE ERROR, whose error on the third pass leaves it to the
# general routines; a 16-by-16-digit product past 18 digits; a 19-digit
# sum; a display item over the first bytes of a COMP-2 item that an ADD
# changes (2^52 + 12336 counted up by one: the bytes "00", then "10");
# a display item a MOVE of bytes writes through a reference modification.
asm CARRYD.zak <<EOF
        .program CARRYD
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
K:      .value "0"
N:      .value "0100"                   ; 9(4)
QQ:     .value "0000"                   ; 9(4), QH its first two digits
QR:     .value "00"
SQ:     .value "000000"
SZ:     .value "000"
SS:     .value "00000"
E:      .value "0"
A16:    .value "0000000001000000"       ; 9(10)V9(6)
B16:    .value "0000000002000000"
WP:     .value "000000000000000000"
SW:     .value "000000000000000000"
H1:     .value "999999999999999990"
H2:     .value "000000000000000010"
S18:    .value "000000000000000000"
SU:     .value "000000000000000000"
FX:     .value x"3030000000003043"      ; COMP-2: 2^52 + 12336, DV its first two bytes
SD:     .value "00000"
RN:     .value "0000"                   ; 9(4), RNA its bytes
SR:     .value "00000"
C1:     .value "1"
C3:     .value "3"
C7:     .value "7"
C9:     .value "9"
C11:    .value "11"
L12:    .value "12"
LINE:   .value "D "
R1:     .space 6
        .value " "
R2:     .space 5
        .value " "
R3:     .space 18
        .value " "
R4:     .space 18
        .value " "
R5:     .space 5
        .value " "
R6:     .space 5
        .value " "
R7:     .space 1
        .desc
        .word 0
D-K:    .descriptor type=16, size=1, at=K, digits=1
D-N:    .descriptor type=16, size=4, at=N, digits=4
D-QQ:   .descriptor type=16, size=4, at=QQ, digits=4
D-QH:   .descriptor type=16, size=2, at=QQ, digits=2
D-QR:   .descriptor type=16, size=2, at=QR, digits=2
D-SQ:   .descriptor type=16, size=6, at=SQ, digits=6
D-SZ:   .descriptor type=16, size=3, at=SZ, digits=3
D-SS:   .descriptor type=16, size=5, at=SS, digits=5
D-A16:  .descriptor type=16, size=16, at=A16, digits=16, scale=-6
D-WP:   .descriptor type=16, size=18, at=WP, digits=18
D-SW:   .descriptor type=16, size=18, at=SW, digits=18
D-H1:   .descriptor type=16, size=18, at=H1, digits=18
D-S18:  .descriptor type=16, size=18, at=S18, digits=18
D-SU:   .descriptor type=16, size=18, at=SU, digits=18
D-DV:   .descriptor type=16, size=2, at=FX, digits=2
D-SD:   .descriptor type=16, size=5, at=SD, digits=5
D-RN:   .descriptor type=16, size=4, at=RN, digits=4
D-RNA:  .descriptor type=10, size=4, at=RN
D-SR:   .descriptor type=16, size=5, at=SR, digits=5
D-C1:   .descriptor type=16, size=1, at=C1, digits=1
D-E:    .descriptor type=16, size=1, at=E, digits=1
D-C3:   .descriptor type=16, size=1, at=C3, digits=1
D-L12:  .descriptor type=10, size=2, at=L12
D-C11:  .descriptor type=16, size=2, at=C11, digits=2
D-LINE: .descriptor type=10, size=66, at=LINE
D-FX:   .descriptor type=27, size=8, at=FX
P-BODY: .para BODY, 1
        .code
        Ext 7                           ; PERFORM BODY VARYING K FROM 1 BY 1
        StNumBA S-K                     ; UNTIL K > 3
TOP:    PerformR P-BODY
        Ext 7
        AddAB S-K
        StNumBA S-K
        LdBNum D-K
        CmpNumBGtA D-C3
        JmpNC TOP
        LdBNum D-SQ
        StNumBA S-R1
        LdBNum D-SS
        StNumBA S-R2
        LdBNum D-SW
        StNumBA S-R3
        LdBNum D-SU
        StNumBA S-R4
        LdBNum D-SD
        StNumBA S-R5
        LdBNum D-SR
        StNumBA S-R6
        LdBNum D-E
        StNumBA S-R7
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
BODY:   LdBNum D-QQ                     ; ADD QQ, QH, QR TO SQ
        AddAB S-QQ
        AddAB S-QH
        AddAB S-QH
        AddAB S-QR
        AddAB S-QR
        AddAB S-SQ
        StNumBA S-SQ
        LdBNum D-N                      ; DIVIDE N BY 7 GIVING QQ REMAINDER QR
        DivideAB S-C7, 1
        StNumBA S-QQ
        Ext 34
        StNumBA S-QR
        LdBNum D-QQ                     ; ADD QQ, QH, QR TO SQ
        AddAB S-QQ
        AddAB S-QH
        AddAB S-QH
        AddAB S-QR
        AddAB S-QR
        AddAB S-SQ
        StNumBA S-SQ
        LdBNum D-SZ                     ; ADD SZ TO SS
        AddAB S-SZ
        AddAB S-SS
        StNumBA S-SS
        LdBNum D-N                      ; MULTIPLY N BY 9 GIVING SZ ON SIZE
        MultAB S-C9                     ; ERROR ADD 1 TO E (the third pass)
        StNumSizBA S-SZ
        JmpNC NS
        Ext 7
        AddAB S-E
        StNumBA S-E
NS:     LdBNum D-SZ                     ; ADD SZ TO SS
        AddAB S-SZ
        AddAB S-SS
        StNumBA S-SS
        LdBNum D-WP                     ; ADD WP TO SW
        AddAB S-WP
        AddAB S-SW
        StNumBA S-SW
        LdBNum D-A16                    ; MULTIPLY A16 BY B16 GIVING WP
        MultAB S-B16
        StNumBA S-WP
        LdBNum D-WP                     ; ADD WP TO SW
        AddAB S-WP
        AddAB S-SW
        StNumBA S-SW
        LdBNum D-S18                    ; ADD S18 TO SU
        AddAB S-S18
        AddAB S-SU
        StNumBA S-SU
        LdBNum D-H1                     ; ADD H1 H2 GIVING S18 (19 digits)
        AddAB S-H2
        StNumBA S-S18
        LdBNum D-S18                    ; ADD S18 TO SU
        AddAB S-S18
        AddAB S-SU
        StNumBA S-SU
        LdBNum D-DV                     ; ADD DV TO SD
        AddAB S-DV
        AddAB S-SD
        StNumBA S-SD
        LdBNum D-C1                     ; ADD 1 TO FX (COMP-2)
        AddAB S-FX
        StNumBA S-FX
        LdBNum D-DV                     ; ADD DV TO SD
        AddAB S-DV
        AddAB S-SD
        StNumBA S-SD
        LdBNum D-RN                     ; ADD RN TO SR
        AddAB S-RN
        AddAB S-SR
        StNumBA S-SR
        LdB D-L12                       ; MOVE "12" TO RNA (K:2)
        RefMod D-K, 0x8002
        StBA D-RNA
        LdBNum D-RN                     ; ADD RN TO SR
        AddAB S-RN
        AddAB S-SR
        StNumBA S-SR
        LdBNum D-C11                    ; ADD 11 TO N, 1 TO A16, 1 TO H2
        AddAB S-N
        StNumBA S-N
        Ext 7
        AddAB S-A16
        StNumBA S-A16
        Ext 7
        AddAB S-H2
        StNumBA S-H2
        ParaEndR 1
S-K:    .std 0, K, 1, 16, 1, 0
S-N:    .std 0, N, 4, 16, 4, 0
S-QQ:   .std 0, QQ, 4, 16, 4, 0
S-QH:   .std 0, QQ, 2, 16, 2, 0
S-QR:   .std 0, QR, 2, 16, 2, 0
S-SQ:   .std 0, SQ, 6, 16, 6, 0
S-SZ:   .std 0, SZ, 3, 16, 3, 0
S-SS:   .std 0, SS, 5, 16, 5, 0
S-E:    .std 0, E, 1, 16, 1, 0
S-A16:  .std 0, A16, 16, 16, 16, -6
S-B16:  .std 0, B16, 16, 16, 16, -6
S-WP:   .std 0, WP, 18, 16, 18, 0
S-SW:   .std 0, SW, 18, 16, 18, 0
S-H2:   .std 0, H2, 18, 16, 18, 0
S-S18:  .std 0, S18, 18, 16, 18, 0
S-SU:   .std 0, SU, 18, 16, 18, 0
S-FX:   .std 0, FX, 8, 27, 0, 0
S-SD:   .std 0, SD, 5, 16, 5, 0
S-SR:   .std 0, SR, 5, 16, 5, 0
S-DV:   .std 0, FX, 2, 16, 2, 0
S-RN:   .std 0, RN, 4, 16, 4, 0
S-C7:   .std 0, C7, 1, 16, 1, 0
S-C9:   .std 0, C9, 1, 16, 1, 0
S-C11:  .std 0, C11, 2, 16, 2, 0
S-R1:   .std 0, R1, 6, 16, 6, 0
S-R2:   .std 0, R2, 5, 16, 5, 0
S-R3:   .std 0, R3, 18, 16, 18, 0
S-R4:   .std 0, R4, 18, 16, 18, 0
S-R5:   .std 0, R5, 5, 16, 5, 0
S-R6:   .std 0, R6, 5, 16, 5, 0
S-R7:   .std 0, R7, 1, 16, 1, 0
        .end
EOF
run_both "carried values beside DIVIDE, SIZE ERROR, wide, COMP-2 and RefMod code" CARRYD 0 \
  "D 000188 09594 000000000000000036 000000000000000008 00180 11504 1"

# Compares of two unsigned 9-digit packed items, which the translation
# makes by their digit nibbles: equal values under signs C and F, a
# difference in the first eight digits and in the ninth, either way, the
# smallest and the largest value.
asm PKCMP.zak <<EOF
        .program PKCMP
        .data
RC:     .value x"0000"
PA:     .value x"123456789F"            ; 9(9) COMP-3
PB:     .value x"123456789C"            ; the same value, sign C
PC:     .value x"123456790F"            ; above PA in the first eight digits
PD:     .value x"123456788F"            ; below PA in the ninth
PZ:     .value x"000000000F"
PN:     .value x"999999999C"
LINE:   .value "CP "
F1:     .value "0000000000"
        .desc
        .word 0
D-PA:   .descriptor type=29, size=5, at=PA, digits=9
D-PB:   .descriptor type=29, size=5, at=PB, digits=9
D-PC:   .descriptor type=29, size=5, at=PC, digits=9
D-PD:   .descriptor type=29, size=5, at=PD, digits=9
D-PZ:   .descriptor type=29, size=5, at=PZ, digits=9
D-PN:   .descriptor type=29, size=5, at=PN, digits=9
D-LINE: .descriptor type=10, size=13, at=LINE
        .code
        LdBNum D-PA                     ; IF PA = PB: 1
        CmpNumBEqA D-PB
        JmpNC N1
        Ext 7
        StNumBA S-F1
N1:     LdBNum D-PC                     ; IF PC > PA: 1
        CmpNumBGtA D-PA
        JmpNC N2
        Ext 7
        StNumBA S-F2
N2:     LdBNum D-PA                     ; IF PA > PC: 0
        CmpNumBGtA D-PC
        JmpNC N3
        Ext 7
        StNumBA S-F3
N3:     LdBNum D-PD                     ; IF PD < PA: 1
        CmpNumBLtA D-PA
        JmpNC N4
        Ext 7
        StNumBA S-F4
N4:     LdBNum D-PA                     ; IF PA < PD: 0
        CmpNumBLtA D-PD
        JmpNC N5
        Ext 7
        StNumBA S-F5
N5:     LdBNum D-PA                     ; IF PA = PD: 0
        CmpNumBEqA D-PD
        JmpNC N6
        Ext 7
        StNumBA S-F6
N6:     LdBNum D-PZ                     ; IF PZ < PN: 1
        CmpNumBLtA D-PN
        JmpNC N7
        Ext 7
        StNumBA S-F7
N7:     LdBNum D-PN                     ; IF PN > PZ: 1
        CmpNumBGtA D-PZ
        JmpNC N8
        Ext 7
        StNumBA S-F8
N8:     LdBNum D-PB                     ; IF PB > PA: 0 (equal)
        CmpNumBGtA D-PA
        JmpNC N9
        Ext 7
        StNumBA S-F9
N9:     LdBNum D-PZ                     ; IF PZ = PZ: 1
        CmpNumBEqA D-PZ
        JmpNC N10
        Ext 7
        StNumBA S-F10
N10:    Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
S-F1:   .std 0, F1, 1, 16, 1, 0
S-F2:   .std 0, F1 + 1, 1, 16, 1, 0
S-F3:   .std 0, F1 + 2, 1, 16, 1, 0
S-F4:   .std 0, F1 + 3, 1, 16, 1, 0
S-F5:   .std 0, F1 + 4, 1, 16, 1, 0
S-F6:   .std 0, F1 + 5, 1, 16, 1, 0
S-F7:   .std 0, F1 + 6, 1, 16, 1, 0
S-F8:   .std 0, F1 + 7, 1, 16, 1, 0
S-F9:   .std 0, F1 + 8, 1, 16, 1, 0
S-F10:  .std 0, F1 + 9, 1, 16, 1, 0
        .end
EOF
run_both "9-digit packed compares" PKCMP 0 "CP 1101001101"

# ADD of a short unsigned value to an unsigned packed item of 11 to 15
# digits, done on the item's bytes in place: carries within the last four
# bytes, into the bytes in front and past the first (lost), a sign C, a
# digit A (the general routines), a binary addend scaled to the item, and
# items of 15 and 11 digits.
asm PKADD.zak <<EOF
        .program PKADD
        .stackwords 4
        .data
RC:     .value x"0000"
R1:     .value x"0000001234567F"
R2:     .value x"0000009999999F"
R3:     .value x"9999999999999F"
R4:     .value x"1200000000000C"
R5:     .value x"00000012A4567F"
R6:     .value x"0000000000000F"
R7:     .value x"999999999999999F"
R8:     .value x"09999999999F"
R9:     .value x"0000000009999F"
X5:     .value "99999"
X7:     .value "9999999"
XB:     .value x"03E7"
LINE:   .space 13
        .value " "
L2:     .space 13
        .value " "
L3:     .space 13
        .value " "
L4:     .space 13
        .value " "
L5:     .space 13
        .value " "
L6:     .space 13
        .value " "
L7:     .space 15
        .value " "
L8:     .space 11
        .value " "
L9:     .space 13
        .desc
        .word 0
D-X5:   .descriptor type=16, size=5, at=X5, digits=5
D-X7:   .descriptor type=16, size=7, at=X7, digits=7
D-LINE: .descriptor type=10, size=125, at=LINE
        .code
        ; R1 + 99999; R2 + 1 (the carry into the bytes in front); R3 + 1
        ; (through all of them, lost); R4, sign C, + 9999999; R5 with a
        ; digit A (the general routines); R6 (scale 2) + 999 binary (scaled
        ; by 100); R7 (15 digits) + 1, R8 (11 digits) + 9999999; R9 (scale 4)
        ; + 1, one at its scale
        LdBNum D-X5
        AddAB S-R1
        StNumBA S-R1
        Ext 7
        AddAB S-R2
        StNumBA S-R2
        Ext 7
        AddAB S-R3
        StNumBA S-R3
        LdBNum D-X7
        AddAB S-R4
        StNumBA S-R4
        LdBNum D-X5
        AddAB S-R5
        StNumBA S-R5
        LdBNumI S-XB
        AddAB S-R6
        StNumBA S-R6
        Ext 7
        AddAB S-R7
        StNumBA S-R7
        LdBNum D-X7
        AddAB S-R8
        StNumBA S-R8
        Ext 7
        AddAB S-R9
        StNumBA S-R9
        LdBNumI S-R1
        StNumBA S-L1
        LdBNumI S-R2
        StNumBA S-L2
        LdBNumI S-R3
        StNumBA S-L3
        LdBNumI S-R4
        StNumBA S-L4
        LdBNumI S-R5
        StNumBA S-L5
        LdBNumI S-R6
        StNumBA S-L6
        LdBNumI S-R7
        StNumBA S-L7
        LdBNumI S-R8
        StNumBA S-L8
        LdBNumI S-R9
        StNumBA S-L9
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
S-R1:   .std 0, R1, 7, 29, 13, 0
S-R2:   .std 0, R2, 7, 29, 13, 0
S-R3:   .std 0, R3, 7, 29, 13, 0
S-R4:   .std 0, R4, 7, 29, 13, 0
S-R5:   .std 0, R5, 7, 29, 13, 0
S-R6:   .std 0, R6, 7, 29, 13, -2
S-R7:   .std 0, R7, 8, 29, 15, 0
S-R8:   .std 0, R8, 6, 29, 11, 0
S-R9:   .std 0, R9, 7, 29, 13, -4
S-XB:   .std 0, XB, 2, 21, 3, 0
S-L1:   .std 0, LINE, 13, 16, 13, 0
S-L2:   .std 0, L2, 13, 16, 13, 0
S-L3:   .std 0, L3, 13, 16, 13, 0
S-L4:   .std 0, L4, 13, 16, 13, 0
S-L5:   .std 0, L5, 13, 16, 13, 0
S-L6:   .std 0, L6, 13, 16, 13, -2
S-L7:   .std 0, L7, 15, 16, 15, 0
S-L8:   .std 0, L8, 11, 16, 11, 0
S-L9:   .std 0, L9, 13, 16, 13, -4
        .end
EOF
run_both "additions to packed items in place" PKADD 0 \
  "0000001334566 0000010000000 0000000000000 1200009999999 00000013:4566 0000000099900 000000000000000 10009999998 0000000019999"

# A maximum of 9 digits (work length 22): the digit form keeps 11 digits
# of a value, so a product's places beyond them go first: (-6109200.93 +
# 437) * 7001.5 into S9V999 is 5.000-, 5.895- under the default. Once
# alone (a byte move after it) and once followed by a load, both ways;
# then a 12-digit sum, which the digit form keeps whole.
asm MAXD9.zak <<EOF
        .program MAXD9
        .maxdigits 9
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
LINE:
B:      .value "610920093-"
A:      .value "437"
C:      .value "70015"
R1:     .value "0000+"
R2:     .value "0000+"
X:      .value "600000000000"
Y:      .value "000000000001"
R3:     .value "0000000000000"
        .desc
        .word 0
D-LINE: .descriptor type=10, size=65, at=LINE
D-B:    .descriptor type=18, size=10, at=B, digits=9, scale=-2
D-X:    .descriptor type=16, size=12, at=X, digits=12, scale=0
D-R1:   .descriptor type=18, size=5, at=R1, digits=4, scale=-3
        .code
        LdBNum D-B
        AddAB S-A
        MultAB S-C
        StNumBA S-R1
        MovI I-B, I-B, 10
        LdBNum D-B
        AddAB S-A
        MultAB S-C
        StNumBA S-R2
        LdBNum D-X
        AddAB S-Y
        StNumBA S-R3
        LdBNum D-R1
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Stop 0
I-B:    .indirect 0, B
S-A:    .std 0, A, 3, 16, 3, 0
S-C:    .std 0, C, 5, 16, 5, -1
S-R1:   .std 0, R1, 5, 18, 4, -3
S-R2:   .std 0, R2, 5, 18, 4, -3
S-Y:    .std 0, Y, 12, 16, 12, 0
S-R3:   .std 0, R3, 13, 16, 13, 0
        .end
EOF
run_both "products under a maximum of 9 digits" MAXD9 0 \
  "610920093-437700155000-5000-6000000000000000000000010600000000001"

# Seeded random programs of whole decimal statements (decstmt_gen.py):
# display and packed items of every digit count, scale and sign, sums,
# differences, products, ROUNDED stores and compares, items over others'
# bytes, subscripted stores, byte moves and DISPLAYs between, in a
# paragraph a loop PERFORMs twice. Translated,
# each writes under the i386 cobexec the bytes it writes interpreted (seed
# 20 stores to an item over one whose value the statement after reads; 23
# and 37 leave a statement to the general routines, and store over a
# value carried to the second pass). Seeds from 100 on hold unsigned
# binary items too (some of whose sums their digits cut) and add DIVIDE
# ... GIVING at random places, ROUNDED and REMAINDER (negative remainders,
# quotients cut to their receivers), products and sums past 18 digits,
# and stores ON SIZE ERROR on either side of the receiver's digits (seed
# 160 divides a binary item with REMAINDER, the runtime's integer
# division).
if [ -n "$cobexec32" ]; then
  for seed in 1 2 3 4 5 6 7 8 20 23 37 100 101 102 103 104 105 106 107 108 109 110 111 160; do
    python3 "$(dirname "$0")/decstmt_gen.py" "$seed" | asm DECR.zak
    "$cobexec" DECR >decr.int 2>&1
    echo "rc $?" >>decr.int
    cp DECR.zak DECR.orig
    if ! run "$objkit" -native --ia-32 -o DECR.zak DECR.orig; then fail "random statements $seed: translation"; continue; fi
    "$cobexec32" DECR >decr.nat 2>&1
    echo "rc $?" >>decr.nat
    if cmp -s decr.int decr.nat; then echo "ok   random statements $seed translated, under the i386 cobexec"
    else fail "random statements $seed translated, under the i386 cobexec: $(cmp decr.int decr.nat)"; fi
  done
fi

# ADD 1 TO items whose values are carried, which the translation counts
# up in place: display and packed items of odd and even digit counts,
# carries over nines, all nines to zero (the slot as well: the values are
# moved to wider items after the loop), packed items of sign C (read
# first, then counted up with and without a carry) taking the sign a
# store writes. The items' bytes, then the values.
if [ -n "$cobexec32" ]; then
  asm INCR.zak <<EOF
        .program INCR
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
K:      .value "0"
LINE:
D1:     .value "098"                    ; 9(3)
D2:     .value "9998"                   ; 9(4)
D3:     .value "8"                      ; 9
P1:     .value x"09998C"                ; 9(5) COMP-3, sign C
P2:     .value x"09999F"                ; 9(4) COMP-3
P3:     .value x"999999998F"            ; 9(9) COMP-3
P4:     .value x"8C"                    ; 9 COMP-3, sign C
P5:     .value x"098F"                  ; 99 COMP-3
P6:     .value x"00099C"                ; 9(5) COMP-3, sign C
P7:     .value x"1C"                    ; 9 COMP-3, sign C, counted once
P8:     .value x"9C"                    ; the same, to 0
C3:     .value "3"
LINE2:
R1:     .space 10
R2:     .space 10
R3:     .space 10
R4:     .space 10
R5:     .space 10
R6:     .space 10
R7:     .space 10
R8:     .space 10
R9:     .space 10
        .desc
        .word 0
D-K:    .descriptor type=16, size=1, at=K, digits=1
D-C3:   .descriptor type=16, size=1, at=C3, digits=1
D-LINE: .descriptor type=10, size=28, at=LINE
D-LINE2: .descriptor type=10, size=90, at=LINE2
D-D1:   .descriptor type=16, size=3, at=D1, digits=3
D-D2:   .descriptor type=16, size=4, at=D2, digits=4
D-D3:   .descriptor type=16, size=1, at=D3, digits=1
D-P1:   .descriptor type=29, size=3, at=P1, digits=5
D-P2:   .descriptor type=29, size=3, at=P2, digits=4
D-P3:   .descriptor type=29, size=5, at=P3, digits=9
D-P4:   .descriptor type=29, size=1, at=P4, digits=1
D-P5:   .descriptor type=29, size=2, at=P5, digits=2
D-P6:   .descriptor type=29, size=3, at=P6, digits=5
D-P7:   .descriptor type=29, size=1, at=P7, digits=1
D-P8:   .descriptor type=29, size=1, at=P8, digits=1
P-BODY: .para BODY, 1
        .code
        LdBNum D-P1                     ; their values read from their bytes,
        StNumBA S-R1                    ; sign C, before they are counted up
        LdBNum D-P4
        StNumBA S-R4
        LdBNum D-P6
        StNumBA S-R6
        LdBNum D-P7
        StNumBA S-R7
        LdBNum D-P8
        StNumBA S-R8
        Ext 7
        AddAB S-P7
        StNumBA S-P7
        Ext 7
        AddAB S-P8
        StNumBA S-P8
        Ext 7                           ; PERFORM BODY VARYING K FROM 1 BY 1
        StNumBA S-K                     ; UNTIL K > 3
TOP:    PerformR P-BODY
        Ext 7
        AddAB S-K
        StNumBA S-K
        LdBNum D-K
        CmpNumBGtA D-C3
        JmpNC TOP
        LdBNum D-D1
        StNumBA S-R1
        LdBNum D-D2
        StNumBA S-R2
        LdBNum D-D3
        StNumBA S-R3
        LdBNum D-P1
        StNumBA S-R4
        LdBNum D-P2
        StNumBA S-R5
        LdBNum D-P3
        StNumBA S-R6
        LdBNum D-P4
        StNumBA S-R7
        LdBNum D-P5
        StNumBA S-R8
        LdBNum D-P6
        StNumBA S-R9
        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255
        Ext 120, 0xC0, D-LINE2 >> 8, D-LINE2 & 255
        Stop 0
BODY:   Ext 7
        AddAB S-D1
        StNumBA S-D1
        Ext 7
        AddAB S-D2
        StNumBA S-D2
        Ext 7
        AddAB S-D3
        StNumBA S-D3
        Ext 7
        AddAB S-P1
        StNumBA S-P1
        Ext 7
        AddAB S-P2
        StNumBA S-P2
        Ext 7
        AddAB S-P3
        StNumBA S-P3
        Ext 7
        AddAB S-P4
        StNumBA S-P4
        Ext 7
        AddAB S-P5
        StNumBA S-P5
        Ext 7
        AddAB S-P6
        StNumBA S-P6
        ParaEndR 1
S-K:    .std 0, K, 1, 16, 1, 0
S-D1:   .std 0, D1, 3, 16, 3, 0
S-D2:   .std 0, D2, 4, 16, 4, 0
S-D3:   .std 0, D3, 1, 16, 1, 0
S-P1:   .std 0, P1, 3, 29, 5, 0
S-P2:   .std 0, P2, 3, 29, 4, 0
S-P3:   .std 0, P3, 5, 29, 9, 0
S-P4:   .std 0, P4, 1, 29, 1, 0
S-P5:   .std 0, P5, 2, 29, 2, 0
S-P6:   .std 0, P6, 3, 29, 5, 0
S-P7:   .std 0, P7, 1, 29, 1, 0
S-P8:   .std 0, P8, 1, 29, 1, 0
S-R1:   .std 0, R1, 10, 16, 10, 0
S-R2:   .std 0, R2, 10, 16, 10, 0
S-R3:   .std 0, R3, 10, 16, 10, 0
S-R4:   .std 0, R4, 10, 16, 10, 0
S-R5:   .std 0, R5, 10, 16, 10, 0
S-R6:   .std 0, R6, 10, 16, 10, 0
S-R7:   .std 0, R7, 10, 16, 10, 0
S-R8:   .std 0, R8, 10, 16, 10, 0
S-R9:   .std 0, R9, 10, 16, 10, 0
        .end
EOF
  "$cobexec" INCR >incr.int 2>&1
  echo "rc $?" >>incr.int
  cp INCR.zak INCR.orig
  if ! run "$objkit" -native --ia-32 -o INCR.zak INCR.orig; then
    fail "ADD 1 TO carried items: translation"
  elif [ "$(sed -n 2p incr.int)" != \
    "000000010100000000010000000001000001000100000000020000000001000000000100000000010000000102" ]; then
    fail "ADD 1 TO carried items under cobexec"
  else
    "$cobexec32" INCR >incr.nat 2>&1
    echo "rc $?" >>incr.nat
    if cmp -s incr.int incr.nat; then echo "ok   ADD 1 TO carried items translated, under the i386 cobexec"
    else fail "ADD 1 TO carried items translated, under the i386 cobexec: $(cmp incr.int incr.nat)"; fi
  fi
  cp INCR.orig INCR.zak
fi

# Line-mode ACCEPT and DISPLAY of what it read, then STOP with a literal
# (the program goes on without a debugger) and STOP RUN.
asm LINEIO.zak <<EOF
        .program LINEIO
        .data
RC:     .init x"0000"
TA:     .init "....."
TE:     .init "end"
        .desc
        .word 0
D-A:    .descriptor type=10, size=5, at=TA
D-E:    .descriptor type=10, size=3, at=TE
        .code
        Ext 121, 0x80, D-A >> 8, D-A & 255
$(show A)
        Stop D-E
$(show E)
        Stop 0
EOF
run_both "line-mode ACCEPT and DISPLAY, STOP literal" LINEIO 0 "ab${nl}end" "ab"

# CALL from a translated program to an interpreted one that CALLs a
# translated one: LEAF's return code 3 comes back through MID to MAIN,
# whose STOP RUN exits with it.
asm LEAF.zak <<EOF
        .program LEAF
        .data
RC:     .value x"0000"
VALUE:  .value x"0003"
TL:     .init "L"
        .desc
        .word 0
D-L:    .descriptor type=10, size=1, at=TL
        .code
$(show L)
        Mov2NX VALUE, RC
        Ext 4
EOF
asm MID.zak <<EOF
        .program MID
        .data
RC:     .value x"0000"
NAME:   .value "LEAF"
TM:     .init "M"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=4, at=NAME
D-M:    .descriptor type=10, size=1, at=TM
        .code
        Call D-NAME
$(show M)
        Ext 4
EOF
# main_calling PROGRAM CALLEE: a main program that shows "A", CALLs CALLEE
# and shows "end".
main_calling() {
  asm "$1.zak" <<EOF
        .program $1
        .data
RC:     .value x"0000"
NAME:   .value "$2"
TA:     .init "A"
TE:     .init "end"
        .desc
        .word 0
D-NAME: .descriptor type=10, size=${#2}, at=NAME
D-A:    .descriptor type=10, size=1, at=TA
D-E:    .descriptor type=10, size=3, at=TE
        .code
$(show A)
        Call D-NAME
$(show E)
        Stop 0
EOF
}
# translated_call WHAT EXPECTED MAIN CALLEE: MAIN (which CALLs CALLEE) under
# cobexec, then with both translated under the i386 cobexec; both exit
# with LEAF's return code 3.
translated_call() {
  check "$1 under cobexec" 3 "$2" "" -- "$cobexec" "$3"
  [ -n "$cobexec32" ] || return
  for p in "$3" "$4"; do
    cp "$p.zak" "$p.orig" && run "$objkit" -native --ia-32 -o "$p.nat" "$p.zak" && cp "$p.nat" "$p.zak" ||
      fail "$1: translating $p"
  done
  check "$1, translated, under the i386 cobexec" 3 "$2" "" -- "$cobexec32" "$3"
  cp "$3.orig" "$3.zak" && cp "$4.orig" "$4.zak"
}
main_calling CMAIN MID
translated_call "CALL chain around an interpreted program" "A${nl}L${nl}M${nl}end" CMAIN LEAF

# A translated main program CALLs a translated subprogram: the callee runs
# nested on the caller's machine stack, and its EXIT PROGRAM returns there.
main_calling NMAIN LEAF
translated_call "CALL of a translated subprogram" "A${nl}L${nl}end" NMAIN LEAF

# Two threads that alternate inside helper calls: each C$SLEEPs, which
# switches to the other (the first for 2 seconds, the second for 1, so the
# second wakes first); the translated code leaves its machine stack and
# goes on where nativePc points, so nothing runs twice.
asm THR.zak <<'EOF'
        .program THR
        .data
RC:     .value x"0000"
MAINH:  .value x"00000000"
NEWH:   .value x"00000000"
SECS:   .value "2"
SECS1:  .value "1"
NAME:   .value "C$SLEEP"
TA:     .init "A"
TB:     .init "B"
TC:     .init "C"
        .desc
        .word 0
D-MAINH: .descriptor type=10, size=4, at=MAINH
D-NEWH: .descriptor type=10, size=4, at=NEWH
D-SECS: .descriptor type=16, size=1, at=SECS, digits=1
D-SECS1: .descriptor type=16, size=1, at=SECS1, digits=1
D-NAME: .descriptor type=10, size=7, at=NAME
D-A:    .descriptor type=10, size=1, at=TA
D-B:    .descriptor type=10, size=1, at=TB
D-C:    .descriptor type=10, size=1, at=TC
        .code
        Ext2 8, 2
        StBA D-MAINH
        Ext2 26, D-NEWH
        Ext2 8, 2
        CmpBEqA D-MAINH
        JmpNC OTHER
        Ext 120, 0xC0, D-A >> 8, D-A & 255
        Param D-SECS, 0
        Call D-NAME
        Ext 120, 0xC0, D-C >> 8, D-C & 255
        Stop 0
OTHER:  Ext 120, 0xC0, D-B >> 8, D-B & 255
        Param D-SECS1, 0
        Call D-NAME
        Ext 120, 0xC0, D-B >> 8, D-B & 255
        Ext2 27, 0
        .end
EOF
run_both "two threads switching inside helper calls" THR 0 "A${nl}B${nl}B${nl}C"

# An indexed file written, read back, rewritten and deleted from, with the
# FILE STATUS of each statement shown (the program of files_e2e).
asm IDX.zak <"$(dirname "$0")/files/idxstatus.cas"
idx_expected="OPEN  00${nl}WRITE 00${nl}WRITE 00${nl}WRITE 00${nl}WRITE 22${nl}WRITE 02${nl}CLOSE 00${nl}OPEN  00"
idx_expected="$idx_expected${nl}READ  00${nl}0002AAA2CC${nl}READ  23${nl}INVALID KEY${nl}START 00${nl}NEXT  00"
idx_expected="$idx_expected${nl}0002AAA2CC${nl}NEXT  00${nl}0003AAA3DD${nl}NEXT  10${nl}AT END${nl}NEXT  46${nl}REWR  00"
idx_expected="$idx_expected${nl}READ  00${nl}0002AAA8XX${nl}DELETE00${nl}READ  23${nl}CLOSE 00"
run_both "indexed file statements with their FILE STATUS" IDX 0 "$idx_expected"

# File declaratives, run by the runtime inside the statement that failed:
# a file's own declarative (OPEN INPUT of a missing file) and the USE
# declarative of INPUT (information-block word 26) for a file without one,
# each run twice, the second performing a paragraph of its own, then a
# PERFORM of the main code; with the PERFORM stack (ParaEndR) and with
# paragraph slots (ParaEndNR). Translated, the declaratives are entry
# paragraphs entered at their native code; they used to stop the
# translated program with a memory access violation.
for mode in R NR; do
  if [ "$mode" = R ]; then perform=PerformR end=ParaEndR flags=0x0002; else perform=PerformNR end=ParaEndNR flags=0; fi
  asm "FDEC$mode.zak" <<EOF
        .program FDEC$mode
        .convflags $flags
        .stackwords 8
        .file org=1, access=1, assign=D-FN, record=REC, status=D-FS, max=10, decl=P-OWN
        .file org=1, access=1, assign=D-FN, record=REC2, status=D-FS2, max=10
        .info 26, 2, P-USE
        .data
RC:     .value x"0000"
FNAME:  .value "none.dat"
REC:    .space 10
REC2:   .space 10
FS:     .value "  "
FS2:    .value "  "
TOWN:   .value "OWN"
TUSE:   .value "USE"
TIN:    .value "IN"
TEND:   .value "end"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=8, at=FNAME
D-FS:   .descriptor type=10, size=2, at=FS
D-FS2:  .descriptor type=10, size=2, at=FS2
D-OWN:  .descriptor type=10, size=3, at=TOWN
D-USE:  .descriptor type=10, size=3, at=TUSE
D-IN:   .descriptor type=10, size=2, at=TIN
D-END:  .descriptor type=10, size=3, at=TEND
P-OWN:  .para OWN, 1
P-USE:  .para USE, 2
P-IN:   .para IN, 3
        .code
        File 0, 52, 2
        CheckDecl 0, 1
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        File 1, 52, 2
        CheckDecl 1, 1
        Ext 120, 0xC0, D-FS2 >> 8, D-FS2 & 255
        File 0, 52, 2
        CheckDecl 0, 1
        File 1, 52, 2
        CheckDecl 1, 1
        $perform P-IN
        Ext 120, 0xC0, D-END >> 8, D-END & 255
        Stop 0
OWN:    Ext 120, 0xC0, D-OWN >> 8, D-OWN & 255
        $end 1
USE:    Ext 120, 0xC0, D-USE >> 8, D-USE & 255
        $perform P-IN
        $end 2
IN:     Ext 120, 0xC0, D-IN >> 8, D-IN & 255
        $end 3
        Stop 0
EOF
  run_both "file declaratives ($end)" "FDEC$mode" 0 "OWN${nl}35${nl}USE${nl}IN${nl}35${nl}OWN${nl}USE${nl}IN${nl}IN${nl}end"
done

# XML PARSE processing procedures, which only the second argument of the
# CALL "$PARSEXML" names: the translation reads that item's starting value
# (native binary, big-endian binary, display digits) and makes the
# paragraph an entry, so the translated run gives the interpreted lines.
# XMLPM sets the item by a MOVE at run time instead: the translation cannot
# know the paragraph and keeps the program as intermediate code, with a
# warning (translated, its run would stop where the runtime performs the
# procedure). XMLPR starts with paragraph 1 and MOVEs 4 into the item: the
# runtime stops the translated run with a report rather than run whatever
# code lies at paragraph 4's intermediate-code offset.
xml_program() { # NAME TYPE SIZE STARTING-VALUE [CODE]
  asm "$1.zak" <<EOF
        .program $1
        .stackwords 8
        .data
RCW:    .value x"0000"
DOC:    .value "<a/>"
PARA:   .value $4
ENTRY:  .value x"01000000"
ONE:    .value x"01000000"
FOUR:   .value x"04000000"
PX:     .value "\$PARSEXML"
TEV:    .value "EV"
TEND:   .value "end"
        .desc
        .word 0
PA:     .para A, 1
PB:     .para B, 2
D-DOC:  .descriptor type=10, size=4, at=DOC
D-PARA: .descriptor type=$2, size=$3, at=PARA, digits=$([ "$2" = 16 ] && echo "$3" || echo 9)
D-ENT:  .descriptor type=31, size=4, at=ENTRY, digits=9
D-PX:   .descriptor type=10, size=9, at=PX
D-EV:   .descriptor type=10, size=2, at=TEV
D-END:  .descriptor type=10, size=3, at=TEND
        .code
${5:-}
        Param D-DOC, 0
        Param D-PARA, 0
        Param D-ENT, 0
        Call D-PX
        Ext 120, 0xC0, D-END >> 8, D-END & 255
        Stop 0
A:      Ext 120, 0xC0, D-EV >> 8, D-EV & 255
        ParaEndNR 1
B:      Ext 120, 0xC0, D-EV >> 8, D-EV & 255
        ParaEndNR 2
EOF
}
xml_want="EV${nl}EV${nl}EV${nl}EV${nl}end"
for c in 'XMLPN:31:4:x"01000000":native binary' 'XMLPB:21:4:x"00000001":big-endian binary' \
  'XMLPD:16:2:"01":display digits'; do
  IFS=: read -r name type size value what <<EOF
$c
EOF
  xml_program "$name" "$type" "$size" "$value"
  run_both "an XML PARSE procedure named by $what" "$name" 0 "$xml_want"
done
xml_program XMLPM 31 4 'x"00000000"' "        Mov ONE, PARA, 4"
check "an XML PARSE procedure set by a MOVE: kept as intermediate code" 0 "" \
  "program XMLPM kept as intermediate code: an XML PARSE procedure set at run time" \
  -- "$objkit" -native --ia-32 -o XMLPM.nat XMLPM.zak
run_both "an XML PARSE procedure set by a MOVE" XMLPM 0 "$xml_want"
xml_program XMLPR 31 4 'x"01000000"' "        Mov FOUR, PARA, 4"
check "an XML PARSE procedure moved to another paragraph under cobexec" 0 "$xml_want" "" -- "$cobexec" XMLPR
if [ -n "$cobexec32" ]; then
  cp XMLPR.zak XMLPR.orig
  if run "$objkit" -native --ia-32 -o XMLPR.nat XMLPR.zak; then
    cp XMLPR.nat XMLPR.zak
    check "an XML PARSE procedure moved to another paragraph, translated: the run stops with a report" 255 "*" \
      "Paragraph entry 4 of XMLPR is not an entry of its native code" -- "$cobexec32" XMLPR
    grep -q "Memory access violation" "$work/err" && fail "the XML PARSE procedure moved, translated: a fault"
    cp XMLPR.orig XMLPR.zak
  else
    fail "XMLPR: translation rc $rc"
  fi
fi

# The bulk addition of an indexed file runs its progress paragraph (word 28
# of the file's description) while the CLOSE builds the alternate key, and
# its declarative for the rejected duplicates: both entry paragraphs of the
# translation (the progress paragraph used to stop the translated run with
# "not an entry of its native code").
asm BULK.zak <<'EOF'
        .program BULK
        .convflags 0x0002
        .stackwords 4
        .file org=3, access=3, assign=D-FN, record=REC, max=10, status=D-FS, decl=P-DECL, codeout=P-PROG, keys="0:4;4:4"
        .data
RC:     .value x"0000"
FNAME:  .value "bulk.dat"
REC:    .space 10
FS:     .value "  "
R1:     .value "0001AAA1BB"
R2:     .value "0002AAA2CC"
R3:     .value "0001XXXXXX"
R4:     .value "0003AAA2DD"
DECL:   .value "DECL"
PROG:   .value "PROGRESS"
        .desc
        .word 0
P-DECL: .para DPARA, 1
P-PROG: .para PPARA, 2
D-FN:   .descriptor type=10, size=8, at=FNAME
D-REC:  .descriptor type=10, size=10, at=REC
D-FS:   .descriptor type=10, size=2, at=FS
D-R1:   .descriptor type=10, size=10, at=R1
D-R2:   .descriptor type=10, size=10, at=R2
D-R3:   .descriptor type=10, size=10, at=R3
D-R4:   .descriptor type=10, size=10, at=R4
D-DECL: .descriptor type=10, size=4, at=DECL
D-PROG: .descriptor type=10, size=8, at=PROG
        .code
        File 0, 52, 0x1004
        CheckDecl 0, 1
        LdB D-R1
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
        LdB D-R2
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
        LdB D-R3
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
        LdB D-R4
        StBA D-REC
        File 0, 116
        CheckDecl 0, 1
        File 0, 10, 0
        CheckDecl 0, 1
        Ext 120, 0xC0, D-FS >> 8, D-FS & 255
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        Stop 0
DPARA:  Ext 120, 0xC0, D-DECL >> 8, D-DECL & 255
        Ext 120, 0xC0, D-REC >> 8, D-REC & 255
        ParaEndR 1
PPARA:  Ext 120, 0xC0, D-PROG >> 8, D-PROG & 255
        ParaEndR 2
EOF
rm -f bulk.dat
run_both "bulk addition: the progress paragraph and the declarative" BULK 0 \
  "DECL${nl}0001XXXXXX${nl}PROGRESS${nl}DECL${nl}0003AAA2DD${nl}00${nl}0003AAA2DD"
rm -f bulk.dat

# Screen-section procedures: the before (9) and after (10) procedures of
# the first field, the exception procedure (11) of the second named by a
# data item holding "07" (its paragraph entry), the event paragraph (37) of
# the third. Each procedure marks its letter in LOG. All four are entry
# paragraphs of the translation: their paragraph ends get code, where a
# paragraph nothing performs keeps "code suppressed".
asm SCRP.zak <<'EOF'
        .program SCRP
        .stackwords 8
        .accepts 4
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x17, DF1, 0, w2=300, w3=1000, l9=P-B1, l10=P-A1
        .sitem 0x17, DF2, 0, w2=300, w3=3000, d11=D-NX
        .sitem 0x17, DF3, 0, w2=400, w3=1000, w37=P-EV
SCREND:
F1:     .value "     "
F2:     .value "     "
F3:     .value "     "
LOG:    .value "...."
NX:     .value "07"
VB:     .value "B"
VA:     .value "A"
VX:     .value "X"
VE:     .value "E"
X:      .value "x"
V10:    .value "10"
V11:    .value "11"
V12:    .value "12"
V13:    .value "13"
        .desc
        .word 0
P-B1:   .para B1, 1
P-A1:   .para A1, 2
P-X2:   .para X2, 3
P-EV:   .para EV, 4
P-NO:   .para NO, 5
DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR
DF1:    .descriptor type=10, size=5, at=F1
DF2:    .descriptor type=10, size=5, at=F2
DF3:    .descriptor type=10, size=5, at=F3
D-LOG:  .descriptor type=10, size=4, at=LOG
D-NX:   .descriptor type=16, size=2, at=NX, digits=2
D-X:    .descriptor type=10, size=1, at=X
D-10:   .descriptor type=16, size=2, at=V10, digits=2
D-11:   .descriptor type=16, size=2, at=V11, digits=2
D-12:   .descriptor type=16, size=2, at=V12, digits=2
D-13:   .descriptor type=16, size=2, at=V13, digits=2
        .code
        Ext 59, DSCR, 0, 0, 0, 3
        SetRow D-10
        Display DF1, 0
        SetRow D-11
        Display DF2, 0
        SetRow D-12
        Display DF3, 0
        SetRow D-13
        Display D-LOG, 0
        Accept D-X, 0, 0
        Stop 0
B1:     Mov VB, LOG, 1
        ParaEndNR 1
A1:     Mov VA, LOG+1, 1
        ParaEndNR 2
X2:     Mov VX, LOG+2, 1
        ParaEndNR 3
EV:     Mov VE, LOG+3, 1
        ParaEndNR 4
NO:     Mov VE, LOG, 1
        ParaEndNR 5
        .end
EOF
if run "$objkit" -native --ia-32 -lo SCRP.lst -o SCRP.nat SCRP.zak; then
  missing=""
  for n in 1 2 3 4; do grep -q "ParaEndNR 000$n.*code suppressed" SCRP.lst && missing="$missing $n"; done
  if [ -n "$missing" ] || ! grep -q "ParaEndNR 0005.*code suppressed" SCRP.lst; then
    fail "the screen description's procedures are entry paragraphs of the translation (not:$missing)"
  else
    echo "ok   the screen description's procedures are entry paragraphs of the translation"
  fi
else
  fail "SCRP: translation rc $rc"
fi
# Run in a terminal (tmux, 80 x 24): "ab", Tab, "cd", Escape runs the
# before and after procedures of the first field and the exception
# procedure of the second; the program then shows the fields and LOG on
# rows 10 to 13. Interpreted and translated under the i386 cobexec, the
# same rows.
if [ -n "$cobexec32" ] && command -v tmux >/dev/null 2>&1; then
  . "$(dirname "$0")/tmux_lib.sh"
  screen_rows() { # COBEXEC: the rows 10 to 13 after the keys, joined by |
    saved_cobexec=$cobexec
    cobexec=$1
    start_pane "$work/scrp" SCRP tmux "$A_TERMCAP"
    cobexec=$saved_cobexec
    sleep 0.8
    for k in -lab Tab -lcd Escape; do
      case $k in -l*) tm send-keys -l "${k#-l}" ;; *) tm send-keys "$k" ;; esac
      sleep 0.2
    done
    i=0
    while :; do
      tm capture-pane -p >"$d/screen"
      sed -n 13p "$d/screen" | grep -q '^[^.]' && break
      [ $i -ge 50 ] && break
      sleep 0.1
      i=$((i + 1))
    done
    end_pane
    sed -n 10,13p "$d/screen" | tr '\n' '|'
  }
  want='ab|cd||BAX.|'
  got=$(screen_rows "$cobexec")
  if [ "$got" = "$want" ]; then echo "ok   the screen procedures under cobexec"
  else fail "the screen procedures under cobexec: '$got', not '$want'"; fi
  cp SCRP.zak SCRP.orig
  cp SCRP.nat SCRP.zak
  got=$(screen_rows "$cobexec32")
  cp SCRP.orig SCRP.zak
  if [ "$got" = "$want" ]; then echo "ok   the screen procedures translated, under the i386 cobexec"
  else fail "the screen procedures translated, under the i386 cobexec: '$got', not '$want' ($(cat "$d/err"))"; fi
fi

# The declaratives of the exception-condition table (object version 80)
# are entry paragraphs of the translation: the one condition 105 names gets
# code at its paragraph end, the paragraph nothing performs keeps "code
# suppressed".
asm XCOND.zak <<'EOF'
        .program XCOND
        .version 80
        .stackwords 4
        .except 105, P-DECL
        .data
RC:     .value x"0000"
TD:     .value "DECL"
        .desc
        .word 0
P-DECL: .para DECL, 1
P-NO:   .para NO, 2
D-D:    .descriptor type=10, size=4, at=TD
        .code
        Stop 0
DECL:   Ext 120, 0xC0, D-D >> 8, D-D & 255
        ParaEndNR 1
NO:     Ext 120, 0xC0, D-D >> 8, D-D & 255
        ParaEndNR 2
        Stop 0
EOF
if run "$objkit" -native --ia-32 -lo XCOND.lst -o XCOND.nat XCOND.zak; then
  if grep -q "ParaEndNR 0001.*code suppressed" XCOND.lst || ! grep -q "ParaEndNR 0002.*code suppressed" XCOND.lst; then
    fail "the exception-condition declarative is no entry paragraph of the translation"
  else
    echo "ok   the exception-condition declarative is an entry paragraph of the translation"
  fi
else
  fail "XCOND: translation rc $rc"
fi

# An event procedure that TermDirect (type 2) names is an entry paragraph
# of the translation: its paragraph end gets code, which takes the
# runtime's mark, where a paragraph nothing performs has its end's code
# suppressed.
asm EVPROC.zak <<EOF
        .program EVPROC
        .stackwords 4
        .data
RC:     .value x"0000"
TE:     .value "E"
        .desc
        .word 0
D-E:    .descriptor type=10, size=1, at=TE
P-EV:   .para EV, 1
P-NO:   .para NO, 2
        .code
        TermDirect P-EV, 2
        Stop 0
EV:     Ext 120, 0xC0, D-E >> 8, D-E & 255
        ParaEndNR 1
NO:     Ext 120, 0xC0, D-E >> 8, D-E & 255
        ParaEndNR 2
        Stop 0
EOF
if run "$objkit" -native --ia-32 -lo EVPROC.lst -o EVPROC.nat EVPROC.zak; then
  if grep -q "ParaEndNR 0001.*code suppressed" EVPROC.lst || ! grep -q "ParaEndNR 0002.*code suppressed" EVPROC.lst; then
    fail "the event procedure of TermDirect is no entry paragraph of the translation"
  else
    echo "ok   the event procedure of TermDirect is an entry paragraph of the translation"
  fi
else
  fail "EVPROC: translation rc $rc"
fi

# An INVOKE carries its method, class key and RETURNING words behind its
# operand, which the runtime's CALL helper does not take: a program with one
# is kept as intermediate code, so that it still makes the object and runs
# the method (translated, the INVOKE ran as a CALL of the class name:
# "Program missing or inaccessible"). ACCT's DEPOSIT copies "PAID" into
# its parameter and "OK" into its RETURNING item; INVK's exit status is
# "O" of the reply in the high byte and "P" of the parameter in the low one.
asm ACCT.zak <<'EOF'
        .program ACCT
        .version 80
        .convflags 0x0002
        .stackwords 4
        .code
        ExitMethod 1
DEP:    PrepStrI 2
        StrSizeI 1
        PrepStrI 4
        StrSizeI 3
        ExitMethod 0
        .std 0, PAID, 4, 10
        .std 3, 0, 4, 16, 4
        .std 0, OKAY, 2, 10
        .std 3, 4, 2, 10
        .linkdata "AMT", 4
        .oopstd 2
        .linkdata "RESULT", 2
        .oopstd 4
        .method "DEPOSIT", "ACCT", DEP, 0, 1, 6
        .mparam 0, 1
        .mparam 1, 0xFFFF
        .data
PAID:   .value "PAID"
OKAY:   .value "OK"
EOF
asm INVK.zak <<'EOF'
        .program INVK
        .version 80
        .stackwords 4
        .tempsize 16
        .code
        Invoke D-CLASS, D-OBJ, 1, D-NEW, 736, 0
        Param D-AMT, 0
        Invoke D-OBJ, D-REPLY, 1, D-METH, 0, 0
        Mov1NX REPLY, RC
        Mov1NX AMT, RC + 1
        Stop 0
        .data
RC:     .value x"0000"
CLASS:  .value "ACCT"
NEWN:   .value "NEW"
METH:   .value "DEPOSIT"
OBJ:    .value x"0000000000000000"
AMT:    .value "0000"
REPLY:  .value "--"
        .desc
        .word 0
D-CLASS: .descriptor type=10, size=4, at=CLASS
D-NEW:  .descriptor type=10, size=3, at=NEWN
D-METH: .descriptor type=10, size=7, at=METH
D-OBJ:  .descriptor type=17, size=8, at=OBJ
D-AMT:  .descriptor type=10, size=4, at=AMT
D-REPLY: .descriptor type=10, size=2, at=REPLY
EOF
check "a program with an INVOKE: kept as intermediate code" 0 "" \
  "program INVK kept as intermediate code: opcode D6 at offset 000000 not translatable" -- \
  "$objkit" -native --ia-32 -o INVK.nat INVK.zak
cmp -s INVK.zak INVK.nat && echo "ok   the INVOKE program byte for byte" || fail "the INVOKE program changed"
run_both "an INVOKE of a method" INVK 80 ""

# The "Non-numeric data" reports under WARNINGS=1 and NUMERIC_VALIDATION=1
# name the same offsets interpreted and translated (the instruction's end,
# as the interpreter counts), whether decStatement does the statement's
# instructions one by one (DECST), the native code behind its call does
# them (DECST at 0000A7), a reference modification of five bytes reports
# (REFMD, RMTXT) or the values are kept in registers (KEPT, PKADD). The
# offsets are the interpreter's; the translation used to name 000000.
report_offsets() { # COBEXEC FILE: the offsets of its reports, one line
  printf '\n' | WARNINGS=1 NUMERIC_VALIDATION=1 "$1" "$2" 2>&1 >/dev/null |
    sed -n 's/^Non-numeric data in numeric field at \([0-9A-F]*\) in .*/\1/p' | tr '\n' ' '
}
for c in "DECST:000041 0000A7 0001D3 0001D9 " "REFMD:000031 " "RMTXT:00002F " "KEPT:000062 0000A8 " "PKADD:000028 "; do
  f=${c%%:*} want=${c#*:}
  got=$(report_offsets "$cobexec" "$f")
  if [ "$got" = "$want" ]; then echo "ok   the reports of $f name $want"
  else fail "the reports of $f name '$got', not '$want'"; continue; fi
  [ -n "$cobexec32" ] || continue
  cp "$f.zak" "$f.orig"
  if ! run "$objkit" -native --ia-32 -o "$f.nat" "$f.zak"; then fail "$f: translation rc $rc"; continue; fi
  cp "$f.nat" "$f.zak"
  got=$(report_offsets "$cobexec32" "$f")
  cp "$f.orig" "$f.zak"
  if [ "$got" = "$want" ]; then echo "ok   the reports of $f translated, under the i386 cobexec, name $want"
  else fail "the reports of $f translated, under the i386 cobexec, name '$got', not '$want'"; fi
done

e2e_finish
