# Shared by the end-to-end scripts of the remote-access servers and sourced
# at their start, after they have taken their arguments: root and the tools
# named in $e2e_tools (exit 77 without them), a private mount namespace (the
# script runs again inside it), the scratch directory $work (kept with
# KEEP_WORK=1), the PIDs in $started killed at the end (a script adds its
# own clean-up by defining e2e_extra_cleanup), the checks, and the account
# files in the private $priv, which a script extends before mount_accounts.
set -u
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root"; exit 77; fi
for tool in unshare setpriv mount ${e2e_tools:-}; do
  command -v $tool >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done
if [ -z "${SERVER_E2E_NS:-}" ]; then
  SERVER_E2E_NS=1 exec unshare -m --propagation private sh "$0" "$@"
fi
export LC_ALL=C
work=$(mktemp -d)
chmod 711 "$work"
started=""  # PIDs this test started and has not reaped
e2e_extra_cleanup() { :; }
cleanup() {
  for p in $started; do kill -KILL "$p" 2>/dev/null; done
  e2e_extra_cleanup
  rm -rf "$work"
}
[ -n "${KEEP_WORK:-}" ] && echo "work: $work" || trap cleanup EXIT
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
ok() { echo "ok   $1"; }
has() { # NAME TEXT FILE
  if grep -qF -- "$2" "$3"; then ok "$1"; else fail "$1"; echo "  no '$2' in $3:"; sed 's/^/    /' "$3" | tail -40; fi
}
lacks() { # NAME TEXT FILE
  if grep -qF -- "$2" "$3"; then fail "$1"; echo "  '$2' in $3"; else ok "$1"; fi
}
same() { # NAME EXPECTED ACTUAL; false after a failure
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1"; echo "  expected: $2"; echo "  actual:   $3"; return 1; fi
}
# running PID: alive and not yet a zombie.
running() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; }
hexs() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

# The account files, seen only inside this namespace once mounted.
priv="$work/priv"
mkdir "$priv" && chmod 700 "$priv"
cp /etc/passwd "$priv/passwd"; cp /etc/group "$priv/group"; cp /etc/shadow "$priv/shadow" 2>/dev/null || : >"$priv/shadow"
mount_accounts() {
  for f in passwd group shadow; do mount --bind "$priv/$f" "/etc/$f" || { echo "skipped: no bind mount"; exit 77; }; done
}
e2e_finish() {
  [ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
  echo "all passed"
}
