#!/bin/sh
# End-to-end check of a screen section with a control item (tmux, 80 x 24):
# an entry field between two plain fields takes its turn in the field
# travel, and the text typed into it reaches its value item.
# usage: scrctl_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

{
  cat <<'ASM'
        .program SCTL
        .stackwords 8
        .accepts 4
        .crtstatus DCRT
        .data
RC:     .value x"0000"
SCR:
        .sitem 0x17, DF1, 0, w2=300, w3=1000
        .sitem 0x83, DCV, 0, l14=2, w2=500, w3=1000, w4=1000
        .sitem 0x17, DF3, 0, w2=700, w3=1000
SCREND:
F1:     .value "     "
CV:     .value "     "
        .value x"000000"
SLOT:   .value x"0000000000000000"
F3:     .value "     "
CRT:    .value "..."
X:      .value "x"
ASM
  for n in 10 11 12 13 20; do printf 'V%s:    .value "%02d"\n' $n $n; done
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
ASM
  for n in 10 11 12 13 20; do echo "D-$n:   .descriptor type=16, size=2, at=V$n, digits=2"; done
  cat <<'ASM'
        .code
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
        SetRow D-20
        Accept D-X, 0, 0
        Stop 0
        .end
ASM
} | asm SCTL.zak

start_pane "$work/sctl" SCTL zt-keys "$A_TERMCAP"
sleep 0.8
tm capture-pane -p >"$d/start"
for k in -lab Tab -lcd Tab -lef Enter; do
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
row() { sed -n "${2}p" "$d/$1"; }
ok_if "the DISPLAY shows the entry field" grep -q '\[          \]' "$d/start"
ok_if "the first field takes ab" [ "$(row screen 10)" = "ab" ]
ok_if "Tab travels into the control; its text reaches the value item" [ "$(row screen 11)" = "cd" ]
ok_if "Tab travels on to the last field" [ "$(row screen 12)" = "ef" ]
ok_if "Enter ends the statement normally" [ "$(row screen 13)" = "00" ]

e2e_finish
