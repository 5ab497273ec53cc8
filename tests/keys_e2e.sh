#!/bin/sh
# End-to-end checks of the key input on a terminal: keys typed into a tmux
# pane (its own terminal, so no terminal of the machine is needed) come out
# of w_getc as key codes, with the escape wait, the time-out and the end of
# input.
# usage: keys_e2e.sh KEYS_FIXTURE
fixture=$1
set -u
work=$(mktemp -d)
sock="$work/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
export LC_ALL=C
A_TERMCAP=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap
export A_TERMCAP
failures=0
. "$(dirname "$0")/tmux_lib.sh"
now_ms() { date +%s%3N; }

# scene NAME SCENE [INPUT] [SETTING=VALUE...]: starts the fixture in a new
# tmux pane; INPUT "-" reads the terminal, else a file. $d is its directory.
scene() {
  name=$1 what=$2 input=$3
  shift 3
  d="$work/$name"
  mkdir -p "$d"
  redirect=""
  [ "$input" != "-" ] && redirect="< '$input'"
  {
    echo "cd '$d'"
    echo "env LC_ALL=C TERM=zt-keys A_TERMCAP='$A_TERMCAP' '$fixture' $what '$d' $* $redirect 2>err"
    echo "echo \$? > rc"
    echo "sleep 30"
  } >"$d/run.sh"
  fresh_server
  tm new-session -d -x 80 -y 24 "sh '$d/run.sh'"
  if ! wait_file "$d/ready"; then
    echo "FAIL $name: the fixture did not start: $(cat "$d/findings" "$d/err" 2>/dev/null)"
    failures=$((failures + 1))
    return 1
  fi
  return 0
}
stop() {
  wait_file "$d/rc" || echo "FAIL $name: the fixture did not stop"
  tm kill-server 2>/dev/null
}
# key_count: the keys reported so far.
key_count() { grep -c '^key ' "$d/findings"; }
# wait_keys N: until N keys are reported, at most 5 seconds.
wait_keys() {
  i=0
  while [ "$(key_count)" -lt "$1" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
}
keys() { grep '^key ' "$d/findings" | cut -d' ' -f2 | tr '\n' ' '; }
nth_time() { grep '^key ' "$d/findings" | sed -n "$1p" | cut -d' ' -f3; }
between() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }

# Function keys, erase and kill, one at a time so that each is a read of
# its own.
if scene keys keys - MOUSE_FLAGS=16390; then
  n=0
  for k in Up F1 F11 PgUp DC BSpace C-u; do
    tm send-keys "$k"
    n=$((n + 1))
    wait_keys $n
  done
  tm send-keys -H 00
  wait_keys 8
  tm send-keys -l "$(printf '\033[M !!')"
  wait_keys 9
  tm send-keys -l "$(printf '\033[M#!!')"
  wait_keys 10
  tm send-keys q
  stop
  ok_if "Up F1 F11 PgUp Delete BSpace C-u NUL and two mouse reports" \
    [ "$(keys)" = "27509 27441 19249 27472 19288 23106 23115 128 19820 19788 113 " ]
fi

# A lone Escape is a key after the escape wait; Escape and "x" half a second
# later are two keys.
if scene escape keys -; then
  sent=$(now_ms)
  tm send-keys Escape
  wait_keys 1
  sleep 0.5
  tm send-keys x
  wait_keys 2
  tm send-keys q
  stop
  ok_if "Escape then x: 27 and 120" [ "$(keys)" = "27 120 113 " ]
  t=$(nth_time 1)
  ok_if "the lone Escape waits about a quarter of a second ($((t - sent)) ms)" \
    between $((t - sent)) 200 700
fi

# Bit 7 cleared.
if scene seven keys - 7_BIT=1; then
  tm send-keys -H c1
  wait_keys 1
  tm send-keys q
  stop
  ok_if "7_BIT: 0xC1 gives 65" [ "$(keys)" = "65 113 " ]
