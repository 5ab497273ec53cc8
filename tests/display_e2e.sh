#!/bin/sh
# End-to-end checks of field DISPLAY on a terminal: assembled programs draw
# at their LINE and COLUMN inside tmux (80 x 24), the screen is captured
# while the program waits in an ACCEPT, then Enter lets it end.
# usage: display_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

. "$(dirname "$0")/tmux_lib.sh"

# program NAME: assembles a program whose code is standard input, with the
# items every scene uses: numbers N1 to N81 are not needed, so the numbers
# used are named by value (D-1, D-2, ...), texts D-AAA, D-B, ...
program() {
  name=$1
  code=$(cat)
  {
    echo "        .program $name"
    echo "        .data"
    echo 'RC:     .value x"0000"'
    for n in 1 2 3 5 6 9 10 20 40 81; do printf 'V%s:     .value "%02d"\n' $n $n; done
    for t in AAA B C D Q S TOP SECOND HASH; do
      case $t in HASH) v='####################' ;; *) v=$t ;; esac
      printf 'T%s:     .value "%s"\n' $t "$v"
    done
    echo 'X:      .value "x"'
    i=0
    while read -r ctl; do
      i=$((i + 1))
      printf 'C%s:     .value "%s"\n' $i "$ctl"
    done <"$work/controls"
    echo '        .desc'
    echo '        .word 0'
    for n in 1 2 3 5 6 9 10 20 40 81; do echo "D-$n:    .descriptor type=16, size=2, at=V$n, digits=2"; done
    for t in AAA B C D Q S TOP SECOND HASH; do
      case $t in HASH) s=20 ;; *) s=${#t} ;; esac
      echo "D-$t:    .descriptor type=10, size=$s, at=T$t"
    done
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    i=0
    while read -r ctl; do
      i=$((i + 1))
      echo "D-C$i:   .descriptor type=10, size=${#ctl}, at=C$i"
    done <"$work/controls"
    echo '        .code'
    echo "$code"
    echo '        Accept D-X, 0, 0'
    echo '        Stop 0'
  } | asm "$name.zak"
}


# The CONTROL texts of the programs, D-C1, D-C2, ... in this order.
cat >"$work/controls" <<'TEXTS'
ERASE EOL
BLANK LINE
HIGH, LOW
HIGH
FCOLOR=RED
FCOLOR=9
FCOLOR=PURPLE
ERASE
TEXTS

program POS <<'ASM'
        SetRow D-5
        SetCol D-20
        Display D-AAA, 0
        SetRow D-3
        Display D-B, 0
        SetCol D-5
        Display D-C, 0
        Display D-D, 0
ASM
run_to_wait POS
ok_if "LINE 5 COLUMN 20" is_row 5 "                   AAA"
ok_if "LINE only starts at column 1; COLUMN only keeps the row; neither continues" \
  is_row 3 "B   CD"

program WRAP <<'ASM'
        SetRow D-2
        SetCol D-81
        Display D-Q, 0
ASM
printf 'WRAP 0\n' >"$work/nowrap.cfg"
run_to_wait WRAP
ok_if "COLUMN 81 wraps to the next line" is_row 3 "Q"
run_to_wait WRAP A_CONFIG="$work/nowrap.cfg"
ok_if "COLUMN 81 without WRAP draws nothing" sh -c "! grep -q Q '$d/screen'"

program SCROLL <<'ASM'
        SetRow D-1
        Display D-TOP, 0
        SetRow D-2
        Display D-SECOND, 0
        SetRow D-40
        Display D-S, 0
ASM
printf 'SCROLL 0\n' >"$work/noscroll.cfg"
run_to_wait SCROLL
ok_if "LINE 40 scrolls one line and draws on the last row" \
  sh -c "[ \"\$(sed -n 1p '$d/screen')\" = SECOND ] && [ \"\$(sed -n 24p '$d/screen')\" = S ]"
