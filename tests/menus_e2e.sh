#!/bin/sh
# End-to-end checks of the character menus (tmux, 80 x 24) driven through
# "W$MENU": a File/Edit bar on the window's top line pushing the content
# down, the pull-downs below their bar items, Right moving to the next
# pull-down, nesting up to four levels, Escape closing one level, Enter
# choosing an item, the suspension counter and the delayed destruction;
# an interrupt in the menu loop (also after an ACCEPT), the menu keys "A1"
# to "A0" with the choice they give, KEYSTROKE and MENU_ITEM from the
# environment, and CHAIN_MENUS.
# usage: menus_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"

handles="BAR FILE EDIT M2 M3 M4 M5 OTHER"
# call CODE ARG...: CALL "W$MENU" USING the code and the arguments.
call() {
  code=$1
  shift
  echo "        Param D-C$code, 0"
  for a in "$@"; do echo "        Param $a, 0"; done
  echo "        Call D-NAME"
}
show_at() { # ROW COLUMN ITEM
  printf '        SetRow D-R%s\n        SetCol D-R%s\n        Display %s, 0\n' "$1" "$2" "$3"
}
{
  echo '        .program MENUS'
  echo '        .data'
  echo 'RC:     .value x"0000"'
  echo 'NAME:   .value "W$MENU"'
  for c in 01 02 03 10 12 15 16 21 22; do printf 'C%s:    .value "%s"\n' $c $c; done
  for r in 1 20 21 22 23 40; do printf 'R%s:     .value "%04d"\n' $r $r; done
  for h in $handles RES; do printf '%s:     .value "0000000000"\n' $h; done
  for n in 0 5 9 101 102 201 205; do printf 'N%s:     .value "%010d"\n' $n $n; done
  for t in File Edit Open Save Copy Deep Two Three Four Five Help; do printf 'T%s:     .value "&%-9s"\n' $t $t; done
  echo 'CONTENT: .value "CONTENT-LINE"'
  echo 'X:      .value " "'
  echo '        .desc'
  echo '        .word 0'
  echo 'D-NAME: .descriptor type=10, size=6, at=NAME'
  for c in 01 02 03 10 12 15 16 21 22; do echo "D-C$c:  .descriptor type=16, size=2, at=C$c, digits=2"; done
  for r in 1 20 21 22 23 40; do echo "D-R$r:  .descriptor type=16, size=4, at=R$r, digits=4"; done
  for h in $handles RES; do echo "D-$h:  .descriptor type=16, size=10, at=$h, digits=10"; done
  for n in 0 5 9 101 102 201 205; do echo "D-N$n:  .descriptor type=16, size=10, at=N$n, digits=10"; done
  for t in File Edit Open Save Copy Deep Two Three Four Five Help; do echo "D-T$t:  .descriptor type=10, size=10, at=T$t"; done
  echo 'D-CONTENT: .descriptor type=10, size=12, at=CONTENT'
  echo 'D-X:    .descriptor type=10, size=1, at=X'
  echo '        .code'
  show_at 1 1 D-CONTENT
  for h in $handles; do call 01; echo "        Ext2 2, D-$h"; done
  call 03 D-BAR D-N0 D-N0 D-TFile D-N0 D-FILE
  call 03 D-BAR D-N0 D-N0 D-TEdit D-N0 D-EDIT
  call 03 D-FILE D-N0 D-N0 D-TOpen D-N101
  call 03 D-FILE D-N0 D-N0 D-TSave D-N102
  call 03 D-EDIT D-N0 D-N0 D-TCopy D-N201
  call 03 D-EDIT D-N0 D-N0 D-TDeep D-N0 D-M2
  call 03 D-M2 D-N0 D-N0 D-TTwo D-N0 D-M3
  call 03 D-M3 D-N0 D-N0 D-TThree D-N0 D-M4
  call 03 D-M4 D-N0 D-N0 D-TFour D-N0 D-M5
  call 03 D-M5 D-N0 D-N0 D-TFive D-N205
  call 10 D-BAR
  # The suspension counter: set 5, read it back, set 0.
  call 16 D-N5
  call 15
  echo '        Ext2 2, D-RES'
  show_at 20 1 D-RES
  call 16 D-N0
  # The menu with the keyboard; the choice at line 21.
  call 12 D-N0 D-N0
  echo '        Ext2 2, D-RES'
  show_at 21 1 D-RES
  # A delayed destruction keeps the bar until the next show.
  call 21 D-BAR
  call 22
  echo '        Ext2 2, D-RES'
  show_at 22 1 D-RES
  show_at 22 20 D-BAR
  call 03 D-OTHER D-N0 D-N0 D-THelp D-N9
  call 10 D-OTHER
  call 03 D-BAR D-N0 D-N0 D-TSave D-N102
  echo '        Ext2 2, D-RES'
  show_at 23 1 D-RES
  cat <<'ASM'
        SetRow D-R23
        SetCol D-R40
        Accept D-X, 0, 0
        Stop 0
ASM
} >"$work/menus.in"
asm MENUS.zak <"$work/menus.in"

