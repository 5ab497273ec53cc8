#!/bin/sh
# End-to-end checks of the field ACCEPT on a terminal: assembled programs
# accept into an item inside tmux (80 x 24); keys are typed, then the
# program shows the item, its CRT STATUS and whether the exception branch
# ran on fixed lines and waits in a last ACCEPT while the screen is
# captured.
# usage: accept_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

. "$(dirname "$0")/tmux_lib.sh"

# The key terminal of the tree with F5 as tmux sends it.
{
  cat "$A_TERMCAP"
  printf 'zt-accept|test with F3 and F5:k3=\\EOR:k5=\\E[15~:tc=zt-keys\n'
} >"$work/termcap"

# program NAME CRT ATTR OPTS [CURSOR]: the ACCEPT of D-ITEM (or of the
# item named by $item) with the attribute and option words; CRT names the
# CRT STATUS descriptor (D-CRT three bytes, D-CRTN four digits); standard
# input gives code to run before the ACCEPT, $head lines after the
# program's name and $post code after the ACCEPT. Line 10 shows the item as
# text, 11 the first two CRT STATUS bytes, 12 "EXC" or "NOX", 13 the
# numeric CRT STATUS and 14 the CURSOR item.
program() {
  name=$1 crt=$2 attr=$3 accept_options=$4
  pre=$(cat)
  {
    echo "        .program $name"
    echo "${head:-}"
    echo "        .info 40, 2, $crt"
    echo "        .info 42, 2, D-CUR"
    echo "        .data"
    echo 'RC:     .value x"0000"'
    echo 'ITEM:   .value "....."'
    echo 'NUM:    .value "00000"'
    echo 'NUMV:   .value "01250"'
    echo 'EDV:    .value " 12.50"'
    echo 'SNUM:   .value "0000"'
    echo 'CRT:    .value "..."'
    echo 'CRTN:   .value "0000"'
    echo 'CUR:    .value "0000"'
    echo 'EXC:    .value "EXC"'
    echo 'NOX:    .value "NOX"'
    echo 'X:      .value "x"'
    echo 'READY:  .value "READY"'
    for n in 1 3 5 6 10 11 12 13 14 20 24 190 200; do printf 'V%s:     .value "%03d"\n' $n $n; done
    echo '        .desc'
    echo '        .word 0'
    echo 'D-ITEM: .descriptor type=10, size=5, at=ITEM'
    echo 'D-NUM:  .descriptor type=16, size=5, at=NUM, digits=5, scale=-2'
    echo 'D-NUMA: .descriptor type=10, size=5, at=NUM'
    echo 'D-NUMV: .descriptor type=16, size=5, at=NUMV, digits=5, scale=-2'
    echo 'D-NUMVA: .descriptor type=10, size=5, at=NUMV'
    echo 'PIC:    .picture "ZZ9.99"'
    echo 'D-ED:   .descriptor type=0, size=6, at=EDV, digits=5, scale=-2, picture=PIC'
    echo 'D-EDA:  .descriptor type=10, size=6, at=EDV'
    echo 'D-SNUM: .descriptor type=18, size=4, at=SNUM, digits=3'
    echo 'D-SNUMA: .descriptor type=10, size=4, at=SNUM'
    echo 'D-CRT:  .descriptor type=10, size=3, at=CRT'
    echo 'D-CRT2: .descriptor type=10, size=2, at=CRT'
    echo 'D-CRTN: .descriptor type=16, size=4, at=CRTN, digits=4'
    echo 'D-CUR:  .descriptor type=16, size=4, at=CUR, digits=4'
    echo 'D-CURA: .descriptor type=10, size=4, at=CUR'
    echo 'D-EXC:  .descriptor type=10, size=3, at=EXC'
    echo 'D-NOX:  .descriptor type=10, size=3, at=NOX'
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    echo 'D-READY: .descriptor type=10, size=5, at=READY'
    for n in 1 3 5 6 10 11 12 13 14 20 24 190 200; do echo "D-$n:    .descriptor type=16, size=3, at=V$n, digits=3"; done
    echo '        .code'
    echo '        SetRow D-24'
    echo '        Display D-READY, 0'
    echo "$pre"
    echo "        Accept ${item:-D-ITEM}, $attr, $accept_options"
    echo '        JmpC GOTEXC'
    echo '        SetRow D-12'
    echo '        Display D-NOX, 0'
    echo '        Jmp SHOW'
    echo 'GOTEXC: SetRow D-12'
    echo '        Display D-EXC, 0'
    echo 'SHOW:'
    echo "${post:-}"
    echo '        SetRow D-10'
    echo "        Display ${shown:-D-ITEM}, 0"
    echo '        SetRow D-11'
    echo '        Display D-CRT2, 0'
    echo '        SetRow D-13'
    echo '        Display D-CRTN, 0'
    echo '        SetRow D-14'
    echo '        Display D-CURA, 0'
    echo '        SetRow D-20'
    echo '        Accept D-X, 0, 0'
    echo '        Stop 0'
  } | asm "$name.zak"
}