run_to_wait SCROLL A_CONFIG="$work/noscroll.cfg"
ok_if "LINE 40 without SCROLL changes nothing" \
  sh -c "[ \"\$(sed -n 1p '$d/screen')\" = TOP ] && ! grep -q '^S\$' '$d/screen'"

# In CGI mode the first DISPLAY ends the run and draws nothing; the stop
# message is the page.
check_output "DISPLAY in CGI mode is refused" 255 \
  "Content-type: text/html${nl}Pragma: no-cache${nl}${nl}Method not supported in CGI mode" "" -- \
  env A_CGI=1 TERM=tmux "$cobexec" WRAP

program ATTRS <<'ASM'
        SetRow D-2
        Display D-HASH, 0
        SetRow D-2
        SetCol D-10
        AlphaTermAttr D-C1, 1
        Display D-X, 0
        SetRow D-3
        Display D-HASH, 0
        SetRow D-3
        SetCol D-10
        AlphaTermAttr D-C2, 1
        Display D-X, 0
        SetRow D-5
        AlphaTermAttr D-C3, 1
        Display D-B, 1
        SetRow D-6
        AlphaTermAttr D-C4, 1
        Display D-C, 1
ASM
run_to_wait ATTRS
ok_if "ERASE EOL at column 10 keeps columns 1 to 9" is_row 2 "#########x"
ok_if "BLANK LINE clears from column 1" is_row 3 "         x"
# HIGH alone is bold; HIGH, LOW (the last of the slot) is not.
esc=$(printf '\033')
ok_if "HIGH is bold" sh -c "sed -n 6p '$d/escreen' | grep -q '${esc}\\[1m'"
ok_if "HIGH, LOW gives low intensity" sh -c "! sed -n 5p '$d/escreen' | grep -q '${esc}\\[1m'"

for n in 5 6 7; do
  program COL$n <<ASM
        SetRow D-1
        AlphaTermAttr D-C$n, 1
        Display D-Q, 1
ASM
  run_to_wait COL$n
  got=$(sed -n 1p "$d/escreen" | grep -o "${esc}\\[3[0-7]m" | tail -n 1)
  case $n in
    5) ok_if "FCOLOR=RED shows red" [ "$got" = "${esc}[31m" ] ;;
    6) ok_if "FCOLOR=9 is blue (modulo 8)" [ "$got" = "${esc}[34m" ] ;;
    7) ok_if "an unknown colour name changes nothing" sh -c "[ -z '$got' ] || [ '$got' = '${esc}[37m' ]" ;;
  esac
done

# ERASE clears the screen with one "cl" (the start of the screen sends its
# own): the tee file of a run with it has one more than without.
cl=$(printf '\033[H\033[2J')
for n in 0 8; do
  if [ $n = 0 ]; then ctl=''; else ctl="        AlphaTermAttr D-C$n, 1"; fi
  program ERASE$n <<ASM
        SetRow D-2
$ctl
        Display D-Q, 1
ASM
  opts="-t $work/tee$n"
  run_to_wait ERASE$n
  opts=
done
count_cl() { grep -oF "$cl" "$1" | wc -l; }
ok_if "a DISPLAY with ERASE sends one cl" [ $(($(count_cl "$work/tee8") - $(count_cl "$work/tee0"))) -eq 1 ]
ok_if "ERASE then DISPLAY at line 2" is_row 2 "Q"

# COLOR_MAP gives a HIGH DISPLAY without colours its pair.
printf 'COLOR_MAP HIGH=WHITE,BLUE\n' >"$work/colormap.cfg"
program CMAP <<'ASM'
        SetRow D-1
        Display D-Q, 3
ASM
run_to_wait CMAP A_CONFIG="$work/colormap.cfg"
ok_if "COLOR_MAP HIGH=WHITE,BLUE: a HIGH DISPLAY is white on blue" sh -c \
  "sed -n 1p '$d/escreen' | grep -Eq '${esc}\\[([0-9]+;)*44(;[0-9]+)*m' &&
   sed -n 1p '$d/escreen' | grep -Eq '${esc}\\[([0-9]+;)*37(;[0-9]+)*m'"