start_pane "$work/menus" MENUS zt-keys "$A_TERMCAP"
sleep 1
tm capture-pane -p >"$d/open"
tm send-keys Right
sleep 0.5
tm capture-pane -p >"$d/right"
tm send-keys Down
sleep 0.3
tm send-keys Enter
sleep 0.3
tm send-keys Enter
sleep 0.3
tm send-keys Enter
sleep 0.3
tm send-keys Enter
sleep 0.5
tm capture-pane -p >"$d/deep"
tm send-keys Escape
sleep 0.5
tm capture-pane -p >"$d/esc"
tm send-keys Escape
sleep 0.3
tm send-keys Escape
sleep 0.3
tm send-keys Escape
sleep 0.5
tm capture-pane -p >"$d/bar"
tm send-keys Enter
sleep 0.5
tm send-keys Enter
sleep 1
tm capture-pane -p >"$d/chosen"
# A left press (an xterm report) on Help, on the bar's line, while the
# ACCEPT waits: the bar runs and highlights it; Escape leaves it.
tm capture-pane -p -e >"$d/plain"
tm send-keys -H 1b 5b 4d 20 23 21
sleep 0.5
tm capture-pane -p -e >"$d/pressed"
tm send-keys Escape
sleep 0.5
tm capture-pane -p -e >"$d/left"
end_pane

row() { sed -n "$(($2 + 1))p" "$d/$1"; }
ok_if "the bar takes the top line" sh -c "[ \"\$(sed -n 1p '$d/open' | cut -c1-12)\" = '  File  Edit' ] || [ \"\$(sed -n 1p '$d/open' | cut -c3-6)\" = File ]"
ok_if "the content moves down one line" [ "$(row bar 1 | cut -c1-12)" = "CONTENT-LINE" ]
ok_if "the pull-down covers the content and its closing gives it back" [ "$(row open 1 | cut -c9-12)" = "LINE" ]
ok_if "File's pull-down opens one line below its bar item" sh -c "sed -n 3p '$d/open' | cut -c3-6 | grep -q Open && sed -n 4p '$d/open' | cut -c3-6 | grep -q Save"
ok_if "Right on an item without a sub-menu opens Edit's pull-down" sh -c "sed -n 3p '$d/right' | cut -c9-12 | grep -q Copy && ! grep -q Open '$d/right'"
ok_if "four levels open" sh -c "grep -q Four '$d/deep' && grep -q Three '$d/deep'"
ok_if "a fifth nested pull-down is not opened" sh -c "! grep -q Five '$d/deep'"
ok_if "Escape closes one level" sh -c "! grep -q Four '$d/esc' && grep -q Three '$d/esc'"
ok_if "three more close the pull-downs and keep the bar" sh -c "! grep -q Copy '$d/bar' && sed -n 1p '$d/bar' | grep -q Edit"
# Window line L shows on screen line L + 1 under the bar.
ok_if "WMENU_SET_BLOCK 5 then WMENU_GET_BLOCK gives 5" [ "$(row chosen 20 | cut -c1-10)" = "0000000005" ]
ok_if "Enter on an item returns its id" [ "$(row chosen 21 | cut -c1-10)" = "0000000201" ]
ok_if "the delayed menu is the shown bar" [ "$(row chosen 22 | cut -c1-10)" = "$(row chosen 22 | cut -c20-29)" ]
ok_if "the next show destroys the delayed menu" [ "$(row chosen 23 | cut -c1-10)" = "0000000000" ]
ok_if "the content stays under the new bar" [ "$(row chosen 1 | cut -c1-12)" = "CONTENT-LINE" ]
ok_if "the new bar is shown" sh -c "sed -n 1p '$d/chosen' | grep -q Help && ! sed -n 1p '$d/chosen' | grep -q File"

