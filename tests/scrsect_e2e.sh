#!/bin/sh
# End-to-end checks of DISPLAY of screen sections on a terminal: assembled
# programs with screen descriptions (objasm .sitem) are displayed inside
# tmux (80 x 24), the screen is captured while the program waits in an
# ACCEPT, then Enter lets it end.
# usage: scrsect_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"

. "$(dirname "$0")/tmux_lib.sh"

# program NAME: the screen's items are standard input up to a line "--",
# the code follows it. Data: AAA, BB, C, D, GGG (texts), NUM (PIC 9(5)
# holding 12345), BAR ("|"), HASH ("#####"); numbers D-1 ... for SetRow.
program() {
  name=$1
  all=$(cat)
  items=$(printf '%s\n' "$all" | sed '/^--$/,$d')
  code=$(printf '%s\n' "$all" | sed '1,/^--$/d')
  {
    echo "        .program $name"
    echo "        .accepts 4"
    echo "        .data"
    echo 'RC:     .value x"0000"'
    echo "SCR:"
    echo "$items"
    echo "SCREND:"
    for t in AAA BB C D GGG; do printf 'T%s:     .value "%s"\n' $t $t; done
    echo 'NUM:    .value "12345"'
    echo 'BAR:    .value "|"'
    echo 'HASH:   .value "#####"'
    echo 'SP:     .value "AB   "'
    echo 'X:      .value "x"'
    for n in 1 5 7 8 10 40; do printf 'V%s:     .value "%02d"\n' $n $n; done
    echo '        .desc'
    echo '        .word 0'
    echo 'DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR'
    for t in AAA BB C D GGG; do echo "D-$t:    .descriptor type=10, size=${#t}, at=T$t"; done
    echo 'D-NUM:  .descriptor type=16, size=5, at=NUM, digits=5'
    echo 'D-BAR:  .descriptor type=10, size=1, at=BAR'
    echo 'D-HASH: .descriptor type=10, size=5, at=HASH'
    echo 'D-SP:   .descriptor type=10, size=5, at=SP'
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    for n in 1 5 7 8 10 40; do echo "D-$n:    .descriptor type=16, size=2, at=V$n, digits=2"; done
    echo '        .code'
    echo "$code"
    echo '        Accept D-X, 0, 0'
    echo '        Stop 0'
  } | asm "$name.zak"
}


# DISPLAY SCREEN AT LINE 5 COLUMN 10: LINE 1 COL 1 is the base; BB follows
# AAA; C is COLUMN PLUS 2; GGG is for graphical hosts only; D follows C.
program POS <<'ASM'
        .sitem 0x15, D-AAA, 0, l2=100, l3=100
        .sitem 0x05, D-BB, 0, l2=100
        .sitem 0x25, D-C, 0, l2=100, w3=200
        .sitem 0x05, D-GGG, 0, l2=100, w31=0x8000
        .sitem 0x05, D-D, 0, l2=100
--
        SetRow D-5
        SetCol D-10
        Ext 57, DSCR, 0, 0, 0, 5
ASM
run_to_wait POS
ok_if "LINE 1 COL 1 of a screen AT 0510 is row 5 column 10; COLUMN PLUS 2 one blank further; a graphical item takes no room" \
  is_row 5 "         AAABB CD"
printf 'SCREEN_COL_PLUS_BASE 0\n' >"$work/plus0.cfg"
run_to_wait POS A_CONFIG="$work/plus0.cfg"
ok_if "SCREEN_COL_PLUS_BASE 0: COLUMN PLUS 2 leaves two blanks" is_row 5 "         AAABB  CD"
printf 'SCREEN_COL_PLUS_BASE 1\n' >"$work/plus1.cfg"
run_to_wait POS A_CONFIG="$work/plus1.cfg"
ok_if "SCREEN_COL_PLUS_BASE 1 sets the flag" is_row 5 "         AAABB CD"

# Skip and count: the first two items only give their places.
program SKIP <<'ASM'
        .sitem 0x15, D-AAA, 0, l2=100, l3=100
        .sitem 0x05, D-BB, 0, l2=100
        .sitem 0x25, D-C, 0, l2=100, w3=200
--
        SetRow D-5
        SetCol D-10
        Ext 57, DSCR, 0, 2, 0, 1
ASM
run_to_wait SKIP
ok_if "skipped items are placed but not shown" is_row 5 "               C"

