# Shared by the end-to-end scripts that drive the screen through tmux:
# sourced after e2e_lib.sh. tm runs tmux on a server of the script's own
# (its socket in the scratch directory, no user configuration); wait_file
# waits for a fixture's sign.
if ! command -v tmux >/dev/null 2>&1; then
  echo "FAIL tmux is not installed (scripts/install-deps installs it)"
  exit 1
fi
sock="$work/tmux.sock"
tm() { tmux -S "$sock" -f /dev/null "$@"; }

# fresh_server: ends the script's tmux server and takes a socket of its own
# for the next one, so that a new session never meets a server that is still
# going away on the old socket (under load that loses the new session).
servers=0
fresh_server() {
  tm kill-server 2>/dev/null
  servers=$((servers + 1))
  sock="$work/tmux.$servers.sock"
}

wait_file() { # FILE: at most 10 seconds
  i=0
  while [ ! -e "$1" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  [ -e "$1" ]
}

# ok_if NAME CONDITION...: one check. On failure the run's files that exist
# ($d/screen, the mid-run screen $d/mid, the fixture's $d/findings, the
# error output $d/err and the exit status $d/rc) are shown.
ok_if() {
  n=$1
  shift
  if "$@"; then echo "ok   $n"; else
    echo "FAIL $n"
    for f in screen mid findings err; do
      [ -s "$d/$f" ] && sed "s/^/  $f | /" "$d/$f"
    done
    [ -e "$d/rc" ] && echo "  $(cat "$d/rc")"
    failures=$((failures + 1))
  fi
}

# start_pane DIR NAME TERM TERMCAP [VARIABLE=VALUE...]: runs "$cobexec
# ${opts} NAME" in the scratch directory in a new 80 x 24 pane; d=DIR, made
# afresh, holds the run's files ($d/err its error output, $d/rc its exit
# status once it ended).
start_pane() {
  d=$1 name=$2 pane_term=$3 pane_caps=$4
  shift 4
  rm -rf "$d"
  mkdir -p "$d"
  {
    echo "cd '$work'"
    echo "env LC_ALL=C TERM=$pane_term A_TERMCAP='$pane_caps' $* '$cobexec' ${opts:-} $name 2>'$d/err'"
    echo "echo rc=\$? > '$d/rc'"
    echo "sleep 30"
  } >"$d/run.sh"
  fresh_server
  tm new-session -d -x 80 -y 24 "sh '$d/run.sh'"
}

# end_pane: Enter lets the program's last ACCEPT go; waits for its end.
end_pane() {
  tm send-keys Enter
  wait_file "$d/rc" || echo "FAIL $name did not end: $(cat "$d/err")"
  tm kill-server 2>/dev/null
}

# run_to_wait NAME [VARIABLE=VALUE...]: runs the program; once it waits its
# screen is in $d/screen (with attributes in $d/escreen), then it is let go.
run_to_wait() {
  name=$1
  shift
  start_pane "$work/run-$name" "$name" tmux "$A_TERMCAP" "$@"
  sleep 0.8
  tm capture-pane -p >"$d/screen"
  tm capture-pane -p -e >"$d/escreen"
  end_pane
}
row() { sed -n "${1}p" "$d/screen"; }
is_row() { [ "$(row "$1")" = "$2" ]; }
