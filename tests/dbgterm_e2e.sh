#!/bin/sh
# End-to-end checks of the separate display terminal of background
# debugging. A display runtime ("cobexec --wait") in tmux window B takes the
# screen and the keys of a program in window A through two private named
# pipes; without a display runtime the program gives up; an emulator window
# is played by a script that answers on the pseudo-terminal master it gets.
# usage: dbgterm_e2e.sh COBEXEC DBGTERM_FIXTURE
cobexec=$1
fixture=$2
objasm=
. "$(dirname "$0")/e2e_lib.sh"
. "$(dirname "$0")/tmux_lib.sh"
trap 'tmux -S "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
# The pipes' temporary directory is the scratch directory's own.
tmp="$work/tmp"
mkdir -p "$tmp"
uid=$(id -u)
private="$tmp/zakdbg.$uid"
d="$work"

wait_text() { # WINDOW TEXT: at most 10 seconds
  i=0
  while ! tm capture-pane -p -t "$1" | grep -qF -- "$2" && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  tm capture-pane -p -t "$1" >"$d/screen"
  grep -qF -- "$2" "$d/screen"
}
wait_line() { # FILE LINE: at most 5 seconds
  i=0
  while ! grep -qxF -- "$2" "$1" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  grep -qxF -- "$2" "$1"
}
found() { sed -n "s/^env $1 //p" "$a/findings"; }
# The pipe names of a terminal device as the support library forms them.
part_name() { echo "zak$(echo "${1#/dev/}" | tr -d /)"; }

# start_display NAME: window B of a new tmux server is to run the display
# runtime in $b; its terminal device is in $tty; go starts it.
start_display() {
  b="$work/$1-b"
  mkdir -p "$b"
  fresh_server
  tm new-session -d -x 80 -y 24 -n B \
    "cd '$b'; while [ ! -e go ]; do sleep 0.1; done; env A_TMPDIR='$tmp' TERM=tmux A_TERMCAP='$A_TERMCAP' '$cobexec' --wait 2>'$b/err'; echo rc=\$? >'$b/rc'; sleep 30"
  tty=$(tm display -p -t B '#{pane_tty}')
}
go() { : >"$b/go"; }

# start_app NAME DEVICE: window A runs the fixture with background
# debugging 2 on DEVICE, with another terminal description than B's.
start_app() {
  a="$work/$1-a"
  mkdir -p "$a"
  cp "$A_TERMCAP" "$work/app_termcap"
  tm new-window -d -n A \
    "cd '$a'; env A_TMPDIR='$tmp' TERM=vt100 A_TERMCAP='$work/app_termcap' LINES=10 COLUMNS=40 '$fixture' 2 '$2' '$a' 2>'$a/err'; echo rc=\$? >'$a/rc'; sleep 30"
}

# ---- A display runtime in window B ----
start_display relay
go
d=$b
ok_if "B shows the pipes made" wait_text B "Named pipes created"
ok_if "B waits for the application" wait_text B "Waiting for application runtime to open pipe"
base="$private/$(part_name "$tty")"
ok_if "the private directory is 0700 and the user's" [ "$(stat -c '%a %u %F' "$private")" = "700 $uid directory" ]
ok_if "the pipes are 0600 named pipes of the user" \
  [ "$(stat -c '%a %u %F' "${base}DA" "${base}AD" | sort -u)" = "600 $uid fifo" ]
# Plain files planted where the shared directory would have had the pipes.
planted="$tmp/$(part_name "$tty")"
echo planted >"${planted}AD"
echo planted >"${planted}DA"

start_app relay "$tty"
d=$a
if ok_if "the program starts on B's terminal" wait_file "$a/ready"; then
  d=$b
  ok_if "B shows the progress" wait_text B "--> Got terminal settings from display runtime:"
  ok_if "HELLO FROM APP at row 3 column 6 of B" \
    [ "$(sed -n 3p "$b/screen" | cut -c6-19)" = "HELLO FROM APP" ]
  d=$a
  ok_if "A_TERM as window B has it" [ "$(found A_TERM)" = tmux ]
  ok_if "A_TERMCAP as window B has it" [ "$(found A_TERMCAP)" = "$A_TERMCAP" ]
  ok_if "LINES=24 COLUMNS=80" [ "$(found LINES) $(found COLUMNS)" = "24 80" ]
  ok_if "ZAKDEBUG_DIR is B's directory" [ "$(found ZAKDEBUG_DIR)" = "$b" ]
  ok_if "PID is the display runtime's" [ "$(found PID)" -gt 1 ]
  tm send-keys -t B x y
  ok_if "keys typed in B reach the program" wait_line "$a/findings" "key 121"
  tm send-keys -t B C-c
  ok_if "C-c in B interrupts the program" wait_line "$a/findings" sigint
  tm send-keys -t B z
  ok_if "the relay goes on after C-c" wait_line "$a/findings" "key 122"
  tm send-keys -t B q
  ok_if "the program ends" wait_file "$a/done"
  d=$b
  ok_if "B shows the application's end" wait_text B "Application runtime has stopped"
  ok_if "B shows All done" wait_text B "All done"
  ok_if "the display runtime ends with 0" wait_line "$b/rc" "rc=0"
  ok_if "the pipe names are gone" [ ! -e "${base}AD" ] && [ ! -e "${base}DA" ]
fi
ok_if "the planted files are untouched" \
  [ "$(cat "${planted}AD" "${planted}DA")" = "planted${nl}planted" ]

# ---- Something else where a pipe goes: the display runtime refuses ----
start_display planted
base="$private/$(part_name "$tty")"
echo planted >"${base}DA"
go
d=$b
ok_if "a plain file at a pipe's place ends the display runtime" wait_file "$b/rc"
ok_if "  with the start failure (255)" [ "$(cat "$b/rc")" = "rc=255" ]
ok_if "  saying why" grep -q "Unable to create a named pipe" "$b/err"
ok_if "  and the plain file is untouched" [ "$(cat "${base}DA")" = planted ]
rm -f "${base}DA"
fresh_server

# ---- No display runtime: 11 tries a second apart, then code 7 ----
tm new-session -d -x 80 -y 24 -n C "sleep 30"
tty=$(tm display -p -t C '#{pane_tty}')
a="$work/alone-a"
mkdir -p "$a"
started=$(date +%s)
env A_TMPDIR="$work/none" TERM=tmux "$fixture" 2 "$tty" "$a" </dev/null >/dev/null 2>"$a/err"
ended=$(date +%s)
d=$a
ok_if "without a display runtime w_init gives code 7" grep -qx "init 7" "$a/findings"
ok_if "  after about 10 seconds of tries ($((ended - started)) s)" \
  [ $((ended - started)) -ge 9 ] && [ $((ended - started)) -le 14 ]
tm kill-server 2>/dev/null

# ---- An emulator window played by a script ----
mkdir -p "$work/bin"
cat >"$work/bin/fake-emulator" <<'EOF'
#!/bin/sh
# Records its arguments and whether the descriptor of "-S" is a
# pseudo-terminal master, announces itself there, types q and waits.
echo $$ >"$EMU_DIR/pid"
printf '%s\n' "$@" >"$EMU_DIR/args"
for f in /proc/$$/fd/*; do
  case "$(readlink "$f")" in *ptmx) fd=${f##*/} ;; esac
done
echo "fd ${fd:-none}" >"$EMU_DIR/master"
[ -n "${fd:-}" ] || exit 1
eval "printf '4711\\n' >&$fd"
sleep 1
eval "printf q >&$fd"
exec sleep 30
EOF
chmod +x "$work/bin/fake-emulator"
emulator() { # NAME DEVICE [SETTING=VALUE...]
  e="$work/emu-$1"
  device=$2
  shift 2
  mkdir -p "$e"
  env PATH="$work/bin:$PATH" EMU_DIR="$e" TERM=dumb A_TERM= "$fixture" 1 "$device" "$e" \
    XTERM_PROGRAM=fake-emulator "$@" </dev/null >/dev/null 2>"$e/err"
  echo "rc=$?" >"$e/rc"
  d=$e
}
args() { tr '\n' ' ' <"$e/args"; }
emulator plain -
ok_if "the emulator starts and Aterminal_new answers 1" grep -qx "init 0" "$e/findings"
ok_if "A_TERM is xterm" [ "$(sed -n 's/^env A_TERM //p' "$e/findings")" = xterm ]
fd=$(sed -n 's/^fd //p' "$e/master")
ok_if "it gets a pseudo-terminal master" [ "${fd:-none}" != none ]
slave=$(sed -n 2p "$e/args")
ok_if "it gets -title, the title and -S with the master ($(args))" \
  sh -c "printf '%s\n' '$(args)' | grep -Eq '^-title ZAKCOBOL-NX Debugger -S..$fd \$'"
ok_if "the typed key reaches the program" grep -qx "key 113" "$e/findings"
ok_if "w_exit kills the emulator" sh -c "! kill -0 $(cat "$e/pid") 2>/dev/null"
emulator display - A_DISPLAY=:7
ok_if "A_DISPLAY gives -display ($(args))" sh -c "printf '%s\n' '$(args)' | grep -q -- ' -display :7 \$'"
emulator device host:3 A_DISPLAY=:7
ok_if "the device text comes before A_DISPLAY ($(args))" \
  sh -c "printf '%s\n' '$(args)' | grep -q -- ' -display host:3 \$'"
emulator missing - XTERM_PROGRAM=no-such-emulator
ok_if "an emulator that cannot start gives code 7" grep -qx "init 7" "$e/findings"

e2e_finish
