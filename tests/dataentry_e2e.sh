#!/bin/sh
# The data-entry sample driven through tmux (80 x 24) as a user drives it:
# the menu, a record typed into the entry screen with Tab between the
# fields and written ("FILE STATUS 00"), found again by its number, a
# duplicate number ("22"), a number not on file ("23"), leaving by the
# menu, and the record still on file in a second run.
# usage: dataentry_e2e.sh COBEXEC SAMPLE_DIR
cobexec=$1
sample=$2
. "$(dirname "$0")/e2e_lib.sh"

. "$(dirname "$0")/tmux_lib.sh"

cp "$sample/DATAENTRY.zak" "$work/" || exit 1

# start: runs the sample in a new pane; its exit status goes to $work/rc.
start() {
  rm -f "$work/rc"
  {
    echo "cd '$work'"
    echo "env LC_ALL=C TERM=tmux A_TERMCAP='$A_TERMCAP' '$cobexec' DATAENTRY 2>'$work/err'"
    echo "echo \$? > '$work/rc'"
    echo "sleep 30"
  } >"$work/run.sh"
  tm kill-server 2>/dev/null
  # The old server's socket goes with it before the new one starts.
  i=0
  while [ -S "$sock" ] && [ $i -lt 20 ]; do sleep 0.1; i=$((i + 1)); done
  tm new-session -d -x 80 -y 24 "sh '$work/run.sh'"
}
# keys KEY...: "-l text" types text, other words are tmux key names.
keys() {
  for k in "$@"; do
    case $k in
      -l*) tm send-keys -l "${k#-l}" ;;
      *) tm send-keys "$k" ;;
    esac
    sleep 0.15
  done
}
# shows ROW TEXT: waits (at most 5 s) until the row reads TEXT; the screen
# is kept in $work/screen.
shows() {
  i=0
  while :; do
    tm capture-pane -p >"$work/screen"
    [ "$(sed -n "${1}p" "$work/screen")" = "$2" ] && return 0
    [ $i -ge 50 ] && return 1
    sleep 0.1
    i=$((i + 1))
  done
}
row() { sed -n "${1}p" "$work/screen"; }
ok_if() { # NAME CONDITION...
  n=$1
  shift
  if "$@"; then echo "ok   $n"; else
    echo "FAIL $n"
    sed 's/^/  | /' "$work/screen"
    sed 's/^/  err: /' "$work/err"
    [ -e "$work/rc" ] && echo "  exit status $(cat "$work/rc")"
    failures=$((failures + 1))
  fi
}
menu() {
  shows 8 "    Choice:" && [ "$(row 1)" = "DATA ENTRY" ] && [ "$(row 3)" = "    1  Enter a record" ] &&
    [ "$(row 4)" = "    2  Find a record" ] && [ "$(row 5)" = "    3  Leave" ]
}

start
ok_if "the menu shows" menu
keys 1 Enter
ok_if "choice 1 shows the entry screen" \
  shows 1 "DATA ENTRY - enter a record (Tab: next field, Enter: write)"
keys -l42 Tab "-lAda Lovelace" Tab -l12.50 Enter
ok_if "the typed record is written: FILE STATUS 00" shows 10 "    FILE STATUS 00"
ok_if "number, name and amount typed with Tab between come back" \
  sh -c "[ \"\$(sed -n 4,6p '$work/screen' | tr '\n' '|')\" = '    Number:     42|    Name:    Ada Lovelace|    Amount:    12.50|' ]"
keys Enter
ok_if "Enter goes back to the menu" menu
keys 2 Enter
ok_if "choice 2 asks for a number" shows 1 "DATA ENTRY - find a record (Enter: find)"
keys -l42 Enter
ok_if "the record is found by its number: FILE STATUS 00" shows 10 "    FILE STATUS 00"
ok_if "the record found shows its name and amount" \
  sh -c "[ \"\$(sed -n 5,6p '$work/screen' | tr '\n' '|')\" = '    Name:    Ada Lovelace|    Amount:      12.50|' ]"
keys Enter 1 Enter
shows 1 "DATA ENTRY - enter a record (Tab: next field, Enter: write)" >/dev/null
keys -l42 Tab -lBob Enter
ok_if "a duplicate number shows FILE STATUS 22" shows 10 "    FILE STATUS 22"
keys Enter 2 Enter
shows 1 "DATA ENTRY - find a record (Enter: find)" >/dev/null
keys -l7 Enter
ok_if "a number not on file shows FILE STATUS 23" shows 10 "    FILE STATUS 23"
keys Enter 3 Enter
wait_file "$work/rc"
ok_if "choice 3 leaves with exit status 0" sh -c "[ \"\$(cat '$work/rc' 2>/dev/null)\" = 0 ] && [ ! -s '$work/err' ]"
ok_if "the indexed file is left behind" sh -c "ls '$work' | grep -q '^dataentry\.dat'"

# A second run finds the record on file, unchanged by the duplicate.
start
ok_if "a second run shows the menu" menu
keys 2 Enter
shows 1 "DATA ENTRY - find a record (Enter: find)" >/dev/null
keys -l42 Enter
ok_if "a second run finds the record on file" shows 5 "    Name:    Ada Lovelace"
ok_if "and its status 00" shows 10 "    FILE STATUS 00"
keys Enter 3 Enter
wait_file "$work/rc"
tm kill-server 2>/dev/null

e2e_finish