ok_if "a press on the bar line highlights its item" sh -c "[ \"\$(sed -n 1p '$d/plain')\" != \"\$(sed -n 1p '$d/pressed')\" ]"
ok_if "Escape leaves the bar as it was" sh -c "[ \"\$(sed -n 1p '$d/plain')\" = \"\$(sed -n 1p '$d/left')\" ]"
# Its RETURN-CODE is the last show's 1: CALL RETURNING puts back the code
# from before its CALL.
ok_if "the program ends at its STOP RUN" grep -q "rc=1" "$d/rc"

# An interrupt (SIGINT) while WMENU_INPUT waits for a key acts at once:
# the stop message comes with the menu still open, "AFTER" never shown.
{
  echo '        .program MINT'
  echo '        .data'
  echo 'RC:     .value x"0000"'
  echo 'NAME:   .value "W$MENU"'
  for c in 01 03 10 12; do printf 'C%s:    .value "%s"\n' $c $c; done
  for h in BAR FILE; do printf '%s:     .value "0000000000"\n' $h; done
  echo 'N0:     .value "0000000000"'
  echo 'N101:   .value "0000000101"'
  printf 'TFile:  .value "&%-9s"\n' File
  printf 'TOpen:  .value "&%-9s"\n' Open
  echo 'AFTER:  .value "AFTER"'
  echo 'X:      .value " "'
  echo '        .desc'
  echo '        .word 0'
  echo 'D-NAME: .descriptor type=10, size=6, at=NAME'
  for c in 01 03 10 12; do echo "D-C$c:  .descriptor type=16, size=2, at=C$c, digits=2"; done
  for h in BAR FILE; do echo "D-$h:  .descriptor type=16, size=10, at=$h, digits=10"; done
  echo 'D-N0:   .descriptor type=16, size=10, at=N0, digits=10'
  echo 'D-N101: .descriptor type=16, size=10, at=N101, digits=10'
  echo 'D-TFile: .descriptor type=10, size=10, at=TFile'
  echo 'D-TOpen: .descriptor type=10, size=10, at=TOpen'
  echo 'D-AFTER: .descriptor type=10, size=5, at=AFTER'
  echo 'D-X:    .descriptor type=10, size=1, at=X'
  echo '        .code'
  for h in BAR FILE; do call 01; echo "        Ext2 2, D-$h"; done
  call 03 D-BAR D-N0 D-N0 D-TFile D-N0 D-FILE
  call 03 D-FILE D-N0 D-N0 D-TOpen D-N101
  call 10 D-BAR
  call 12 D-N0 D-N0
  echo '        Display D-AFTER, 0'
  echo '        Accept D-X, 0, 0'
  echo '        Stop 0'
} >"$work/mint.in"
asm MINT.zak <"$work/mint.in"
start_pane "$work/mint" MINT zt-keys "$A_TERMCAP"
sleep 1
tm capture-pane -p >"$d/menu"
shell=$(tm list-panes -F '#{pane_pid}' | head -1)
runner=$(pgrep -P "$shell" | head -1)
[ -n "$runner" ] && kill -INT "$runner"
sleep 1
tm capture-pane -p >"$d/screen"
# The stop message's box takes Enter.
end_pane
ok_if "WMENU_INPUT had the pull-down open" grep -q Open "$d/menu"
ok_if "an interrupt during WMENU_INPUT stops the run at once" \
  sh -c "grep -q '<Ok>' '$d/screen' && ! grep -q AFTER '$d/screen' && grep -q rc=254 '$d/rc'"
