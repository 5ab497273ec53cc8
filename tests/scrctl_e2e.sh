#!/bin/sh
# End-to-end check of a screen section with a control item (tmux, 80 x 24):
# an entry field between two plain fields takes its turn in the field
# travel, and the text typed into it reaches its value item; a long
# screen-state item carries the handle and ID of the control the ACCEPT
# ended in, and action "4" with that ID starts the next ACCEPT there.
# usage: scrctl_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

# The program: $1 code run before the ACCEPT.
make() {
{
  cat <<'ASM'
        .program SCTL
        .stackwords 8
        .accepts 4
        .crtstatus DCRT
        .screenstate DSTATE
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x17, DF1, 0, w2=300, w3=1000
        .sitem 0x97, DCV, 0, l14=2, w2=500, w3=1000, w4=1000, l18=7
        .sitem 0x17, DF3, 0, w2=700, w3=1000
SCREND:
F1:     .value "     "
CV:     .value "     "
        .value x"000000"
SLOT:   .value x"0000000000000000"
F3:     .value "     "
CRT:    .value "..."
X:      .value "x"
STATE:  .value "0000"
        .value x"000000000000"
HEX:    .space 20
V4007:  .value "4000"
        .value x"000000000007"
ASM
  for n in 10 11 12 13 14 15 20; do printf 'V%s:    .value "%02d"\n' $n $n; done
  cat <<'ASM'
        .desc
        .word 0
DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR
DF1:    .descriptor type=10, size=5, at=F1
DCV:    .descriptor type=10, size=5, at=CV
DF3:    .descriptor type=10, size=5, at=F3
DCRT:   .descriptor type=10, size=3, at=CRT
DCRT2:  .descriptor type=10, size=2, at=CRT
D-X:    .descriptor type=10, size=1, at=X
DSTATE: .descriptor type=10, size=10, at=STATE
DSTATE4: .descriptor type=10, size=4, at=STATE
DIDN:   .descriptor type=21, size=2, at=STATE + 8, digits=4
DID:    .descriptor type=16, size=4, at=HEX, digits=4
ASM
  for n in 10 11 12 13 14 15 20; do echo "D-$n:   .descriptor type=16, size=2, at=V$n, digits=2"; done
  echo '        .code'
  echo "$1"
  cat <<'ASM'
        Ext 57, DSCR, 0, 0, 0, 3
        Ext 58, DSCR, 0, 0, 0, 3
        SetRow D-10
        Display DF1, 0
        SetRow D-11
        Display DCV, 0
        SetRow D-12
        Display DF3, 0
        SetRow D-13
        Display DCRT2, 0
        SetRow D-14
        Display DSTATE4, 0
        MovNum DIDN, DID
        SetRow D-15
        Display DID, 0
        SetRow D-20
        Accept D-X, 0, 0
        Stop 0
        .end
ASM
} | asm SCTL.zak
}

# run KEYS...: the screen once row 13 shows the CRT STATUS (envs: more
# settings for the program).
run() {
start_pane "$work/sctl" SCTL zt-keys "$A_TERMCAP" ${envs:-}
sleep 0.8
tm capture-pane -p >"$d/start"
for k in "$@"; do
  case $k in
    -l*) tm send-keys -l "${k#-l}" ;;
    *) tm send-keys "$k" ;;
  esac
  sleep 0.3
done
i=0
while ! sed -n 13p "$d/screen" 2>/dev/null | grep -q '[0-9]' && [ $i -lt 50 ]; do
  sleep 0.1
  tm capture-pane -p >"$d/screen"
  i=$((i + 1))
done
end_pane
}
row() { sed -n "${2}p" "$d/$1"; }

make ''
run -lab Tab -lcd Tab -lef Enter
ok_if "the DISPLAY shows the entry field" grep -q '\[          \]' "$d/start"
ok_if "the first field takes ab" [ "$(row screen 10)" = "ab" ]
ok_if "Tab travels into the control; its text reaches the value item" [ "$(row screen 11)" = "cd" ]
ok_if "Tab travels on to the last field" [ "$(row screen 12)" = "ef" ]
ok_if "Enter ends the statement normally" [ "$(row screen 13)" = "00" ]
ok_if "the screen-state item names the last field entered, the third" [ "$(row screen 14)" = "0003" ]

