#!/bin/sh
# zakrcl -alias fed by a pipe: the alias file made at the prompt's name,
# aliases added, shown, listed through the pager and without one, modified
# and removed; the file's XML form and the text form's "~" copy; the root
# check as another user. Needs root (the file must be root's); exit 77
# otherwise.
# usage: zakrcl_alias_e2e.sh ZAKRCL
zakrcl=$1
set -u
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C
unset A_MESSAGE A_RCLCFG SERVER_ALIAS_FILE ALIAS_FILE_IS_XML || true
umask 022
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
ok() { echo "ok   $1"; }
has() { # NAME TEXT FILE
  if grep -qF -- "$2" "$3"; then ok "$1"; else fail "$1"; echo "  in $3:"; sed 's/^/    /' "$3"; fi
}
lacks() { # NAME TEXT FILE
  if grep -qF -- "$2" "$3"; then fail "$1"; echo "  '$2' in $3"; else ok "$1"; fi
}

# Answers in the order the dialogue asks.
{
  echo "$work/rcl.ini"    # the file
  echo y                  # create it
  # add payroll: working directory and command line
  printf '1\npayroll\n/srv/pay\n-bssy libx.so PAYMAIN "a b"\n\n'
  # add it again: refused
  printf '1\npayroll\n\n'
  # add menu
  printf '1\nmenu\n\n-d MENU\n\n'
  # show payroll
  printf '4\nPAYROLL\n\n'
  # list all through the pager
  printf '4\n\n\n'
  # modify menu: new directory, the words kept
  printf '3\nmenu\n/srv/menu\n\n\n'
  # remove payroll, answering yes
  printf '2\npayroll\ny\n\n'
  # remove an unknown alias
  printf '2\nnosuch\n\n'
  echo 5
} >answers
PAGER=cat "$zakrcl" -alias <answers >out 2>err
rc=$?
[ $rc -eq 0 ] && ok "exit status 0" || fail "exit status $rc"
has "the file question" "Enter the name of the alias file: [/etc/zakrcl.ini] " out
has "missing file" "'$work/rcl.ini' does not exist.  Do you want to create it [N]? " out
has "the menu" "RCL Alias file options" out
has "the menu's choice" "Enter choice [4]: " out
has "add" "Add an alias" out
has "a second add of the name" "Alias already exists" out
has "shown by its name in capitals" "Working directory: /srv/pay" out
has "its words" "-bssy libx.so PAYMAIN a b" out
has "the list through the pager" "Current aliases" out
has "modify" "Modify an alias" out
has "remove asks" "Remove this alias? " out
has "an unknown alias" "Alias does not exist" out
has "after each choice" "Press <Return> to continue..." out
has "the file is XML" "<Aliases xmlns:rcl=" rcl.ini
has "menu stays" "<rcl:Alias-Name>menu</rcl:Alias-Name>" rcl.ini
has "menu's new directory" "<rcl:Working-Directory>/srv/menu</rcl:Working-Directory>" rcl.ini
has "menu's words kept" "<rcl:Debug/>" rcl.ini
lacks "payroll removed" "payroll" rcl.ini
same_mode=$(stat -c %a rcl.ini)
[ "$same_mode" = 644 ] && ok "the file's mode 644" || fail "the file's mode $same_mode"

# Without a pager, 22 names a page.
{
  echo "$work/many.ini"
  for i in $(seq 1 25); do printf '[a%02d]\nCobol-Program P\n' "$i"; done >"$work/many.ini"
  printf '4\n\n\n\n'
  echo 5
} >answers2
PAGER=/nonexistent/pager "$zakrcl" -alias <answers2 >out2 2>err2
has "without a pager: the names directly" "a22" out2
has "without a pager: a page of 22" "Press ENTER for more: " out2
# The name after the page's question stands on its line.
[ "$(grep -c 'a[0-9][0-9]$' out2)" = 25 ] && ok "every name listed" || fail "names: $(grep -c 'a[0-9][0-9]$' out2)"
[ -f "$work/many.in~" ] && ok "the text file's copy" || fail "no many.in~"
# A pager that closes its input: more names than a pipe holds make the
# write fail whatever the timing; the dialogue lives on and lists them.
i=0
while [ $i -lt 12000 ]; do printf '[b%05d]\nCobol-Program P\n' $i; i=$((i + 1)); done >"$work/lots.ini"
{
  echo "$work/lots.ini"
  printf '4\n\n'
  yes '' | head -600
  echo 5
} >answers3
PAGER='exec 0<&-; exit 1' "$zakrcl" -alias <answers3 >out3 2>err3
has "a pager that closes its input: the names directly" "b11999" out3
has "the text file became XML" "<rcl:Alias-Name>a25</rcl:Alias-Name>" many.ini

# Not root: the message, status 1.
setpriv --reuid=65534 --regid=65534 --clear-groups "$zakrcl" -alias </dev/null >np.out 2>np.err
rc=$?
[ $rc -eq 1 ] && ok "not root: exit 1" || fail "not root: exit $rc"
has "not root: the message" "You must be 'root' to use this option" np.err

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
