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

wait_file() { # FILE: at most 10 seconds
  i=0
  while [ ! -e "$1" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  [ -e "$1" ]
}