run_to_wait CMAP
ok_if "without COLOR_MAP the HIGH DISPLAY keeps the black background" sh -c \
  "! sed -n 1p '$d/escreen' | grep -Eq '${esc}\\[([0-9]+;)*44(;[0-9]+)*m'"

# ALL "AB" with SIZE 5 repeats the literal over the five cells.
{
  printf '        .program ALLAB\n        .data\nRC:     .value x"0000"\nAB:     .value "AB"\n'
  printf 'V5:     .value "05"\nX:      .value "x"\n        .desc\n        .word 0\n'
  printf 'D-AB:   .descriptor type=3, size=2, at=AB\nD-5:    .descriptor type=16, size=2, at=V5, digits=2\n'
  printf 'D-X:    .descriptor type=10, size=1, at=X\n        .code\n'
  printf '        SetRow D-5\n        NumTermAttr D-5, 1\n        Display D-AB, 0\n'
  printf '        Accept D-X, 0, 0\n        Stop 0\n'
} | asm ALLAB.zak
run_to_wait ALLAB
ok_if 'ALL "AB" with SIZE 5 shows ABABA' is_row 5 "ABABA"

# CONVERT of a numeric item: the converted text keeps the blanks of its
# leading zeros, so 42 of PIC 9(5) shows "   42"; SCRN_JUSTIFY LEFT (or 1)
# moves it to the start of the field. 12.50 of PIC 9(5)V99 in a SIZE 7
# field gives up a leading blank for the point, not a digit.
{
  printf '        .program CONV42\n        .data\nRC:     .value x"0000"\nN:      .value "00042"\n'
  printf 'A:      .value "0001250"\nCV:     .value "CONVERT"\nV5:     .value "05"\nV6:     .value "06"\n'
  printf 'V7:     .value "07"\nX:      .value "x"\n        .desc\n        .word 0\n'
  printf 'D-N:    .descriptor type=16, size=5, at=N, digits=5\nD-CV:   .descriptor type=10, size=7, at=CV\n'
  printf 'D-A:    .descriptor type=16, size=7, at=A, digits=7, scale=-2\n'
  printf 'D-5:    .descriptor type=16, size=2, at=V5, digits=2\nD-6:    .descriptor type=16, size=2, at=V6, digits=2\n'
  printf 'D-7:    .descriptor type=16, size=2, at=V7, digits=2\nD-X:    .descriptor type=10, size=1, at=X\n'
  printf '        .code\n        SetRow D-5\n        AlphaTermAttr D-CV, 1\n        Display D-N, 1\n'
  printf '        SetRow D-6\n        AlphaTermAttr D-CV, 1\n        NumTermAttr D-7, 1\n        Display D-A, 1\n'
  printf '        Accept D-X, 0, 0\n        Stop 0\n'
} | asm CONV42.zak
run_to_wait CONV42
ok_if 'CONVERT of 42 in PIC 9(5) shows "   42"' is_row 5 "   42"
ok_if '... and 12.50 of PIC 9(5)V99 with SIZE 7 "  12.50"' is_row 6 "  12.50"
for j in LEFT 1; do
  printf 'SCRN_JUSTIFY %s\n' $j >"$work/justify.cfg"
  run_to_wait CONV42 A_CONFIG="$work/justify.cfg"
  ok_if "... with SCRN_JUSTIFY $j it shows \"42\"" is_row 5 "42"
done

