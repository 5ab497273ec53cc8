#!/bin/sh
# End-to-end checks of the zaksql command line: options, usage, banner,
# exit statuses, the streams and the ANSI source copy.
# usage: zaksql_e2e.sh ZAKSQL MSGFILE
zaksql=$1
msgfile=$2
. "$(dirname "$0")/e2e_lib.sh"
unset ZAKSQL_DATASET ZAKSQL_USER ZAKSQL_PASSWORD ZAKSQL_INCLUDE || true

usage_first="PRECOMPILER: ZakSQL [options] source_file [ output_file ]"
usage_last="          To precompile from stdin use - for source_file"
# usage NAME ARGS...: the 13 usage lines on stderr and status 2.
usage() {
  name=$1
  shift
  run "$zaksql" "$@"
  if [ "$rc" -ne 2 ] || [ "$(wc -l <"$work/err")" -ne 13 ] ||
    [ "$(sed -n 1p "$work/err")" != "$usage_first" ] ||
    [ "$(sed -n 13p "$work/err")" != "$usage_last" ] || [ -s "$work/out" ]; then
    fail "$name: usage (rc $rc)"
  else
    echo "ok   $name"
  fi
}

printf '       IDENTIFICATION DIVISION.\n       PROGRAM-ID. T.\n' >in.sqb
usage "positional output file" in.sqb out.cob
usage "source not last" in.sqb -Pn
usage "bad keyword set" -Pk ORACLE in.sqb
usage "unknown -P letter" -Pz in.sqb
usage "missing -Po value" -Po
usage "missing -e value" -e
usage "question mark" -?
usage "help" -help
usage "HELP any case" -HeLp
[ -e out.cob ] && fail "no positional output file" || echo "ok   no positional output file"

check "unknown flag" 2 "" "Unknown precompiler flag on command line: x" -- "$zaksql" -x in.sqb
check "other -h flag" 2 "" "Unknown precompiler flag on command line: hx" -- "$zaksql" -hx
check "upper -E" 2 "" "Unknown precompiler flag on command line: E" -- "$zaksql" -E err.txt
run "$zaksql" -
[ "$rc" -eq 2 ] && [ "$(cat "$work/err")" = "Unknown precompiler flag on command line: " ] &&
  echo "ok   lone dash" || fail "lone dash (rc $rc)"
check "version" 0 "ZakSQL precompiler version 8.1.2.1" "" -- "$zaksql" -v in.sqb
check "version upper" 0 "ZakSQL precompiler version 8.1.2.1" "" -- "$zaksql" -V
check "missing source" 2 "" "nosuch.sqb: No such file or directory" -- "$zaksql" nosuch.sqb
check "output not writable" 2 "" "nodir/out.cob:" -- "$zaksql" -Po nodir/out.cob in.sqb
check "error file not writable" 2 "" "nodir/err.txt:" -- "$zaksql" -e nodir/err.txt in.sqb
# No data source is configured here: the connect fails, at the environment
# without a driver manager, at the connect with one.
mkdir odbc-none
export ODBCSYSINI="$work/odbc-none" ODBCINI="$work/odbc-none/odbc.ini"
check "connect fails" 2 "" "in.sqb, line 1: [ZakSQL:SQL" -- "$zaksql" -Pc in.sqb
check "connect fails without prefix" 2 "" "[ZakSQL:SQL" -- "$zaksql" -Pn -Pd DS in.sqb
grep -q "line 1" err && fail "-Pn keeps the prefix" || echo "ok   -Pn drops the prefix"
run "$zaksql" -Pc -e err.txt in.sqb
[ "$rc" -eq 2 ] && grep -qF "[ZakSQL:SQL" err.txt && echo "ok   -e receives reports" ||
  fail "-e receives reports (rc $rc)"

check "output file" 0 "" "" -- "$zaksql" -Po out.cob in.sqb
cmp -s in.sqb out.cob && echo "ok   output file written" || fail "output file written"
"$zaksql" <in.sqb >stdout.cob 2>"$work/err"
[ $? -eq 0 ] && cmp -s in.sqb stdout.cob && echo "ok   stdin to stdout" || fail "stdin to stdout"