# The same after an ACCEPT, whose end allows no interrupt while the
# program's code runs: only the menu call's own permission lets the
# interrupt act while the menu waits.
sed 's/^        \.code$/        .code\n        Accept D-X, 0, 0/; s/\.program MINT$/.program MINT2/' "$work/mint.in" >"$work/mint2.in"
asm MINT2.zak <"$work/mint2.in"
start_pane "$work/mint2" MINT2 zt-keys "$A_TERMCAP"
sleep 1
tm send-keys Enter
sleep 1
tm capture-pane -p >"$d/menu"
shell=$(tm list-panes -F '#{pane_pid}' | head -1)
runner=$(pgrep -P "$shell" | head -1)
[ -n "$runner" ] && kill -INT "$runner"
sleep 1
tm capture-pane -p >"$d/screen"
end_pane
ok_if "after an ACCEPT, WMENU_INPUT had the pull-down open" grep -q Open "$d/menu"
ok_if "after an ACCEPT, an interrupt during WMENU_INPUT still stops the run at once" \
  sh -c "grep -q '<Ok>' '$d/screen' && ! grep -q AFTER '$d/screen' && grep -q rc=254 '$d/rc'"

# The menu keys "A1" to "A0" (here A2, sent as escape, "X2") reach a shown
# bar while a field ACCEPT waits: the item with that hot key opens its
# pull-down; Escape twice leaves the menu and the ACCEPT goes on.
caps="$work/menucaps"
cat "$A_TERMCAP" >"$caps"
printf 'zt-menu|menu keys:A1=\\EX1:A2=\\EX2:tc=zt-keys\n' >>"$caps"
{
  echo '        .program MKEY'
  echo '        .crtstatus D-CRT'
  echo '        .data'
  echo 'RC:     .value x"0000"'
  echo 'NAME:   .value "W$MENU"'
  for c in 01 03 10; do printf 'C%s:    .value "%s"\n' $c $c; done
  for h in BAR FILE EDIT; do printf '%s:     .value "0000000000"\n' $h; done
  echo 'N0:     .value "0000000000"'
  echo 'N101:   .value "0000000101"'
  echo 'N201:   .value "0000000201"'
  printf 'TFile:  .value "&%-9s"\n' 1File
  printf 'TEdit:  .value "&%-9s"\n' 2Edit
  printf 'TOpen:  .value "&%-9s"\n' Open
  printf 'TCopy:  .value "&%-9s"\n' Copy
  echo 'DONE:   .value "DONE"'
  echo 'CRT:    .value "   "'
  echo 'X:      .value " "'
  echo 'R20:    .value "0020"'
  echo 'R1:     .value "0001"'
  echo '        .desc'
  echo '        .word 0'
  echo 'D-NAME: .descriptor type=10, size=6, at=NAME'
  for c in 01 03 10; do echo "D-C$c:  .descriptor type=16, size=2, at=C$c, digits=2"; done
  for h in BAR FILE EDIT; do echo "D-$h:  .descriptor type=16, size=10, at=$h, digits=10"; done
  echo 'D-N0:   .descriptor type=16, size=10, at=N0, digits=10'
  echo 'D-N101: .descriptor type=16, size=10, at=N101, digits=10'
  echo 'D-N201: .descriptor type=16, size=10, at=N201, digits=10'
  for t in File Edit Open Copy; do echo "D-T$t: .descriptor type=10, size=10, at=T$t"; done
  echo 'D-DONE: .descriptor type=10, size=4, at=DONE'
  echo 'D-CRT:  .descriptor type=10, size=3, at=CRT'
  echo 'D-X:    .descriptor type=10, size=1, at=X'
  echo 'D-R20:  .descriptor type=16, size=4, at=R20, digits=4'
  echo 'D-R1:   .descriptor type=16, size=4, at=R1, digits=4'
  echo '        .code'
  for h in BAR FILE EDIT; do call 01; echo "        Ext2 2, D-$h"; done
  call 03 D-BAR D-N0 D-N0 D-TFile D-N0 D-FILE
  call 03 D-BAR D-N0 D-N0 D-TEdit D-N0 D-EDIT
  call 03 D-FILE D-N0 D-N0 D-TOpen D-N101
  call 03 D-EDIT D-N0 D-N0 D-TCopy D-N201
  call 10 D-BAR
  echo '        SetRow D-R20'
  echo '        SetCol D-R1'
  echo '        Accept D-X, 0, 0'
  echo '        SetRow D-R20'
  echo '        SetCol D-R1'
  echo '        Display D-DONE, 0'
  echo '        SetCol D-R20'
  echo '        Display D-CRT, 0'
  echo '        Accept D-X, 0, 0'
  echo '        Stop 0'
} >"$work/mkey.in"
asm MKEY.zak <"$work/mkey.in"
start_pane "$work/mkey" MKEY zt-menu "$caps"
sleep 1
tm send-keys -H 1b 58 32
sleep 0.8
tm capture-pane -p >"$d/open"
tm send-keys Escape
sleep 0.5
tm send-keys Escape
sleep 0.5
tm capture-pane -p >"$d/closed"
tm send-keys Enter
sleep 0.8
tm capture-pane -p >"$d/screen"
end_pane
ok_if "A2 opens the pull-down of the bar item with hot key 2" sh -c "grep -q Copy '$d/open' && ! grep -q Open '$d/open'"
ok_if "Escape leaves the menu and the field ACCEPT takes Enter" \
  sh -c "! grep -q Copy '$d/closed' && grep -q DONE '$d/screen' && grep -q rc= '$d/rc'"