# An item at column 81 goes to column 1 of the next line.
program WRAP <<'ASM'
        .sitem 0x15, D-AAA, 0, l2=200, w3=8100
--
        Ext 57, DSCR, 0, 0, 0, 1
ASM
run_to_wait WRAP
ok_if "column 81 wraps to column 1 of the next line" \
  sh -c "[ \"\$(sed -n 3p '$d/screen')\" = AAA ] && [ -z \"\$(sed -n 2p '$d/screen')\" ]"

# An input-only PIC 9(5) at line 7 over "#####", a bar behind it; the
# field's value is shown on line 8 afterwards.
program INPUT <<'ASM'
        .sitem 0x16, D-NUM, 0, l2=100, l3=100
        .sitem 0x05, D-BAR, 0, l2=100
--
        SetRow D-7
        Display D-HASH, 0
        SetRow D-7
        Ext 57, DSCR, 0, 0, 0, 2
        SetRow D-8
        Display D-NUM, 0
ASM
run_to_wait INPUT
ok_if "SCRN_INPUT_DISPLAY 2 shows blanks over the width" is_row 7 "     |"
ok_if "DISPLAY of an input-only PIC 9(5) sets it to 00000" is_row 8 "00000"
for how in NONE PROMPT VALUE; do
  printf 'SCRN_INPUT_DISPLAY %s\n' $how >"$work/input$how.cfg"
  run_to_wait INPUT A_CONFIG="$work/input$how.cfg"
  case $how in
    NONE) ok_if "SCRN_INPUT_DISPLAY 0 shows nothing there" is_row 7 "#####|" ;;
    PROMPT) ok_if "SCRN_INPUT_DISPLAY 3 shows 5 prompt characters" is_row 7 "_____|" ;;
    VALUE) ok_if "SCRN_INPUT_DISPLAY 1 shows the cleared value" is_row 7 "00000|" ;;
  esac
done

# After a screen DISPLAY the window scrolls as before: a field at line 40
# moves the screen up one line and is drawn on the last row.
program SCROLL <<'ASM'
        .sitem 0x15, D-GGG, 0, l2=200, l3=100
--
        SetRow D-1
        Display D-AAA, 0
        Ext 57, DSCR, 0, 0, 0, 1
        SetRow D-40
        Display D-BB, 0
ASM
run_to_wait SCROLL
ok_if "the scroll flag is back after the DISPLAY" \
  sh -c "[ \"\$(sed -n 24p '$d/screen')\" = BB ] && ! grep -q AAA '$d/screen'"

# ACCEPT of a screen with SCRN_INPUT_MODE PREDISPLAY shows its input
# fields before the first one is entered: the screen is captured while the
# ACCEPT waits in its first field, then the session ends.
program PRE <<'ASM'
        .sitem 0x17, D-BB, 0, w2=300, w3=1000
        .sitem 0x17, D-NUM, 0, w2=400, w3=1000
--
        Ext 58, DSCR, 0, 0, 0, 2
ASM
waiting() { # NAME [VARIABLE=VALUE...]: the screen while the program waits
  name=$1
  shift
  start_pane "$work/wait-$name" "$name" tmux "$A_TERMCAP" "$@"
  sleep 0.8
  tm capture-pane -p >"$d/screen"
  tm kill-server 2>/dev/null
}
printf 'SCRN_INPUT_MODE PREDISPLAY\n' >"$work/predisplay.cfg"
waiting PRE A_CONFIG="$work/predisplay.cfg"
ok_if "PREDISPLAY shows the input fields when the ACCEPT starts" \
  sh -c "[ \"\$(sed -n 4p '$d/screen')\" = '         12345' ]"
waiting PRE
ok_if "without it the second field is not shown yet" sh -c "[ ! -s '$d/err' ] && ! grep -q 12345 '$d/screen'"

# SCRN_PROMPT_ALL: while the ACCEPT waits in its first field every input
# field shows its blanks as the prompt; at its end the fields are shown
# again without it.
program PALL <<'ASM'
        .sitem 0x17, D-BB, 0, w2=300, w3=1000
        .sitem 0x17, D-SP, 0, w2=400, w3=1000
--
        Ext 58, DSCR, 0, 0, 0, 2
ASM
printf 'SCRN_PROMPT_ALL YES\n' >"$work/promptall.cfg"
waiting PALL A_CONFIG="$work/promptall.cfg"
ok_if "SCRN_PROMPT_ALL shows the second field's blanks as prompts while the first waits" \
  sh -c "[ \"\$(sed -n 4p '$d/screen')\" = '         AB___' ]"