# run NAME KEYS... [VARIABLE=VALUE in $envs]: runs the program in a new
# pane, sends each key ("-l text" types text, "wait:N" sleeps N seconds,
# "screen" captures the screen into $d/mid), waits for line 12, captures
# the screen once the rows behind it are written and lets the program end. $d/seconds is the time until line 12
# showed.
run() {
  name=$1
  shift
  # The entry errors checked here are those of the error line.
  start_pane "$work/run-$name" "$name" zt-accept "$work/termcap" SCRN_ERROR_BOX=0 ${envs:-}
  # READY shows just before the ACCEPT: the terminal takes keys from then.
  i=0
  while ! tm capture-pane -p | grep -q READY && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  start=$(date +%s%N)
  for k in "$@"; do
    case $k in
      wait:*) sleep "${k#wait:}" ;;
      screen) sleep 0.3; tm capture-pane -p >"$d/mid" ;;
      -l*) tm send-keys -l "${k#-l}"; sleep 0.1 ;;
      *) tm send-keys "$k"; sleep 0.1 ;;
    esac
  done
  i=0
  while :; do
    tm capture-pane -p >"$d/screen"
    sed -n 12p "$d/screen" | grep -q 'EXC\|NOX' && break
    [ $i -ge 100 ] && break
    sleep 0.1
    i=$((i + 1))
  done
  echo $((($(date +%s%N) - start) / 10000000)) >"$d/hundredths"
  # The rows after line 12 (the numeric key of row 13) are written after it:
  # capture once more when they have had time to show.
  sleep 0.3
  tm capture-pane -p >"$d/screen"
  end_pane
}
# The third CRT STATUS byte is a binary key: the numeric CRT STATUS of a
# second run shows it.
shows() { # ITEM CRT12 EXC
  is_row 10 "$1" && is_row 11 "$2" && is_row 12 "$3"
}

# ---- Text, Enter and the CRT STATUS ----
program TEXT D-CRT 0 0 </dev/null
run TEXT -labc Enter
ok_if "abc Enter stores abc with CRT STATUS 0, 0 and no exception" shows "abc" "00" "NOX"
program TEXTN D-CRTN 0 0 </dev/null
run TEXTN -labc Enter
ok_if "Enter is key 13" is_row 13 "0013"
ok_if "the end of the run is rc 0" grep -q rc=0 "$d/rc"

# ---- Time-outs ----
printf 'ACCEPT_TIMEOUT 5\n' >"$work/timeout.cfg"
program LIMIT D-CRTN 0 8 <<'ASM'
        Ext 51 | 0x80, D-200 >> 8, D-200 & 255
ASM
envs="A_CONFIG=$work/timeout.cfg" run LIMIT
ok_if "BEFORE TIME 200 ends with key 99 and the exception branch" sh -c \
  "[ \"\$(sed -n 13p '$d/screen')\" = 0099 ] && [ \"\$(sed -n 12p '$d/screen')\" = EXC ]"
t=$(cat "$d/hundredths")
ok_if "BEFORE TIME 200 wins over ACCEPT_TIMEOUT 5 (about 2 s: $t)" sh -c "[ $t -ge 170 ] && [ $t -le 400 ]"
program LIMIT3 D-CRT 0 8 <<'ASM'
        Ext 51 | 0x80, D-200 >> 8, D-200 & 255
ASM
run LIMIT3
# The zero second byte is not shown.
ok_if "a time-out gives CRT STATUS 3, 0" is_row 11 "3"
program TIMEOUT D-CRTN 0 8 </dev/null
envs="A_CONFIG=$work/timeout.cfg" run TIMEOUT
t=$(cat "$d/hundredths")
ok_if "ACCEPT_TIMEOUT 5 alone ends after about 5 s ($t)" sh -c \
  "[ $t -ge 450 ] && [ $t -le 700 ] && [ \"\$(sed -n 13p '$d/screen')\" = 0099 ]"