fi

# The time-out gives -100 after 1.5 seconds, and the program's alarm and
# handler are back.
if scene timeout timeout -; then
  stop
  w=$(sed -n 's/^waited //p' "$d/findings")
  ok_if "w_timeout 150: -100" grep -qx "key -100" "$d/findings"
  ok_if "w_timeout 150: waited ${w} ms" between "${w:-0}" 1200 1800
  ok_if "the program's handler is back" grep -qx "handler program" "$d/findings"
  ok_if "the program's alarm is back" grep -qx "alarm kept" "$d/findings"
  ok_if "no alarm of the program was lost to the read" grep -qx "alarms 0" "$d/findings"
  ok_if "w_timeout is -1 after the read" grep -qx "timeout -1" "$d/findings"
fi

# The end of input.
: >"$work/empty"
if scene eof keys "$work/empty"; then
  stop
  ok_if "end of input: -1" [ "$(keys)" = "-1 " ]
  ok_if "end of input: no hangup" [ ! -e "$d/hangup" ]
fi
if scene eof-aborts keys "$work/empty" EOF_ABORTS=2; then
  stop
  ok_if "EOF_ABORTS 2: the process gets SIGHUP" [ -e "$d/hangup" ]
fi

# ---- The field ACCEPT ----
# The field is at line 2, column 10 of the window (line 3, column 11 of the
# pane) unless the scene says otherwise.
found() { sed -n "s/^$1 //p" "$d/findings"; }
text() { found text | sed 's/^\[//; s/\]$//'; }
field_line() { tm capture-pane -p | sed -n 3p | cut -c11-"$((10 + $1))"; }
wait_accepted() { wait_file "$d/accepted" || echo "FAIL $name: the ACCEPT did not end"; }
# type_keys KEY...: each key on its own, so that each is one read.
type_keys() {
  for k in "$@"; do
    tm send-keys "$k"
    sleep 0.05
  done
}
finish() {
  tm send-keys q
  stop
}

accept_case() { # NAME EXPECTED-CODE EXPECTED-TEXT SETTINGS -- KEYS
  name=$1 want_code=$2 want_text=$3
  shift 3
  settings=""
  while [ "$1" != "--" ]; do settings="$settings $1"; shift; done
  shift
  # shellcheck disable=SC2086
  scene "$name" accept - $settings || return
  type_keys "$@"
  wait_accepted
  finish
  ok_if "$name: code $want_code, text [$want_text]" \
    [ "$(found code)/$(text)" = "$want_code/$want_text" ]
}

accept_case overwrite 13 "AxC" -- A B C Left Left x Enter
accept_case insert 13 "AxBC" INSERT_MODE=1 -- A B C Left Left x Enter
accept_case editing 13 "BD" -- A B C D Home DC Right Right BSpace Enter
accept_case kill 13 "X" -- A B C-u X Enter
accept_case keep-blanks 13 "AB   " size=5 flags=1024 -- A B Enter
accept_case trailing-blanks 13 "AB" size=5 -- A B Enter
accept_case erase-all -21 "" map21=5 -- A B C-e
accept_case erase-eos -26 "AB" map26=5 -- A B C D Left Left C-e
accept_case f1-refused 13 "A" -- A F1 Enter
accept_case f1-exc-okay 1 "A" excokay=1 -- A F1
accept_case f1-term-key 1 "A" termkey=1 -- A F1
accept_case tab-no-travel 9 "AB" -- A B Tab
accept_case widest 13 "ABCDEFGHIJ" column=70 size=-1 -- A B C D E F G H I J K L Enter
if [ -e "$work/widest/findings" ]; then
  d="$work/widest" name=widest
  ok_if "widest: at column 70 of 80 at most 10 characters" [ "$(found max)" = "10" ]
fi