start_pane "$work/wait-PALL2" PALL tmux "$A_TERMCAP" A_CONFIG="$work/promptall.cfg"
sleep 0.8
tm send-keys Enter
sleep 0.8
tm capture-pane -p >"$d/screen"
end_pane
ok_if "at the ACCEPT's end the prompts are gone" \
  sh -c "[ \"\$(sed -n 4p '$d/screen')\" = '         AB' ]"

# ACCEPT of a screen through the field ACCEPT: three fields at (3,10),
# (3,30) and (4,10); text is typed with Tab between the fields and Enter
# ends the statement. Afterwards the program shows the fields on rows 10
# to 12, the CRT STATUS on 13 (its first two bytes), the CURSOR item on 14,
# the screen-state item on 15 and EXC or NOX on 16, and waits.
# travel_program NAME [OPTIONS1 OPTIONS2 OPTIONS3 [CODE]]: the fields' extra
# options; CODE runs before the ACCEPT. The paragraphs P2015 and P3015 move
# "2015" and "3015" into the screen-state item.
travel_program() {
{
  cat <<ASM
        .program $1
        .stackwords 8
        .accepts 4
        .crtstatus DCRT
        .cursoritem DCUR
        .screenstate DSTATE
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x17, DF1, 0, w2=300, w3=1000${2:-}
        .sitem 0x17, DF2, 0, w2=300, w3=3000${3:-}
        .sitem 0x17, DF3, 0, w2=400, w3=1000${4:-}
SCREND:
F1:     .value "     "
F2:     .value "     "
F3:     .value "     "
CRT:    .value "..."
CUR:    .value "0000"
STATE:  .value "...."
EXC:    .value "EXC"
NOX:    .value "NOX"
X:      .value "x"
V2015:  .value "2015"
V3015:  .value "3015"
V0412:  .value "0412"
V1003:  .value "1003"
VABC:   .value "abcde"
ASM
  for n in 10 11 12 13 14 15 16 20; do printf 'V%s:    .value "%02d"\n' $n $n; done
  cat <<ASM
        .desc
        .word 0
DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR
DF1:    .descriptor type=10, size=5, at=F1
DF2:    .descriptor type=10, size=5, at=F2
DF3:    .descriptor type=10, size=5, at=F3
DCRT:   .descriptor type=10, size=3, at=CRT
DCRT2:  .descriptor type=10, size=2, at=CRT
DCUR:   .descriptor type=16, size=4, at=CUR, digits=4
DCURA:  .descriptor type=10, size=4, at=CUR
DSTATE: .descriptor type=10, size=4, at=STATE
D-EXC:  .descriptor type=10, size=3, at=EXC
D-NOX:  .descriptor type=10, size=3, at=NOX
D-X:    .descriptor type=10, size=1, at=X
P2015:  .para B2015, 1
P3015:  .para B3015, 2
ASM
  for n in 10 11 12 13 14 15 16 20; do echo "D-$n:   .descriptor type=16, size=2, at=V$n, digits=2"; done
  cat <<ASM
        .code
${5:-}
        Ext 59, DSCR, 0, 0, 0, 3
        Ext 25
        JmpC GOTEXC
        SetRow D-16
        Display D-NOX, 0
        Jmp SHOW
GOTEXC: SetRow D-16
        Display D-EXC, 0
SHOW:   SetRow D-10
        Display DF1, 0
        SetRow D-11
        Display DF2, 0
        SetRow D-12
        Display DF3, 0
        SetRow D-13
        Display DCRT2, 0
        SetRow D-14
        Display DCURA, 0
        SetRow D-15
        Display DSTATE, 0
        SetRow D-20
        Accept D-X, 0, 0
        Stop 0
B2015:  Mov V2015, STATE, 4
        ParaEndNR 1
B3015:  Mov V3015, STATE, 4
        ParaEndNR 2
        .end
ASM
} | asm "$1.zak"
}
travel_program TRAVEL