# ---- Conversion ----
item=D-NUM shown=D-NUMA program CONV D-CRT 0x8000 0 </dev/null
run CONV -l12.5 Enter
ok_if "CONVERT: 12.5 into 9(3)V99 stores 01250" is_row 10 "01250"
printf 'KBD_IMPLIED_DECIMAL 1\n' >"$work/implied.cfg"
envs="A_CONFIG=$work/implied.cfg" run CONV -l125 Enter
ok_if "KBD_IMPLIED_DECIMAL: 125 stores 00125" is_row 10 "00125"
item=D-SNUM shown=D-SNUMA program SIGNED D-CRT 0x8000 0 </dev/null
run SIGNED -l5- Enter
ok_if "5- into S9(3) stores -5" is_row 10 "005-"
run CONV -l1 -lx screen Enter -l2 Enter
ok_if "a letter is refused with Number required" sh -c \
  "grep -q 'Number required - press return' '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = 01200 ]"
printf 'KBD_CHECK_NUMBERS 2\n' >"$work/check.cfg"
envs="A_CONFIG=$work/check.cfg" run CONV -l1234 Enter screen Enter -l123 Enter
ok_if "1234 shows the format 999.99 and the entry waits again" sh -c \
  "grep -q 'Data must fit this format: 999.99 - press return' '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = 12300 ]"

# ---- REQUIRED, FULL and the error line ----
printf 'SCRN_ERROR_LINE -2\n' >"$work/errline.cfg"
program REQ D-CRT 0 0x49 </dev/null
envs="A_CONFIG=$work/errline.cfg" run REQ Enter screen Enter -lok Enter
ok_if "REQUIRED empty: Entry required on row 23, then the field again" sh -c \
  "[ \"\$(sed -n 23p '$d/mid')\" = 'Entry required - press return' ] && [ \"\$(sed -n 10p '$d/screen')\" = ok ]"
envs="A_CONFIG=$work/errline.cfg" run REQ F1
ok_if "REQUIRED empty ended by an exception key is accepted" sh -c \
  "[ -z \"\$(sed -n 10p '$d/screen')\" ] && [ \"\$(sed -n 12p '$d/screen')\" = EXC ]"
printf 'SCRN_ERROR_LINE -2\nTEXT_003 Give a value\n' >"$work/text3.cfg"
envs="A_CONFIG=$work/text3.cfg" run REQ Enter screen Enter -lok Enter
ok_if "TEXT_003 replaces Entry required" sh -c "grep -q 'Give a value - press return' '$d/mid'"
program FULL D-CRT 0 0x100 </dev/null
# The entry starts again empty.
envs="A_CONFIG=$work/errline.cfg" run FULL -labc Enter screen Enter -labcde Enter
ok_if "FULL with 3 of 5 shows Field must be filled with data" sh -c \
  "grep -q 'Field must be filled with data - press return' '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = abcde ]"

# ---- Keys ----
printf 'KEYSTROKE EXCEPTION=77 k5\n' >"$work/keystroke.cfg"
program F5 D-CRTN 0 9 </dev/null
envs="A_CONFIG=$work/keystroke.cfg" run F5 F5
ok_if "KEYSTROKE EXCEPTION=77 k5: F5 gives 77 and the exception branch" sh -c \
  "[ \"\$(sed -n 13p '$d/screen')\" = 0077 ] && [ \"\$(sed -n 12p '$d/screen')\" = EXC ]"
program F5B D-CRT 0 9 </dev/null
envs="A_CONFIG=$work/keystroke.cfg" run F5B F5
ok_if "F5 gives CRT STATUS 1, 77" sh -c "[ \"\$(sed -n 11p '$d/screen')\" = 1M ]"
printf 'KBD_AUTO_RETURN 13\n' >"$work/auto.cfg"
program AUTO D-CRTN 0x100 0 </dev/null
envs="A_CONFIG=$work/auto.cfg" run AUTO -labcde
ok_if "AUTO filling the field with KBD_AUTO_RETURN 13 reports 13" sh -c \
  "[ \"\$(sed -n 13p '$d/screen')\" = 0013 ] && [ \"\$(sed -n 10p '$d/screen')\" = abcde ]"