# A choice made in that pull-down is the key 4096 plus its id, an
# exception key: MENU_ITEM (here from the environment) maps it, and it
# ends a field ACCEPT that allows exceptions with that exception (CRT
# STATUS "1", 77, 77 for 'EXCEPTION=77 201'). An ACCEPT that allows none
# goes on and takes Enter. KEYSTROKE from the environment maps a key the
# same way.
sed 's/Accept D-X, 0, 0/Accept D-X, 0, 1/; s/\.program MKEY/.program MKEYX/' "$work/mkey.in" >"$work/mkeyx.in"
asm MKEYX.zak <"$work/mkeyx.in"
start_pane "$work/mkeyexc" MKEYX zt-menu "$caps" "MENU_ITEM='EXCEPTION=77 201'"
sleep 1
tm send-keys -H 1b 58 32
sleep 0.8
tm capture-pane -p >"$d/open"
tm send-keys Enter
sleep 0.8
tm capture-pane -p >"$d/screen"
end_pane
ok_if "the chosen item of a menu opened by A2 ends the ACCEPT with its mapped exception" \
  sh -c "grep -q Copy '$d/open' && sed -n 21p '$d/screen' | grep -q '^DONE *1MM'"
start_pane "$work/mkeynoexc" MKEY zt-menu "$caps" "MENU_ITEM='EXCEPTION=77 201'"
sleep 1
tm send-keys -H 1b 58 32
sleep 0.8
tm send-keys Enter
sleep 0.8
tm capture-pane -p >"$d/mid"
tm send-keys Enter
sleep 0.8
tm capture-pane -p >"$d/screen"
end_pane
ok_if "an ACCEPT without exceptions goes on after the menu choice and takes Enter" \
  sh -c "! grep -q DONE '$d/mid' && ! grep -q Copy '$d/mid' && sed -n 21p '$d/screen' | grep -q '^DONE *00'"
start_pane "$work/mkeystroke" MKEYX zt-menu "$caps" "KEYSTROKE='EXCEPTION=77 ^A'"
sleep 1
tm send-keys C-a
sleep 0.8
tm capture-pane -p >"$d/screen"
end_pane
ok_if "KEYSTROKE from the environment maps its key" sh -c "sed -n 21p '$d/screen' | grep -q '^DONE *1MM'"