# -Sa: tabs to multiples of 8, columns 1-6 and 73 on blanked; from standard
# input nothing is changed.
long=$(printf '%080d' 0)
printf '123456*COMMENT\n\tX\tY\nab\t\n%s\n' "$long" >ansi.sqb
printf '      *COMMENT\n        X       Y\n        \n      %066d        \n' 0 >ansi.want
check "ansi copy" 0 "" "" -- "$zaksql" -Sta -Po ansi.cob ansi.sqb
cmp -s ansi.want ansi.cob && echo "ok   ansi copy text" || fail "ansi copy text"
"$zaksql" -Sa <ansi.sqb >ansi-stdin.cob 2>"$work/err"
cmp -s ansi.sqb ansi-stdin.cob && echo "ok   ansi from stdin unchanged" || fail "ansi from stdin unchanged"
check "terminal wins last" 0 "" "" -- "$zaksql" -Sat -Po term.cob ansi.sqb
cmp -s ansi.sqb term.cob && echo "ok   -Sat reads the file as it is" || fail "-Sat reads the file as it is"

# -Pw lists the table of the keyword set in force when it is met.
run "$zaksql" -Pkw MSSQL
[ "$rc" -eq 0 ] && [ "$(wc -l <"$work/out")" -eq 435 ] && [ "$(out_line 1)" = ABSOLUTE ] &&
  echo "ok   -Pkw MSSQL lists 435 words" || fail "-Pkw MSSQL lists 435 words (rc $rc)"
run "$zaksql" -Pk DB2 -Pw in.sqb
[ "$rc" -eq 0 ] && [ "$(wc -l <"$work/out")" -eq 209 ] && [ "$(out_line 1)" = ACQUIRE ] &&
  [ "$(out_line 209)" = YEARS ] && echo "ok   -Pk DB2 -Pw lists 209 words" || fail "-Pk DB2 -Pw lists 209 words (rc $rc)"
run "$zaksql" -Pw -Pk DB2
[ "$rc" -eq 0 ] && [ "$(wc -l <"$work/out")" -eq 435 ] && echo "ok   -Pw before -Pk" || fail "-Pw before -Pk"

# Source lines of more than 511 characters.
{ printf 'DATA DIVISION.\n'; printf '%0511d\n' 0; printf '%0512d\n' 0; printf 'MOVE 1 TO A.\n'; } >long.sqb
run "$zaksql" -Po long.cob long.sqb
[ "$rc" -eq 2 ] && grep -q "^long.sqb, line 3: Input source line is too long, maximum is 511 characters at 0" "$work/err" &&
  [ "$(sed -n 4p long.cob)" = "MOVE 1 TO A." ] && echo "ok   long terminal line" || fail "long terminal line (rc $rc)"
{ printf '       DATA DIVISION.\n'; printf '%0520d\n' 0; printf '       MOVE 1 TO A.\n'; } >longa.sqb
run "$zaksql" -Po longa.cob longa.sqb
[ "$rc" -eq 2 ] && grep -q "^longa.sqb, line 2: Input source line is too long" "$work/err" &&
  echo "ok   long ANSI line ends the run" || fail "long ANSI line ends the run (rc $rc)"
# A declare section reaches the output as written; EXEC SQL blocks do not.
cat >decl.sqb <<'SRC'
       IDENTIFICATION DIVISION.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
           EXEC SQL BEGIN DECLARE SECTION END-EXEC.
       01  HOST-A      PIC X(10).
       01  HOST-B      PIC S9(5)V9(2) COMP-3.
           EXEC SQL END DECLARE SECTION END-EXEC.
       PROCEDURE DIVISION.
           EXEC SQL COMMIT END-EXEC.
           STOP RUN.
SRC
check "declare section" 0 "" "" -- "$zaksql" -Po decl.cob decl.sqb
sed -n 5,6p decl.sqb >decl.want
grep -A1 "^       01  HOST-A" decl.cob >decl.got
cmp -s decl.want decl.got && [ "$(tail -2 decl.cob | head -1)" = "           ." ] &&
  echo "ok   declare section and period copied" || fail "declare section and period copied"

# The usage text and the banner come from the catalog where it has them.
cat >msg.txt <<'MSG'
1745	Line one of the usage
1745	Line two of the usage
1729	Precompiler %s from the catalog\n
1730	Flag %s is not known
MSG
"$msgfile" msg.txt zak.msg || fail "message file"
A_MESSAGE=$work/zak.msg run "$zaksql" -?
[ "$rc" -eq 2 ] && [ "$(cat "$work/err")" = "Line one of the usage${nl}Line two of the usage" ] &&
  echo "ok   usage from the catalog" || fail "usage from the catalog (rc $rc)"
A_MESSAGE=$work/zak.msg check "banner from the catalog" 0 "Precompiler 8.1.2.1 from the catalog" "" \
  -- "$zaksql" -v
A_MESSAGE=$work/zak.msg check "unknown flag from the catalog" 2 "" "Flag q is not known" -- "$zaksql" -q

e2e_finish