# Tab with travel allowed ends the field with the travel key NEXT.
if scene travel accept - travel=1; then
  type_keys A Tab
  wait_accepted
  finish
  ok_if "travel: Tab ends with 9 and w_travel_key 17" \
    [ "$(found code)/$(found travel)/$(text)" = "9/17/A" ]
fi

# Auto-terminate: the field ends when full, the next key stays for w_getc.
if scene auto accept - size=3 flags=256; then
  type_keys A B C D
  wait_accepted
  wait_keys 1
  finish
  ok_if "auto-terminate: code 0, text ABC, WautoTerminated 1" \
    [ "$(found code)/$(text)/$(found auto)" = "0/ABC/1" ]
  ok_if "auto-terminate: the next w_getc gives D" [ "$(keys)" = "68 113 " ]
fi

# Secure: blanks on the screen, the text in the data area.
if scene secure accept - size=5 flags=512; then
  type_keys A B
  sleep 0.3
  shown=$(tm capture-pane -p | sed -n 3p)
  cursor=$(tm display -p '#{cursor_x},#{cursor_y}')
  type_keys Enter
  wait_accepted
  finish
  ok_if "secure: the screen shows blanks ([$shown])" [ -z "$(printf %s "$shown" | tr -d ' ')" ]
  ok_if "secure: the cursor moved over two cells ($cursor)" [ "$cursor" = "12,2" ]
  ok_if "secure: the data area gets AB" [ "$(text)" = "AB" ]
fi

# Prompt: the field shows the prompt before typing and the typed text over it.
if scene prompt accept - size=5 flags=2048; then
  sleep 0.3
  before=$(field_line 5)
  type_keys A B
  sleep 0.3
  typed=$(field_line 5)
  type_keys Left x Enter
  wait_accepted
  sleep 0.2
  after=$(field_line 5)
  finish
  ok_if "prompt: _____ before typing ([$before])" [ "$before" = "_____" ]
  ok_if "prompt: AB___ after A B ([$typed])" [ "$typed" = "AB___" ]
  ok_if "prompt: the field shows the text at the end ([$after])" [ "$(printf %.2s "$after")" = "Ax" ]
  ok_if "prompt: text Ax" [ "$(text)" = "Ax" ]
fi

# What the screen shows after editing.
if scene screen accept -; then
  type_keys A B C Left Left x
  sleep 0.3
  shown=$(field_line 10)
  type_keys Enter
  wait_accepted
  finish
  ok_if "screen: the field shows AxC ([$shown])" [ "$shown" = "AxC" ]
fi

# ERASE_ALL blanks the field on the screen too.
if scene erase-screen accept - map21=5 flags=2048 size=5; then
  type_keys A B
  sleep 0.3
  typed=$(field_line 5)
  type_keys C-e
  wait_accepted
  sleep 0.2
  shown=$(field_line 5)
  finish
  ok_if "erase-all: AB___ before ([$typed]), _____ after ([$shown])" \
    [ "$typed/$shown/$(found code)" = "AB___/_____/-21" ]
fi

# The time-out of the ACCEPT: the first key cancels it, unless every key
# renews it.
if scene accept-timeout accept - timeout=100; then
  wait_accepted
  finish
  w=$(found waited)
  ok_if "w_timeout 100: code -100, empty text" [ "$(found code)/$(text)" = "-100/" ]
  ok_if "w_timeout 100: ended after ${w} ms" between "${w:-0}" 800 1400
  ok_if "the ACCEPT is closed: WacceptCount 0, WacceptRow -1" \
    [ "$(found count)/$(found row)" = "0/-1" ]
fi
if scene accept-renew accept - timeout=100 RENEW_TIMEOUT=1; then
  sleep 0.5
  type_keys A
  wait_accepted
  finish
  w=$(found waited)
  ok_if "RENEW_TIMEOUT: code -100, text A" [ "$(found code)/$(text)" = "-100/A" ]
  ok_if "RENEW_TIMEOUT: the key renewed the time-out (${w} ms)" between "${w:-0}" 1300 2100
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