# CHAIN_MENUS: the chaining program's bar stays shown in the chained one,
# marked for the delayed destruction (WMENU_GET_DELAYED_FLAG gives it);
# the chained program's own first bar replaces it. Without the setting
# nothing is marked.
chain_prog() { # NAME CODE
  {
    echo "        .program $1"
    echo '        .data'
    echo 'RC:     .value x"0000"'
    echo 'NAME:   .value "W$MENU"'
    echo 'NEXT:   .value "CHM2"'
    for c in 01 03 10 22; do printf 'C%s:    .value "%s"\n' $c $c; done
    for h in BAR RES; do printf '%s:     .value "0000000000"\n' $h; done
    echo 'N0:     .value "0000000000"'
    echo 'N5:     .value "0000000005"'
    printf 'TFile:  .value "&%-9s"\n' File
    printf 'THelp:  .value "&%-9s"\n' Help
    echo 'X:      .value " "'
    for r in 1 5 6; do printf 'R%s:     .value "%04d"\n' $r $r; done
    echo '        .desc'
    echo '        .word 0'
    echo 'D-NAME: .descriptor type=10, size=6, at=NAME'
    echo 'D-NEXT: .descriptor type=10, size=4, at=NEXT'
    for c in 01 03 10 22; do echo "D-C$c:  .descriptor type=16, size=2, at=C$c, digits=2"; done
    for h in BAR RES; do echo "D-$h:  .descriptor type=16, size=10, at=$h, digits=10"; done
    echo 'D-N0:   .descriptor type=16, size=10, at=N0, digits=10'
    echo 'D-N5:   .descriptor type=16, size=10, at=N5, digits=10'
    echo 'D-TFile: .descriptor type=10, size=10, at=TFile'
    echo 'D-THelp: .descriptor type=10, size=10, at=THelp'
    echo 'D-X:    .descriptor type=10, size=1, at=X'
    for r in 1 5 6; do echo "D-R$r:  .descriptor type=16, size=4, at=R$r, digits=4"; done
    echo '        .code'
    echo "$2"
  } >"$work/$1.in"
  asm "$1.zak" <"$work/$1.in"
}
chain_prog CHM1 "$(call 01; echo '        Ext2 2, D-BAR'
  call 03 D-BAR D-N0 D-N0 D-TFile D-N5
  call 10 D-BAR
  echo '        Ext 9, D-NEXT, 0')"
chain_prog CHM2 "$(call 22; echo '        Ext2 2, D-RES'
  show_at 5 1 D-RES
  echo '        Accept D-X, 0, 0'
  call 01; echo '        Ext2 2, D-BAR'
  call 03 D-BAR D-N0 D-N0 D-THelp D-N5
  call 10 D-BAR
  echo '        Accept D-X, 0, 0'
  echo '        Stop 0')"
for setting in 1 0; do
  start_pane "$work/chain$setting" CHM1 zt-keys "$A_TERMCAP" CHAIN_MENUS=$setting
  sleep 1
  tm capture-pane -p >"$d/chained"
  tm send-keys Enter
  sleep 0.8
  tm capture-pane -p >"$d/own"
  end_pane
  if [ $setting = 1 ]; then
    ok_if "CHAIN_MENUS: the chained program still shows the bar" sh -c "sed -n 1p '$d/chained' | grep -q File"
    ok_if "CHAIN_MENUS: the bar is marked for the delayed destruction" sh -c "grep '^[0-9]\\{10\\}' '$d/chained' | grep -vq '^0000000000'"
    ok_if "CHAIN_MENUS: the chained program's own bar replaces it" \
      sh -c "sed -n 1p '$d/own' | grep -q Help && ! sed -n 1p '$d/own' | grep -q File"
  else
    ok_if "without CHAIN_MENUS nothing is marked" sh -c "grep -q '^0000000000' '$d/chained'"
  fi
done

e2e_finish