# Ending in the control: the state item has its sequence number and its
# ID (7, high byte first; row 15 shows it as a number).
run -lab Tab -lcd Enter
ok_if "the state item names the control, the second field" [ "$(row screen 14)" = "0002" ]
ok_if "its bytes 8 and 9 hold the ID 7" [ "$(row screen 15)" = "0007" ]

# Action "4" with ID 7 starts the ACCEPT in the control: what is typed
# first lands there.
make '        Mov V4007, STATE, 10'
run -lxy Enter
ok_if "action 4 with the control's ID starts in the control" [ "$(row screen 11)" = "xy" ]
ok_if "the first field kept its text" [ "$(row screen 10)" = "" ]

# A hot-key program that returns -1 ends the control's entry without an
# exception and with the travel key NEXT (17): F2 in the control goes on
# to the last field.
asm HOTM1.zak <<ASM
        .program HOTM1
        .using 0
        .data
RC:     .value x"0000"
M1:     .value x"FFFF"
        .code
        Mov2NX M1, RC
        Ext 4
ASM
printf 'HOT_KEY HOTM1=2\n' >"$work/hot.cfg"
make ''
envs="A_CONFIG=$work/hot.cfg" run -lab Tab -lcd F2 -lef Enter
ok_if "the text typed before the hot key reached the control's item" [ "$(row screen 11)" = "cd" ]
ok_if "the hot key's -1 travelled on to the last field" [ "$(row screen 12)" = "ef" ]
ok_if "and the statement ended normally" [ "$(row screen 13)" = "00" ]

# Controls at their LINE and COLUMN, a push button's value as its title, and
# a receiving item: an entry field at line 5, column 10 whose text goes to
# REC, and a push button at line 3, column 5 with the value "GO" and no
# title.
asm SPB.zak <<'ASM'
        .program SPB
        .stackwords 8
        .accepts 4
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x97, DEF, 0, l14=2, w2=500, w3=1000, w4=1000, D20=DREC
        .sitem 0x95, DPB, 0, l14=3, w2=300, w3=500, D19=DGO
SCREND:
EF:     .value "     "
        .value x"000000"
SLOT1:  .value x"0000000000000000"
PB:     .value "  "
        .value x"0000"
SLOT2:  .value x"0000000000000000"
GO:     .value "GO"
REC:    .value "....."
X:      .value "x"
V12:    .value "12"
V20:    .value "20"
        .desc
        .word 0
DSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR
DEF:    .descriptor type=10, size=5, at=EF
DPB:    .descriptor type=10, size=2, at=PB
DGO:    .descriptor type=10, size=2, at=GO
DREC:   .descriptor type=10, size=5, at=REC
D-X:    .descriptor type=10, size=1, at=X
D-12:   .descriptor type=16, size=2, at=V12, digits=2
D-20:   .descriptor type=16, size=2, at=V20, digits=2
        .code
        Ext 57, DSCR, 0, 0, 0, 2
        Ext 58, DSCR, 0, 0, 0, 2
        SetRow D-12
        Display DREC, 0
        SetRow D-20
        Accept D-X, 0, 0
        Stop 0
        .end
ASM
start_pane "$work/spb" SPB zt-keys "$A_TERMCAP"
sleep 0.8
tm capture-pane -p >"$d/start"
tm send-keys -l hi
tm send-keys Enter
i=0
while ! sed -n 12p "$d/screen" 2>/dev/null | grep -q '[a-z.]' && [ $i -lt 50 ]; do
  sleep 0.1
  tm capture-pane -p >"$d/screen"
  i=$((i + 1))
done
end_pane
ok_if "a push button at LINE 3 COLUMN 5 is drawn at row 3, column 5" [ "$(row start 3 | cut -c5)" = "<" ]
ok_if "its value item without a title becomes its title" sh -c "sed -n 3p '$d/start' | grep -q '<  *GO  *>'"
ok_if "an entry field at LINE 5 COLUMN 10 stands there" [ "$(row start 5 | cut -c10)" = "[" ]
ok_if "the text typed into the entry field reaches its receiving item" [ "$(row screen 12)" = "hi" ]

e2e_finish