program SECURE D-CRT 0x200 0 </dev/null
run SECURE -lpw screen Enter
ok_if "SECURE input never shows and the item receives it" sh -c \
  "! grep -q pw '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = pw ]"
printf 'KBD_CASE U\n' >"$work/upper.cfg"
envs="A_CONFIG=$work/upper.cfg" run TEXT -labc Enter
ok_if "KBD_CASE U upper-cases" is_row 10 "ABC"
program LOWER D-CRT 0 0x400 </dev/null
envs="A_CONFIG=$work/upper.cfg" run LOWER -lAbC Enter
ok_if "LOWER wins over KBD_CASE U" is_row 10 "abc"

# ---- Hot keys ----
# HOTPRG puts "X" into the first place of the text it is given; HOTNEST
# accepts first, so that a hot key can be pressed inside it.
hot_program() { # NAME [ACCEPT]
  asm "$1.zak" <<ASM
        .program $1
        .using 0
        .data
RC:     .value x"0000"
ZED:    .value "X"
Y:      .value "y"
        .desc
        .word 0
D-Y:    .descriptor type=10, size=1, at=Y
        .code
${2:-}
        Mov1I 2, 1
        Ext 4
        .indirect linkage(0), 0
        .indirect 0, ZED
ASM
}
hot_program HOTPRG
hot_program HOTA "        Accept D-Y, 0, 0"
hot_program HOTB "        Accept D-Y, 0, 0"
printf 'HOT_KEY HOTPRG=2\n' >"$work/hot.cfg"
envs="A_CONFIG=$work/hot.cfg" run TEXT -lab F2 screen Enter
ok_if "HOT_KEY on F2 runs its program with the text; its change shows in the field" sh -c \
  "grep -q '^READYXb' '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = Xb ]"
# F2 in the ACCEPT runs HOTA, F3 in HOTA's runs HOTB, F2 in HOTB's would be
# the third.
printf 'HOT_KEY HOTA=2\nHOT_KEY HOTB=3\n' >"$work/nest.cfg"
envs="A_CONFIG=$work/nest.cfg" run TEXT -la F2 F3 F2 screen Enter Enter Enter Enter
ok_if "a third nested hot key shows Too many hot keys active" sh -c \
  "grep -q 'Too many hot keys active - press return' '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = X ]"
printf 'HOT_KEY NOPROG=2\n' >"$work/noprog.cfg"
envs="A_CONFIG=$work/noprog.cfg" run TEXT -lab F2 screen Enter -lc Enter
ok_if "a hot key whose program is missing shows the call error; the entry goes on" sh -c \
  "grep -q 'Program missing or inaccessible - press return' '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = abc ]"

# ---- A keystroke file plays the keys ----
printf 'xyz\r' >"$work/keys.txt"
opts="-k $work/keys.txt" run TEXT
ok_if "the keystroke file of -k types into the field" is_row 10 "xyz"

# ---- REQUIRED with CONVERT: a zero is no entry; ECHO shows the value ----
item=D-NUM shown=D-NUMA program REQNUM D-CRT 0x8000 0x40 </dev/null
envs="A_CONFIG=$work/errline.cfg" run REQNUM -l0 Enter screen Enter -l7 Enter
ok_if "REQUIRED numeric: 0 shows Entry required" sh -c \
  "grep -q 'Entry required - press return' '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = 00700 ]"
# KBD_CASE U changes the stored text: ECHO shows it in the field.
program ECHO D-CRT 0 0x2 </dev/null
envs="A_CONFIG=$work/upper.cfg" run ECHO -lab Enter
ok_if "ECHO shows the stored value in the field" sh -c "grep -q '^READYAB' '$d/screen'"
envs="A_CONFIG=$work/upper.cfg" run TEXT -lab Enter
ok_if "without ECHO the field keeps the typed text" sh -c "grep -q '^READYab' '$d/screen'"

# ---- The CURSOR item ----
program CURSOR D-CRT 0 0 <<'ASM'
        SetRow D-3
        SetCol D-10
ASM
run CURSOR -lab Enter
ok_if "a CURSOR item of 4 digits receives 0312 for line 3, column 12" is_row 14 "0312"

# ---- Defaults read back from the screen ----
# The field at line 5, column 10 shows "EXC" before the ACCEPT.
printf 'KBD_SCREEN_DEFAULT 1\n' >"$work/scrdef.cfg"
program SCRDEF D-CRT 0 0 <<'ASM'
        SetRow D-5
        SetCol D-10
        Display D-EXC, 0
        SetRow D-5
        SetCol D-10
