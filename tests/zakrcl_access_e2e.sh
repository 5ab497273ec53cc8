#!/bin/sh
# zakrcl -access fed by a pipe: the access file made at the prompt's name,
# records added with their defaults and checks, the display and the report
# file; the root check as another user. Needs root (the file must be
# root's); exit 77 otherwise.
# usage: zakrcl_access_e2e.sh ZAKRCL
zakrcl=$1
set -u
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C
unset A_MESSAGE || true
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
ok() { echo "ok   $1"; }
has() { # NAME TEXT FILE
  if grep -qF -- "$2" "$3"; then ok "$1"; else fail "$1"; echo "  in $3:"; sed 's/^/    /' "$3"; fi
}

# Answers in the order the dialogue asks.
{
  echo "$work/ZakAccess"   # Filename
  echo y                   # create it
  # (*, any user) -> same as client, no password, umask 002
  printf '1\n\n\n\n\n\n\n\n'
  # (host1, alice) -> alice, "pw" (first retype wrong), umask 0777 refused, then 027
  printf '1\nhost1\nalice\nalice\npw\npx\npw\npw\n0777\n027\n\n'
  # (host2, bob) -> umask 77 taken
  printf '1\nhost2\nbob\n\n\n\n77\n\n'
  # Display all records on the screen
  printf '4\n\n\n\n'
  # The report file, default name
  printf '4\nn\n\n\n'
  echo 5
} >answers
"$zakrcl" -access <answers >out 2>err
rc=$?
[ $rc -eq 0 ] && ok "exit status 0" || fail "exit status $rc"
[ -f ZakAccess ] && ok "the file is made" || fail "no access file"
perms=$(stat -c '%a %U' ZakAccess 2>/dev/null)
[ "$perms" = "600 root" ] && ok "mode 0600, owner root" || fail "mode and owner: $perms"
has "the prompt names the default" "Filename [/etc/ZakAccess]: " out
has "creation is announced" "Creating '$work/ZakAccess'" out
has "records are added" "Record added" out
has "a mismatched retype" "Mismatch - try again." out
has "umask 0777 is refused" "Invalid value for umask - try again." out
has "the heading" "Client Machine Name  Client Username  Local Username   Password     Umask" out
# A record line: machine (20), user (16), local user (16), password (12), umask.
row() { printf '%-20s %-16s %-16s %-12s %s' "$@"; }
has "the (*, any user) line" "$(row '*' '' '<same as client>' '<none>' 002)" out
has "alice's line" "$(row host1 alice alice '............' 027)" out
has "umask 77 is taken" "$(row host2 bob '<same as client>' '<none>' '77 ')" out
if [ -f ZakAccess.rpt ]; then
  ok "the report file is written"
  has "the report holds alice" "$(row host1 alice alice '............' 027)" ZakAccess.rpt
  if grep -q "Client Machine Name" ZakAccess.rpt; then fail "the report has a heading"; else ok "the report has no heading"; fi
  [ "$(wc -l <ZakAccess.rpt)" -eq 3 ] && ok "three records in the report" || fail "report lines: $(wc -l <ZakAccess.rpt)"
else
  fail "no ZakAccess.rpt"
fi
if grep -q "pw" ZakAccess; then fail "the password is in the file in the clear"; else ok "no clear password in the file"; fi

# Not root: the option is refused before any dialogue.
if command -v setpriv >/dev/null 2>&1; then
  setpriv --reuid=65534 --regid=65534 --clear-groups "$zakrcl" -access </dev/null >out2 2>err2
  rc=$?
  [ $rc -eq 1 ] && ok "not root: exit 1" || fail "not root: exit $rc"
  has "not root: the message" "You must be 'root' to use this option" err2
  if grep -q "Filename" out2; then fail "not root: the dialogue started"; else ok "not root: no dialogue"; fi
fi
# The command line's own refusals.
"$zakrcl" >/dev/null 2>err3; rc=$?
[ $rc -eq 1 ] && ok "no arguments: exit 1" || fail "no arguments: exit $rc"
has "no arguments: the usage" "usage: zakrcl" err3
"$zakrcl" -access x </dev/null >/dev/null 2>err4; rc=$?
[ $rc -eq 255 ] && ok "-access with another argument: exit 255" || fail "-access x: exit $rc"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