# typed NAME KEYS...: runs NAME, sends the keys ("-l text" types text),
# waits for row 16 and captures the screen, then lets the program end.
typed() {
  name=$1
  shift
  start_pane "$work/typed-$name" "$name" "${term:-tmux}" "$A_TERMCAP" ${envs:-}
  sleep 0.8
  for k in "$@"; do
    case $k in
      -l*) tm send-keys -l "${k#-l}" ;;
      -H*) tm send-keys -H ${k#-H} ;;
      # The cursor's row and column (1-based) while the field waits.
      screen) sleep 0.3; tm capture-pane -p >"$d/mid" ;;
      cursor) tm display-message -p '#{cursor_y} #{cursor_x}' | awk '{print $1 + 1, $2 + 1}' >"$d/cursor" ;;
      *) tm send-keys "$k" ;;
    esac
    sleep 0.2
  done
  i=0
  while :; do
    tm capture-pane -p >"$d/screen"
    sed -n 16p "$d/screen" | grep -q 'EXC\|NOX' && break
    [ $i -ge 50 ] && break
    sleep 0.1
    i=$((i + 1))
  done
  end_pane
}
typed TRAVEL -labc Tab -lde Tab -lxyz Enter
ok_if "typed text with Tab between the fields reaches each item" \
  sh -c "[ \"\$(sed -n 10,12p '$d/screen' | tr '\n' '|')\" = 'abc|de|xyz|' ]"
ok_if "Enter in the last field: CRT STATUS 0 and no exception" \
  sh -c "[ \"\$(sed -n 13p '$d/screen')\" = '00' ] && [ \"\$(sed -n 16p '$d/screen')\" = NOX ]"
ok_if "CURSOR holds the cursor's place in the last field, the screen-state item its sequence number" \
  sh -c "[ \"\$(sed -n 14p '$d/screen')\" = 0413 ] && [ \"\$(sed -n 15p '$d/screen')\" = 0003 ]"