ASM
envs="A_CONFIG=$work/scrdef.cfg" run SCRDEF Enter
ok_if "KBD_SCREEN_DEFAULT: the text on the screen at the field is the default" is_row 10 "EXC"
run SCRDEF Enter
ok_if "without KBD_SCREEN_DEFAULT the field starts empty" is_row 10 ""
# SIZE 190 on a line of 80 columns: the read is cut at the right edge and
# the entry buffer holds no more than 190 bytes whatever the read gives.
program SCRWIDE D-CRT 0 0 <<'ASM'
        SetRow D-6
        SetCol D-1
        Display D-EXC, 0
        SetRow D-6
        SetCol D-1
        NumTermAttr D-190, 1
ASM
envs="A_CONFIG=$work/scrdef.cfg" run SCRWIDE screen Enter
ok_if "KBD_SCREEN_DEFAULT with SIZE 190 reads the line and stores its start" sh -c \
  "[ \"\$(sed -n 10p '$d/screen')\" = EXC ] && grep -q rc=0 '$d/rc'"
# UPDATE of the receiving item without CONVERT: the typed text is stored
# as it is. Read back from the screen, the default of 9(3)V99 is its shown
# digits "01250" and Enter keeps the item; the value text "12.50" would
# replace them.
printf 'SCRN_NUMERIC_UPDATES UNCHANGED\n' >"$work/numupd.cfg"
item=D-NUMV shown=D-NUMVA program NUMUPD D-CRT 0x80 4 </dev/null
envs="A_CONFIG=$work/numupd.cfg" run NUMUPD screen Enter
ok_if "SCRN_NUMERIC_UPDATES: the digits shown in the field are the default" sh -c \
  "grep -q '^READY01250' '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = 01250 ]"
run NUMUPD screen Enter
ok_if "SCRN_NUMERIC_UPDATES 0: the default is the value text" sh -c \
  "grep -q '^READY12.50' '$d/mid' && [ \"\$(sed -n 10p '$d/screen')\" = 12.50 ]"
# ZZ9.99 holding " 12.50": read back whole with SCRN_EDITED_UPDATES 3 ("U"),
# without its leading blank with 2 ("L").
item=D-ED shown=D-EDA program EDUPD D-CRT 0x80 4 </dev/null
printf 'SCREEN EDITED_UPDATES=U\n' >"$work/edupd3.cfg"
envs="A_CONFIG=$work/edupd3.cfg" run EDUPD Enter
ok_if "SCRN_EDITED_UPDATES 3: the edited item is read back as shown" is_row 10 " 12.50"
printf 'SCREEN EDITED_UPDATES=L\n' >"$work/edupd2.cfg"
envs="A_CONFIG=$work/edupd2.cfg" run EDUPD Enter
ok_if "SCRN_EDITED_UPDATES 2: the leading blanks are left out" is_row 10 "12.50"

# ---- The last exception key (LdBEscKey) ----
# KEYSTROKE makes F5 key 150. After the ACCEPT the key is stored by the
# alphanumeric move into the item of line 13, which shows its digits.
printf 'KEYSTROKE EXCEPTION=150 k5\n' >"$work/key150.cfg"
esc_post='        Ext 55
        StBA D-CRTN'
post=$esc_post program ESC4 D-CRT 0 9 </dev/null
envs="A_CONFIG=$work/key150.cfg" run ESC4 F5
ok_if "the last exception key has four digits" is_row 13 "0150"
post=$esc_post head='        .compat 2' program ESC2 D-CRT 0 9 </dev/null
envs="A_CONFIG=$work/key150.cfg" run ESC2 F5
ok_if "with program option byte 2 it has two" is_row 13 "50"

# ---- The CRT STATUS item's forms ----
# Line 10 shows the three bytes at CRT ("..." before the ACCEPT).
shown=D-CRT program CRT2 D-CRT2 0 0 </dev/null
run CRT2 -labc Enter
ok_if "a two-byte CRT STATUS item takes 0, 0 and nothing behind it" is_row 10 "00."
shown=D-CRT program NOCRT 0 0 0 </dev/null
run NOCRT -labc Enter
ok_if "without a CRT STATUS item nothing is stored" is_row 10 "..."

e2e_finish
