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
  tm kill-server 2>/dev/null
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
ok_if() { # NAME CONDITION...
  n=$1
  shift
  if "$@"; then echo "ok   $n"; else
    echo "FAIL $n"
    sed 's/^/  | /' "$d/findings" 2>/dev/null
    failures=$((failures + 1))
  fi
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

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