typed TRAVEL -lab Tab -lcd Escape
ok_if "an exception key ends the ACCEPT in the second field with the exception" \
  sh -c "[ \"\$(sed -n 10,12p '$d/screen' | tr '\n' '|')\" = 'ab|cd||' ] && [ \"\$(sed -n 16p '$d/screen')\" = EXC ] &&
    sed -n 13p '$d/screen' | grep -q '^1' && [ \"\$(sed -n 15p '$d/screen')\" = 0002 ]"
# Procedures after the field has waited for input (run from its end): an
# after procedure of field 1 moving "2015" ends the ACCEPT with 15 and no
# exception, a before procedure of field 2 moving "3015" with it.
travel_program AFTER ", l10=P2015"
typed AFTER -lab Tab
ok_if "an after procedure moving 2015 ends with CRT STATUS 0 and no exception" \
  sh -c "[ \"\$(sed -n 10,11p '$d/screen' | tr '\n' '|')\" = 'ab||' ] && [ \"\$(sed -n 16p '$d/screen')\" = NOX ] &&
    [ \"\$(sed -n 15p '$d/screen')\" = 0001 ] && [ \"\$(sed -n 13p '$d/screen')\" = 00 ]"
travel_program BEFORE "" ", l9=P3015"
typed BEFORE -lab Tab
ok_if "a before procedure of the second field moving 3015 ends with the exception" \
  sh -c "[ \"\$(sed -n 16p '$d/screen')\" = EXC ] && [ \"\$(sed -n 13p '$d/screen')\" = 1 ] &&
    [ \"\$(sed -n 15p '$d/screen')\" = 0002 ]"

# The first field: CURSOR 0412 starts in the field covering (4,12) with the
# cursor on column 12 (the field holds text there: the cursor stays within
# it); "1003" in the screen-state item starts in field 3.
travel_program FIRSTC "" "" "" "        Mov V0412, CUR, 4
        Mov VABC, F3, 5"
typed FIRSTC cursor Enter
ok_if "CURSOR 0412 starts in the third field on column 12" sh -c "[ \"\$(cat '$d/cursor')\" = '4 12' ] &&
  [ \"\$(sed -n 15p '$d/screen')\" = 0003 ]"
travel_program STATE "" "" "" "        Mov V1003, STATE, 4"
typed STATE cursor -lq Enter
ok_if "screen-state 1003 starts in field 3" sh -c "[ \"\$(cat '$d/cursor')\" = '4 10' ] &&
  [ \"\$(sed -n 12p '$d/screen')\" = q ] && [ \"\$(sed -n 15p '$d/screen')\" = 0003 ]"

# Every field protected: the ACCEPT ends at once with 97 and the exception.
travel_program PROT ", w5=0x8000" ", w5=0x8000" ", w5=0x8000"
typed PROT
ok_if "all fields protected ends at once with 97" sh -c "[ \"\$(sed -n 16p '$d/screen')\" = EXC ] &&
  [ \"\$(sed -n 13p '$d/screen')\" = 9 ] && [ \"\$(sed -n 15p '$d/screen')\" = 0000 ]"

# A REQUIRED field left empty: the entry error, Return, and the field is
# entered again.
travel_program REQ ", w1=0x40"
typed REQ Enter screen Enter -lx Enter
ok_if "a REQUIRED empty field is entered again after the entry error" sh -c "grep -q 'Entry required' '$d/mid' &&
  [ \"\$(sed -n 10p '$d/screen')\" = x ] && [ \"\$(sed -n 15p '$d/screen')\" = 0001 ] &&
  [ \"\$(sed -n 16p '$d/screen')\" = NOX ]"

# A REQUIRED field that was never entered (the ACCEPT starts in field 3)
# is caught when the statement ends: the entry error shows, and the field
# is entered until it holds data.
travel_program REQSKIP ", w1=0x40" "" "" "        Mov V1003, STATE, 4"
typed REQSKIP -lq Enter screen Enter -lx Enter
ok_if "a REQUIRED field left empty gets the entry error when the ACCEPT ends" sh -c "grep -q 'Entry required' '$d/mid' &&
  [ \"\$(sed -n 10p '$d/screen')\" = x ] && [ \"\$(sed -n 12p '$d/screen')\" = q ] &&
  [ \"\$(sed -n 15p '$d/screen')\" = 0001 ] && [ \"\$(sed -n 16p '$d/screen')\" = NOX ]"

# Tab is a terminating key of the standard key map: in the last field it
# ends the statement instead of wrapping round.
typed TRAVEL -lab Tab Tab Tab
ok_if "Tab in the last field ends the ACCEPT without an exception" \
  sh -c "[ \"\$(sed -n 10,12p '$d/screen' | tr '\n' '|')\" = 'ab|||' ] && [ \"\$(sed -n 15p '$d/screen')\" = 0003 ] &&
    [ \"\$(sed -n 16p '$d/screen')\" = NOX ]"

# A click (an xterm press and release report) on the third field at (4,10)
# while the first one waits: the input goes on there.
term=zt-keys envs="MOUSE_FLAGS=1" typed TRAVEL -lab -H'1b 5b 4d 20 2a 24' -H'1b 5b 4d 23 2a 24' -lxy Enter
ok_if "a click moves the input to the field under the mouse" \
  sh -c "[ \"\$(sed -n 10,12p '$d/screen' | tr '\n' '|')\" = 'ab||xy|' ] && [ \"\$(sed -n 15p '$d/screen')\" = 0003 ]"

# Keys of the test terminal mapped by KEYSTROKE: F1 to EDIT=DOWN, F2 to
# EDIT=NEXT (not a terminating key: it wraps round), Page Up to ERASE_ALL.
printf 'KEYSTROKE EDIT=DOWN k1\nKEYSTROKE EDIT=NEXT k2\nKEYSTROKE EDIT=ERASE_ALL kP\n' >"$work/travel.cfg"
term=zt-keys envs="A_CONFIG=$work/travel.cfg" typed TRAVEL -lab F1 -lcd Enter
ok_if "EDIT=DOWN goes from (3,10) to (4,10)" \
  sh -c "[ \"\$(sed -n 10,12p '$d/screen' | tr '\n' '|')\" = 'ab||cd|' ] && [ \"\$(sed -n 15p '$d/screen')\" = 0003 ]"
term=zt-keys envs="A_CONFIG=$work/travel.cfg" typed TRAVEL -la Tab Tab F2 Enter
ok_if "EDIT=NEXT wraps from the last field to the first" \
  sh -c "[ \"\$(sed -n 10,12p '$d/screen' | tr '\n' '|')\" = 'a|||' ] && [ \"\$(sed -n 15p '$d/screen')\" = 0001 ] &&
    [ \"\$(sed -n 16p '$d/screen')\" = NOX ]"
term=zt-keys envs="A_CONFIG=$work/travel.cfg" typed TRAVEL -lab Tab -lcd PageUp Enter
ok_if "ERASE_ALL clears every field and goes to the first" \
  sh -c "[ \"\$(sed -n 10,12p '$d/screen' | tr '\n' '|')\" = '|||' ] && [ \"\$(sed -n 15p '$d/screen')\" = 0001 ] &&
    ! sed -n 3,4p '$d/screen' | grep -q '[a-z]'"

# ACCEPT_TIMEOUT belongs to the whole statement, not to each field: two
# input fields (the third is protected). A key cancels the time-out as in
# a field ACCEPT, so without RENEW_TIMEOUT the second field gets no fresh
# time-out of its own; with it every field does. "x" on row 20 shows just
# before the ACCEPT starts.
# timed NAME CONFIG KEYS...: as typed, from the start of the ACCEPT; "wait:N"
# sleeps N seconds, "mark" keeps the hundredths since the start in $d/mark,
# "still" captures the screen into $d/mid. $d/end: the hundredths until row
# 16 showed.
timed() {
  name=$1
  cfg=$2
  shift 2
  start_pane "$work/timed-$name" "$name" tmux "$A_TERMCAP" A_CONFIG="'$cfg'"
  i=0
  while ! tm capture-pane -p | sed -n 20p | grep -q '^x' && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  start=$(date +%s%N)
  for k in "$@"; do
    case $k in
      wait:*) sleep "${k#wait:}" ;;
      mark) echo $((($(date +%s%N) - start) / 10000000)) >"$d/mark" ;;
      still) tm capture-pane -p >"$d/mid" ;;
      -l*) tm send-keys -l "${k#-l}" ;;
      *) tm send-keys "$k" ;;
    esac
  done
  i=0
  while :; do
    tm capture-pane -p >"$d/screen"
    sed -n 16p "$d/screen" | grep -q 'EXC\|NOX' && break
    [ $i -ge 160 ] && break
    sleep 0.05
    i=$((i + 1))
  done
  echo $((($(date +%s%N) - start) / 10000000)) >"$d/end"
  end_pane
}
travel_program TIMED "" "" ", w5=0x8000" "        SetRow D-20
        Display D-X, 0"
printf 'ACCEPT_TIMEOUT 2\n' >"$work/timed.cfg"
timed TIMED "$work/timed.cfg"
t=$(cat "$d/end")
ok_if "ACCEPT_TIMEOUT 2 without a key ends the statement after about 2 s as a time-out ($t)" \
  sh -c "[ $t -ge 170 ] && [ $t -le 320 ] && [ \"\$(sed -n 16p '$d/screen')\" = EXC ] &&
    sed -n 13p '$d/screen' | grep -q '^3' && [ \"\$(sed -n 15p '$d/screen')\" = 0001 ]"
# 3.3 s after the Tab the second field still waits: a time-out counted per
# field would have ended it about 2 s after the Tab.
timed TIMED "$work/timed.cfg" wait:1.2 -lab Tab mark wait:3.3 still -lcd Enter
ok_if "without RENEW_TIMEOUT the second field gets no time-out of its own" \
  sh -c "! sed -n 16p '$d/mid' | grep -q 'EXC\|NOX' && [ \"\$(sed -n 10,11p '$d/screen' | tr '\n' '|')\" = 'ab|cd|' ] &&
    [ \"\$(sed -n 16p '$d/screen')\" = NOX ] && [ \"\$(sed -n 13p '$d/screen')\" = 00 ]"
printf 'ACCEPT_TIMEOUT 2\nRENEW_TIMEOUT 1\n' >"$work/renew.cfg"
timed TIMED "$work/renew.cfg" wait:1.2 -lab Tab mark
t=$(cat "$d/end")
tab=$(cat "$d/mark")
ok_if "with RENEW_TIMEOUT the second field gets a fresh 2 s from the Tab ($tab, $t)" \
  sh -c "[ $((t - tab)) -ge 170 ] && [ $((t - tab)) -le 320 ] && [ \"\$(sed -n 10p '$d/screen')\" = ab ] &&
    [ \"\$(sed -n 16p '$d/screen')\" = EXC ] && sed -n 13p '$d/screen' | grep -q '^3' &&
    [ \"\$(sed -n 15p '$d/screen')\" = 0002 ]"

# A defective description stops the run naming the program and the item.
program BAD <<'ASM'
        .sitem 0x15, D-AAA, 0, l2=100, l3=100
        .sitem 0x05, D-BB, 0, raw=x"82"
--
        Ext 57, DSCR, 0, 0, 0, 2
ASM
check_output "a defective description is refused" 255 "*" \
  "Screen description of BAD is defective at item offset 10: option past the item's end" -- \
  env TERM=dumb "$cobexec" BAD

e2e_finish
