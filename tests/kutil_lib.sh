# Shared by the kutil end-to-end scripts: a scratch directory as the working
# directory, a quiet environment, the checks and the fixture call. Sourced
# with the fixture program in $FIX; a background process whose PID is in $bg
# is killed at exit; the script ends with kutil_finish.
set -u
work=$(mktemp -d)
bg=
trap '[ -n "$bg" ] && kill "$bg" 2>/dev/null; rm -rf "$work"' EXIT
export LC_ALL=C
unset A_MESSAGE K_BUFFERS MAX_FILES K_SEGMENT_SIZE K_OPEN_STRICT A_SEQ_DEFAULT_BLOCK_SIZE || true
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL $1"
  echo "  stdout: $(head -c 2000 out 2>/dev/null)"
  echo "  stderr: $(head -c 2000 err 2>/dev/null)"
  failures=$((failures + 1))
}

# run NAME RC [INPUT] -- COMMAND...: standard input from INPUT (default
# /dev/null), output in out and err, the status checked; a command that
# runs longer than two minutes is stopped.
run() {
  local name=$1 rc_want=$2 input=/dev/null
  shift 2
  if [ "$1" != "--" ]; then input=$1; shift; fi
  shift
  timeout 120 "$@" >out 2>err <"$input"
  local rc=$?
  if [ "$rc" -ne "$rc_want" ]; then fail "$name: rc $rc (want $rc_want)"; return 1; fi
  echo "ok   $name"
}
# has NAME FILE TEXT: the file (out or err) holds the line part TEXT.
has() { grep -qF -- "$3" "$2" || fail "$1: no '$3' in $2"; }
hasnot() { ! grep -qF -- "$3" "$2" || fail "$1: unexpected '$3' in $2"; }
same() { cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"; }
make_file() { "$FIX" make "$@" >/dev/null || { echo "FAIL fixture $*"; failures=$((failures + 1)); }; }

kutil_finish() {
  [ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
  echo "all passed"
}
