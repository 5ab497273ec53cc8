# Shared by the end-to-end scripts that run assembled programs with cobexec:
# a scratch directory as the working directory, a quiet environment, the
# checks, running a command and the assembler call. Sourced with OBJASM in
# $objasm; the script ends with e2e_finish.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TERM=xterm
# The terminal descriptions of the tree unless the caller names others.
: "${A_TERMCAP:=$(cd "$(dirname "$0")/../ui/term" && pwd)/a_termcap}"
export A_TERMCAP
unset A_CONFIG ZAKSW DEFAULT_PROGRAM A_MESSAGE CODE_PREFIX CODE_SUFFIX PERFORM_STACK LOGICAL_CANCELS \
  ZAKCOBOL || true
cd "$work" || exit 1
failures=0
nl='
'

fail() {
  echo "FAIL $1"
  echo "  stdout: $(cat "$work/out")"
  echo "  stderr: $(cat "$work/err")"
  failures=$((failures + 1))
}

# check_output NAME EXPECTED_RC EXPECTED_STDOUT EXPECTED_STDERR_PART -- COMMAND...
# The standard output is compared whole unless EXPECTED_STDOUT is "*"; an
# empty stderr part is not checked.
check_output() {
  name=$1 rc_want=$2 out_want=$3 err_want=$4
  shift 5
  "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  if [ "$rc" -ne "$rc_want" ]; then fail "$name: rc $rc (want $rc_want)"; return; fi
  if [ "$out_want" != "*" ] && [ "$(cat "$work/out")" != "$out_want" ]; then fail "$name: stdout"; return; fi
  if [ -n "$err_want" ] && ! grep -qF -- "$err_want" "$work/err"; then fail "$name: no '$err_want'"; return; fi
  echo "ok   $name"
}

# The short name the scripts use; a script may define its own check after
# sourcing this file.
check() { check_output "$@"; }

# run COMMAND...: runs it with no input, its standard output in $work/out
# and its error output in $work/err; $rc (and run's own status) is the
# command's exit status. out_line N is line N of the output.
run() {
  "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  return "$rc"
}
out_line() { sed -n "${1}p" "$work/out"; }

# Program text shared by several programs of a script: a line "@NAME" (at
# the start of the line) stands for the text of the shell variable
# frag_NAME, which the script sets before it assembles.
expand_fragments() {
  for v in $(set | sed -n 's/^\(frag_[a-z0-9_]*\)=.*/\1/p'); do export "$v"; done
  awk '/^@[a-z]/ {
      n = "frag_" substr($0, 2)
      if (!(n in ENVIRON)) { print "no fragment " substr($0, 2) > "/dev/stderr"; exit 1 }
      print ENVIRON[n]; next
    }
    { print }'
}

asm() { # OUTPUT: assembles standard input
  expand_fragments >"$work/asm.in" && "$objasm" "$work/asm.in" -o "$1" ||
    { echo "FAIL assembling $1"; failures=$((failures + 1)); }
}

e2e_finish() {
  [ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
  echo "all passed"
}