# The information forms of ACCEPT in an 80 x 24 pane: the records' fields
# go to the error output (device 4) as open lines, one per field.
{
  printf '        .program INFO\n        .data\nRC:     .value x"0000"\n'
  printf 'R:      .value "%0120d"\nS:      .value "%066d"\nX:      .value "x"\n' 0 0
  printf 'NL:     .value "|"\n        .desc\n        .word 0\n'
  printf 'D-R:    .descriptor type=10, size=120, at=R\nD-S:    .descriptor type=10, size=66, at=S\n'
  printf 'D-R17:  .descriptor type=10, size=3, at=R+17\nD-R20:  .descriptor type=10, size=3, at=R+20\n'
  printf 'D-R99:  .descriptor type=10, size=1, at=R+99\nD-S0:   .descriptor type=10, size=10, at=S\n'
  printf 'D-NL:   .descriptor type=10, size=1, at=NL\n'
  printf 'D-X:    .descriptor type=10, size=1, at=X\n        .code\n'
  printf '        Ext 54\n        StBA D-R\n        Ext 56\n        StBA D-S\n'
  for f in R17 R20 R99 S0; do
    printf '        Ext 120, 0x04, D-%s >> 8, D-%s & 255\n        Ext 120, 0x84, D-NL >> 8, D-NL & 255\n' $f $f
  done
  printf '        Accept D-X, 0, 0\n        Stop 0\n'
} | asm INFO.zak
run_to_wait INFO
info_err=$(cat "$d/err")
ok_if "the terminal record holds 024 at 17, 080 at 20 and N at 99" \
  sh -c "printf '%s\n' '$info_err' | sed -n '1,3p' | tr '\n' ' ' | grep -qx '024| 080| N| '"
ok_if "the system record starts with Unix and six spaces" \
  sh -c "printf '%s\n' '$info_err' | sed -n 4p | grep -qx 'Unix      |'"

# DISPLAY BOX (Ext 44) at LINE 3 COLUMN 5 with 3 lines and SIZE 6, then
# reading the screen back (Ext 49) from LINE 1 COLUMN 1 with SIZE 3 into a
# 5-character item: "ABC" and two spaces.
{
  printf '        .program BOX\n        .data\nRC:     .value x"0000"\nT:      .value "ABCDEF"\n'
  printf 'R:      .value "....."\nV1:     .value "01"\nV3:     .value "03"\nV5:     .value "05"\nV6:     .value "06"\n'
  printf 'X:      .value "x"\nNL:     .value "|"\n        .desc\n        .word 0\n'
  printf 'D-T:    .descriptor type=10, size=6, at=T\nD-R:    .descriptor type=10, size=5, at=R\n'
  for n in 1 3 5 6; do printf 'D-%s:    .descriptor type=16, size=2, at=V%s, digits=2\n' $n $n; done
  printf 'D-X:    .descriptor type=10, size=1, at=X\nD-NL:   .descriptor type=10, size=1, at=NL\n        .code\n'
  printf '        SetRow D-1\n        Display D-T, 0\n'
  printf '        SetRow D-3\n        SetCol D-5\n        SetLines D-3\n        NumTermAttr D-6, 1\n        Ext 44, 4\n'
  printf '        SetRow D-1\n        SetCol D-1\n        NumTermAttr D-3, 1\n        LdB D-R\n        Ext 49\n'
  printf '        Ext 120, 0x04, D-R >> 8, D-R & 255\n        Ext 120, 0x84, D-NL >> 8, D-NL & 255\n'
  printf '        Accept D-X, 0, 0\n        Stop 0\n'
} | asm BOX.zak
run_to_wait BOX
cp "$d/screen" "$work/box.screen"
ok_if "DISPLAY BOX draws four sides of 3 lines and 6 columns" sh -c \
  "[ \"\$(sed -n 3p '$d/screen' | cut -c5-10 | wc -m)\" -ge 6 ] && [ \"\$(sed -n 4p '$d/screen' | cut -c6-9)\" = '    ' ] &&
   [ -n \"\$(sed -n 4p '$d/screen' | cut -c5)\" ] && [ -n \"\$(sed -n 4p '$d/screen' | cut -c10)\" ] &&
   [ \"\$(sed -n 3p '$d/screen' | cut -c1-4)\" = '    ' ] && [ -n \"\$(sed -n 5p '$d/screen' | cut -c5-10)\" ] &&
   [ -z \"\$(sed -n 6p '$d/screen')\" ]"
ok_if "reading the screen gives ABC and spaces" sh -c "grep -qx 'ABC  |' '$d/err'"

e2e_finish
