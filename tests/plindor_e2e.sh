#!/bin/sh
# plindor on loopback: a precompile server started with -start as root, the
# client run as a test user, the fixture precompiler and compiler; job
# statuses, copy and include modes, the private job directory, the alias
# dialogue, the status requests and -kill. Test users live in a private
# mount namespace. Needs root; exit 77 otherwise.
# usage: plindor_e2e.sh PLINDOR FIXTURE_PP FIXTURE_CC RCL_PEER
plindor=$1
pp=$2
cc=$3
peer=$4
set -u
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root"; exit 77; fi
for tool in unshare setpriv mount; do
  command -v $tool >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done
if [ -z "${PLINDOR_E2E_NS:-}" ]; then
  PLINDOR_E2E_NS=1 exec unshare -m --propagation private sh "$0" "$@"
fi
export LC_ALL=C
unset A_MESSAGE ACCESS_FILE DEFAULT_USER PLINDOR_ALIAS_FILE PLINDOR_PORT FILE_TRACE || true
work=$(mktemp -d)
chmod 711 "$work"
started=""
cleanup() {
  for p in $started; do kill -KILL "$p" 2>/dev/null; done
  [ -n "${PLINDOR_E2E_KEEP:-}" ] && { echo "kept $work"; return; }
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
ok() { echo "ok   $1"; }
has() { # NAME TEXT FILE
  if grep -qF -- "$2" "$3"; then ok "$1"; else fail "$1"; echo "  no '$2' in $3:"; sed 's/^/    /' "$3"; fi
}
lacks() { # NAME TEXT FILE
  if grep -qF -- "$2" "$3"; then fail "$1"; echo "  '$2' in $3"; else ok "$1"; fi
}
same() { # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1"; echo "  expected: $2"; echo "  actual:   $3"; fi
}

cp /etc/passwd "$work/passwd"; cp /etc/group "$work/group"; cp /etc/shadow "$work/shadow" 2>/dev/null || : >"$work/shadow"
echo "alice:x:4001:4001::/tmp:/bin/sh" >>"$work/passwd"
printf 'alice:x:4001:\n' >>"$work/group"
echo "alice:!:19000:0:99999:7:::" >>"$work/shadow"
for f in passwd group shadow; do mount --bind "$work/$f" "/etc/$f" || { echo "skipped: no bind mount"; exit 77; }; done

"$peer" 0 >"$work/access.out" <<EOF
access $work/plindor.acc * root root - -
access $work/plindor.acc * - % - -
EOF
[ "$(grep -c 'access 0' "$work/access.out")" -eq 2 ] && ok "access entries made" || { fail "access entries"; cat "$work/access.out"; }
chmod 644 "$work/plindor.acc"

alias() { # NAME OPTIONS DIRECTIVES EXTENSION
  printf '  <%s>\n    <Precompiler-Name>%s</Precompiler-Name>\n    <Precompiler-Options>%s</Precompiler-Options>\n' "$1" "$pp" "$2"
  printf '    <Precompiler-Directives>%s</Precompiler-Directives>\n' "$3"
  printf '    <Required-Precompiler-Extension>%s</Required-Precompiler-Extension>\n  </%s>\n' "$4" "$1"
}
{
  echo '<?xml version="1.0"?>'
  echo '<Aliases>'
  alias SQL "B_INPUT -o B_OUTPUT -e B_ERROR" "" ""
  alias SQLX "-x B_INPUT -o B_OUTPUT -e B_ERROR" "" ""
  alias NOOUT "-n B_INPUT -o B_OUTPUT -e B_ERROR" "" ""
  alias NOERR "-E B_INPUT -o B_OUTPUT -e B_ERROR" "" ""
  alias DIRS "B_INPUT -o B_OUTPUT -e B_ERROR" "EXEC SQL" ""
  alias DROP "-d B_INPUT -o B_OUTPUT -e B_ERROR" "EXEC SQL" ""
  alias EXT "B_INPUT -o B_OUTPUT -e B_ERROR" "" ".sqb"
  echo '</Aliases>'
} >"$work/alias.ini"
chmod 644 "$work/alias.ini"
printf 'ACCESS_FILE %s\nPLINDOR_ALIAS_FILE %s\n' "$work/plindor.acc" "$work/alias.ini" >"$work/cfg"
chmod 644 "$work/cfg"
mkdir -m 777 "$work/pub"
: >"$work/pub/fx.log"
chmod 666 "$work/pub/fx.log"
mkdir -m 755 "$work/srv"
mkdir "$work/client"
chown 4001:4001 "$work/client"
echo "ORIGINAL" >"$work/srv/victim.cbl"

port=$("$peer" --free-port)
(cd "$work/srv" && A_PLINDORCFG="$work/cfg" FIXTURE_LOG="$work/pub/fx.log" \
  exec "$plindor" -start -f -e "$work/srv.err" -t2 -n "$port" >"$work/srv.out" 2>&1) &
spid=$!
started="$started $spid"
i=0
while [ $i -lt 50 ] && ! grep -q "Started at" "$work/srv.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
has "server started" "Started at" "$work/srv.err"
has "the alias file setting is printed" "Set parameter 'PLINDOR_ALIAS_FILE' to '$work/alias.ini'" "$work/srv.err"

# client OUT ARGS...: plindor as alice in the client directory, on a
# machine of another name (its own host-name namespace); status in $rc.
# client_here: the same on this machine's name.
client() {
  out=$1; shift
  unshare -u sh -c 'hostname plindor-client && cd "$1" && shift && exec setpriv --reuid 4001 --regid 4001 --clear-groups "$@"' \
    sh "$work/client" "$plindor" "$@" >"$work/$out.out" 2>&1
  rc=$?
}
client_here() {
  out=$1; shift
  (cd "$work/client" && setpriv --reuid 4001 --regid 4001 --clear-groups "$plindor" "$@") >"$work/$out.out" 2>&1
  rc=$?
}
as_alice() { setpriv --reuid 4001 --regid 4001 --clear-groups "$@"; }
srv="127.0.0.1:$port"

# --- A job: the argument vector, the error file printed, the output back ---
as_alice sh -c "printf '       MOVE A TO B.\n' >'$work/client/x.sqb'"
client job1 -server "$srv" -alias SQL -Sf x.sqb
same "job: exit 0" 0 "$rc"
has "job: the fixture's argument vector" "args: x.sqb -o zak__pp1.out -e zak__pp1.std" "$work/pub/fx.log"
has "job: run as the mapped user" "pp uid=4001 cwd=$work/srv/plindor-job." "$work/pub/fx.log"
has "job: the error file's first line" " 
Precompilation output for alias 'SQL':" "$work/job1.out"
has "job: the error file printed" "fixture: 1 lines read" "$work/job1.out"
has "job: an empty line printed as a blank" "$(printf ' \nno errors')" "$work/job1.out"
has "job: the closing line" "End of precompilation output for alias 'SQL'" "$work/job1.out"
same "job: the output in the client's directory" "       MOVE A TO B." "$(cat "$work/client/zak__pp1.out" 2>/dev/null)"
same "job: the output belongs to alice" "4001" "$(stat -c %u "$work/client/zak__pp1.out" 2>/dev/null)"
same "job: no job directory is left" "" "$(ls -d "$work"/srv/plindor-job.* 2>/dev/null)"
has "job: the source removed on another machine's behalf" "Removing COBOL source file: x.sqb" "$work/srv.err"

# --- A client on this machine: its source is copied, never removed ---------
as_alice sh -c "printf '       MOVE G TO H.\n' >'$work/client/h.cbl'"
client_here here -server "$srv" -alias EXT -Sf h.cbl
same "same machine: exit 0" 0 "$rc"
has "same machine: the source copied for the extension" "Copying: h.cbl to: h.sqb" "$work/srv.err"
tail -25 "$work/srv.err" >"$work/here.trace"
lacks "same machine: the source is not removed as a file" "Removing file: h.cbl" "$work/here.trace"
lacks "same machine: nor as the source" "Removing COBOL source file" "$work/here.trace"
same "same machine: the job directory still goes" "" "$(ls -d "$work"/srv/plindor-job.* 2>/dev/null)"

# --- Statuses as exit codes ---------------------------------------------------
client st7 -server "$srv" -alias NONE -Sf x.sqb
same "alias missing: exit 7" 7 "$rc"
has "alias missing: the status printed" "PLINDOR_STATUS_PRECOMPILER_ALIAS_NOT_FOUND" "$work/st7.out"
mv "$work/alias.ini" "$work/alias.away"
client st6 -server "$srv" -alias SQL -Sf x.sqb
same "alias file missing: exit 6" 6 "$rc"
mv "$work/alias.away" "$work/alias.ini"
client st8 -server "$srv" -alias NOOUT -Sf x.sqb
same "no output: exit 8" 8 "$rc"
client st9 -server "$srv" -alias NOERR -Sf x.sqb
same "no error file: exit 9" 9 "$rc"
as_alice sh -c "printf '       A.\n           EXEC SQL SELECT X END-EXEC.\n       B.\n' >'$work/client/q.sqb'"
client st10 -server "$srv" -alias DROP -Sf q.sqb
same "line-directive pass failing: exit 10" 10 "$rc"
client dirs -server "$srv" -alias DIRS -Sf q.sqb
same "directives: exit 0" 0 "$rc"
has "directives: the begin marker" "      *(( PREPROC plindor LINE BEGIN 2 ))" "$work/client/zak__pp1.out"
has "directives: the end marker" "      *(( PREPROC plindor LINE END   3 ))" "$work/client/zak__pp1.out"
client dotx -server "$srv" -alias SQLX -Sf x.sqb -PO renamed.cbl
same "output written as .x: exit 0" 0 "$rc"
has "output written as .x: renamed back" "Precompiler renamed output file from: renamed.cbl to: renamed.cbl.x" "$work/srv.err"
same "output written as .x: it arrives" "       MOVE A TO B." "$(cat "$work/client/renamed.cbl" 2>/dev/null)"
as_alice sh -c "printf '       MOVE C TO D.\n' >'$work/client/e.cbl'"
client ext -server "$srv" -alias EXT -Sf e.cbl
same "required extension: exit 0" 0 "$rc"
has "required extension: renamed" "Renaming: e.cbl to: e.sqb" "$work/srv.err"
has "required extension: the fixture got it" "args: e.sqb -o zak__pp1.out" "$work/pub/fx.log"

# --- -k keeps the job's files ---------------------------------------------
client keep -server "$srv" -alias SQL -k -Sf x.sqb
same "-k: exit 0" 0 "$rc"
same "-k: one job directory stays" 1 "$(ls -d "$work"/srv/plindor-job.* 2>/dev/null | wc -l)"
kept=$(ls -d "$work"/srv/plindor-job.* 2>/dev/null | head -1)
same "-k: the files stay" "x.sqb zak__pp1.out zak__pp1.std" "$(ls "$kept" 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
same "-k: they belong to alice" "4001" "$(stat -c %u "$kept/x.sqb" 2>/dev/null)"
rm -rf "$work"/srv/plindor-job.*

# --- Copy and include modes ---------------------------------------------------
as_alice sh -c "cd '$work/client' && printf '       COPY CUSTREC.\n' >prog.cbl && printf '       COPY CUSTREC.\n       COPY NOFILE.\n' >inc.cbl && echo 01 >CUSTREC.cpy && echo 01 >CUSTREC. && mkdir -p copy"
export FIXTURE_LOG="$work/pub/fx.log"
client copy -server "$srv" -alias SQL -COPY -Sp copy -cc "$cc" -Sf prog.cbl
unset FIXTURE_LOG
same "copy mode: exit 0" 0 "$rc"
has "copy mode: the compiler's arguments" "cc args: -Ms -Sp copy prog.cbl" "$work/pub/fx.log"
sed -n '/alias: SQL/,$p' "$work/srv.err" | tail -40 >"$work/copy.trace"
has "copy mode: the listed copy file is sent" "other files: CUSTREC.cpy" "$work/copy.trace"
if grep -n "other files: CUSTREC.cpy" "$work/copy.trace" | head -1 | cut -d: -f1 >"$work/l1" &&
   grep -n "source name: prog.cbl" "$work/copy.trace" | tail -1 | cut -d: -f1 >"$work/l2" &&
   [ "$(cat "$work/l1")" -lt "$(cat "$work/l2")" ]; then ok "copy mode: copy files before the source"; else fail "copy mode: order"; fi
client inc -server "$srv" -alias SQL -include COPY -Sf inc.cbl
same "include mode: exit 0" 0 "$rc"
tail -30 "$work/srv.err" >"$work/inc.trace"
has "include mode: CUSTREC. with its period" "other files: CUSTREC." "$work/inc.trace"
lacks "include mode: no file for NOFILE" "NOFILE" "$work/inc.trace"
as_alice sh -c "cd '$work/client' && printf '       COPY MISSING.\n' >miss.cbl"
connected=$(grep -c "Client connected" "$work/srv.err")
client miss -server "$srv" -alias SQL -COPY -cc "$cc" -Sf miss.cbl
same "a listed file that does not open: exit 2" 2 "$rc"
has "a listed file that does not open: named" "MISSING.cpy" "$work/miss.out"
same "a listed file that does not open: nothing reached the server" "$connected" "$(grep -c "Client connected" "$work/srv.err")"

# --- Our fixes --------------------------------------------------------------
as_alice sh -c "printf '       MOVE E TO F.\n' >'$work/client/victim.cbl'"
client victim -server "$srv" -alias SQL -k -Sf victim.cbl
same "a file named like one of the start directory: exit 0" 0 "$rc"
same "a file named like one of the start directory: that file is unchanged" "ORIGINAL" "$(cat "$work/srv/victim.cbl")"
rm -rf "$work"/srv/plindor-job.*

# --- Arguments and the banner ---------------------------------------------
client px -server "$srv" -alias SQL -P X -Sf x.sqb
same "-P X: exit 2" 2 "$rc"
has "-P X: the message" "Error: Unknown -P flag" "$work/px.out"
client ver -v
same "-v: exit 0" 0 "$rc"
client noserver -server "127.0.0.1:1" -alias SQL -Sf x.sqb
same "no server: exit 5" 5 "$rc"
has "no server: the message" "Error connecting to the Plindor server" "$work/noserver.out"

# --- A failed request 220: a server whose start directory has gone -------
mkdir -m 755 "$work/gone"
port2=$("$peer" --free-port)
(cd "$work/gone" && A_PLINDORCFG="$work/cfg" exec "$plindor" -start -f -e "$work/gone.err" -n "$port2" >/dev/null 2>&1) &
gpid=$!
started="$started $gpid"
i=0
while [ $i -lt 50 ] && ! grep -q "Started at" "$work/gone.err" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
rmdir "$work/gone"
client gone -server "127.0.0.1:$port2" -alias SQL -Sf x.sqb
same "request 220 refused: exit 5" 5 "$rc"
has "request 220 refused: the message" "Server error: send_status:-1" "$work/gone.out"
kill "$gpid" 2>/dev/null

# --- Status requests --------------------------------------------------------
printf 'open a\nrawlogin a root\nreq a 207 00000001\nreply a\nreq a 206\nreply a\nreq a 201\nreplytext a\nreq a 99\nreply a\n' |
  "$peer" "$port" >"$work/req.out" 2>&1
has "207 answers 112" "errno 112" "$work/req.out"
has "206 answers a count of 0" "ok 0 0 0000" "$work/req.out"
has "201: the status report" "No child runtimes are currently executing" "$work/req.out"
has "an unknown request answers 109" "errno 109" "$work/req.out"
printf 'open a\nrawlogin a root\nreq a 201 0021\nreplytext a\n' | "$peer" "$port" >"$work/req2.out" 2>&1
has "201 with a separator: the machine form" "!!!1.0.0!" "$work/req2.out"
client krole -k -alias SQL -Sf x.sqb
same "-k is the client's: no server given" 2 "$rc"
has "-k is the client's: its check" "Error: No server given" "$work/krole.out"

# --- The alias dialogue -----------------------------------------------------
printf '%s\ny\n1\nNEWA\n/bin/cat\nB_INPUT\nEXEC SQL\nsqb\n\n4\nNEWA\n\n5\n' "$work/new.ini" |
  "$plindor" -alias >"$work/dialogue.out" 2>&1
same "-alias: exit 0" 0 "$?"
has "-alias: the alias written" "<NEWA>" "$work/new.ini"
has "-alias: the extension gets its period" "<Required-Precompiler-Extension>.sqb</Required-Precompiler-Extension>" "$work/new.ini"
has "-alias: the display" "Precompiler-Directives: EXEC SQL" "$work/dialogue.out"

# --- -kill --------------------------------------------------------------------
A_PLINDORCFG="$work/cfg" "$plindor" -KILL 127.0.0.1 -f -n "$port" >"$work/kill.out" 2>&1
same "-kill: exit 0" 0 "$?"
has "-kill: the stop message" "Plindor Server is now stopped" "$work/kill.out"
i=0
while [ $i -lt 50 ] && kill -0 "$spid" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
if kill -0 "$spid" 2>/dev/null; then fail "-kill: the server ended"; else ok "-kill: the server ended"; fi

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "all passed"
