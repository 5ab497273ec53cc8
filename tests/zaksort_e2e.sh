#!/bin/sh
# End-to-end checks of the sort utility's front end: the command line, take
# files and their messages at line and column, the SYSOUT log and its trace
# lines, the command and mode dumps, a message from a catalog, signals.
# usage: zaksort_e2e.sh ZAKSORT MSGFILE
zaksort=$1
msgfile=$2
. "$(dirname "$0")/e2e_lib.sh"
unset ZAKSORT_TRACE dd_SYSOUT || true
mkdir -p "$work/tmp"
export A_TMPDIR="$work/tmp"

# expect NAME RC EXPECTED_STDERR -- COMMAND...: the error output compared whole.
expect() {
  name=$1 rc_want=$2 err_want=$3
  shift 4
  "$@" >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  if [ "$rc" -ne "$rc_want" ]; then fail "$name: rc $rc (want $rc_want)"; return; fi
  if [ "$(cat "$work/err")" != "$err_want" ]; then
    fail "$name: error output (want: $err_want)"
    return
  fi
  echo "ok   $name"
}

# take_case NAME RC TAKE-TEXT EXPECTED-STDERR: the text as cmd.take.
take_case() {
  printf '%s' "$3" >cmd.take
  expect "$1" "$2" "$4" -- "$zaksort" take cmd.take
}

no_take_files() { # NAME
  if ls "$work/tmp"/zaksort-*.take >/dev/null 2>&1; then fail "$1: take file left"; else echo "ok   $1: no take file"; fi
}

NR='zaksort: command not run due to prior error'
F='SORT FIELDS=(1,5,CH,A)'
# Commands now run: the USE files they name exist (empty), an indexed one
# made by the utility itself.
: >in
: >a
: >'a "b" c'
"$zaksort" "$F USE in RECORD F 80 GIVE ix ORG IX KEY 1,8,P" </dev/null || fail "making the indexed file ix"

# --- command line ----------------------------------------------------------
expect "no words" 1 "usage: zaksort -v
       zaksort take <filename>
       zaksort 'sort fields ...'" -- "$zaksort"
expect "-V" 0 "ZakSort version 1.0
Sort and merge utility of the COBOL runtime environment" -- "$zaksort" -V
expect "-v and a word are command text" 1 \
  "zaksort: command line: line 1, column 1: parse error" -- "$zaksort" -v x
expect "command line, parse error at GIVE" 1 \
  "zaksort: command line: line 1, column 24: parse error" -- "$zaksort" 'SORT FIELDS=(1,2,CH,A) GIVE out'
no_take_files "command line"
expect "words joined by blanks" 0 "" -- "$zaksort" SORT 'FIELDS=(1,2,CH,A)' USE in RECORD F 80 GIVE out
expect "take alone is command text" 1 \
  "zaksort: command line: line 1, column 1: parse error" -- "$zaksort" take
printf '%s USE in RECORD F 80 GIVE out' "$F" >cmd.take
expect "TAKE in any case" 0 "" -- "$zaksort" TaKe cmd.take
long=$(printf '%0257d' 0)
expect "take file name of 257 characters" 1 \
  "zaksort: take file name longer than 256 characters: $long" -- "$zaksort" take "$long"
expect "missing take file" 1 "zaksort: failed to open nosuch.take for reading!" -- "$zaksort" take nosuch.take
mkdir adir
expect "read error of the take file" 2 "zaksort: failed to read adir!" -- "$zaksort" take adir
no_take_files "all runs"

# --- messages of the actions, at their tokens -------------------------------
take_case "accepted" 0 "$F USE in RECORD F 80 GIVE out" ""
take_case "invalid order" 1 'SORT FIELDS=(1,5,CH,Z) USE in RECORD F 80 GIVE out' \
  "zaksort: cmd.take: line 1, column 21: error: invalid order: Z
$NR"
take_case "field length 0" 1 'SORT FIELDS=(1,0,CH,A) USE in RECORD F 80 GIVE out' \
  "zaksort: cmd.take: line 1, column 16: error: invalid field length: 0
$NR"
take_case "field offset 0, bad decimal" 1 "SORT FIELDS=(0,C'AB',CH,A) USE in RECORD F 80 GIVE out" \
  "zaksort: cmd.take: line 1, column 16: error: invalid decimal constant: C'AB'
zaksort: cmd.take: line 1, column 14: error: invalid field offset: 0
zaksort: cmd.take: line 1, column 16: error: invalid field length: 0
$NR"
take_case "type XY" 1 'SORT FIELDS=(1,5,XY,A) USE in RECORD F 80 GIVE out' \
  "zaksort: cmd.take: line 1, column 18: error: invalid data type: XY
zaksort: cmd.take: line 1, column 18: error: unsupported data type: XY
$NR"
take_case "NCH of length 6" 1 'SORT FIELDS=(1,6,NCH,A) USE in RECORD F 80 GIVE out' \
  "zaksort: cmd.take: line 1, column 18: error: unsupported data type: NCH
zaksort: cmd.take: line 1, column 18: error: Unicode string features are not supported in this port.
zaksort: cmd.take: line 1, column 16: error: national data type field not a multiple of 4 bytes
$NR"
take_case "RECORD V 100" 1 "$F USE in RECORD V 100 GIVE out" \
  "zaksort: cmd.take: line 1, column 40: error: minimum length not specified for variable-length records
$NR"
take_case "RECORD F 10 80" 1 "$F USE in RECORD F 10 80 GIVE out" \
  "zaksort: cmd.take: line 1, column 43: error: minimum and maximum lengths specified for fixed-length records
$NR"
take_case "RECORD V 100 80" 1 "$F USE in RECORD V 100 80 GIVE out" \
  "zaksort: cmd.take: line 1, column 44: error: invalid maximum record length: 80
$NR"
take_case "RECORD X 80 in parentheses" 1 "$F USE in RECORD (X 80) GIVE out" \
  "zaksort: cmd.take: line 1, column 39: error: invalid record format
zaksort: cmd.take: line 1, column 24: error: undefined record format
$NR"
take_case "field beyond the record" 1 'SORT FIELDS=(75,10,CH,A) USE in RECORD F 80 GIVE out' \
  "zaksort: cmd.take: line 1, column 33: error: record is incompatible with SORT fields
$NR"
take_case "field within the minimum" 0 'SORT FIELDS=(30,10,CH,A) USE in RECORD V 40 100 GIVE out' ""
take_case "KEY on ORG SQ" 1 "$F USE in ORG SQ RECORD F 80 KEY (1,8,P) GIVE out" \
  "zaksort: cmd.take: line 1, column 50: error: key specified for non-index file type
$NR"
take_case "first key of type A" 1 "$F USE in ORG IX RECORD F 80 KEY (1,8,A) GIVE out" \
  "zaksort: cmd.take: line 1, column 55: error: invalid key specification
$NR"
take_case "bad key reported again with the next" 1 "$F USE in ORG IX RECORD F 80 KEY (1,8,A,9,2,C) GIVE out" \
  "zaksort: cmd.take: line 1, column 55: error: invalid key specification
zaksort: cmd.take: line 1, column 61: error: invalid key specification
$NR"
take_case "key beyond 250 bytes" 1 'SORT FIELDS=(1,5,CH,A) USE in ORG IX RECORD F 900 KEY (1,200,P,201,51,C) GIVE out' \
  "zaksort: cmd.take: line 1, column 64: error: invalid key specification
$NR"
keys17=""
i=1
while [ $i -le 17 ]; do
  if [ $i -eq 1 ]; then t=P; else t=C; fi
  keys17="$keys17 $i,1,$t"
  i=$((i + 1))
done
take_case "17 segments in one key" 1 "$F USE in ORG IX RECORD F 80 KEY ($keys17) GIVE out" \
  "zaksort: cmd.take: line 1, column 159: error: invalid key specification
$NR"
take_case "indexed GIVE file without keys" 1 "$F USE in RECORD F 80 GIVE out ORG IX" \
  "zaksort: cmd.take: line 1, column 1: error: indexed file 'out' lacks key specification
$NR"
take_case "GIVE inherits the USE file's keys" 0 "$F USE ix ORG IX RECORD F 80 KEY 1,8,P GIVE out" ""
take_case "ORG SQ drops inherited keys" 0 "$F USE ix ORG IX RECORD F 80 KEY 1,8,P GIVE out ORG SQ" ""
take_case "no record format" 1 "$F USE in GIVE out" \
  "zaksort: cmd.take: line 1, column 24: error: undefined record format
$NR"
take_case "invalid organization" 1 "$F USE in ORG XX RECORD F 80 GIVE out" \
  "zaksort: cmd.take: line 1, column 35: error: invalid file organization: XX
$NR"
take_case "no GIVE file" 1 "$F USE in RECORD F 80" \
  "zaksort: cmd.take: line 1, column 1: error: no GIVE files specified
$NR"
take_case "not-run message once" 1 "$F USE in RECORD F 8
MERGE FIELDS=(1,5,CH,A) USE a RECORD F 80 GIVE b" \
  "zaksort: cmd.take: line 1, column 1: error: no GIVE files specified
$NR"
take_case "empty take file" 1 "" "zaksort: cmd.take: before line 1, column 1: parse error"
take_case "comments only" 1 "* nothing here
   * nor here
" "zaksort: cmd.take: before line 3, column 1: parse error"
take_case "comment without a line feed" 1 "$F USE in RECORD F 80 GIVE out *" \
  "zaksort: cmd.take: line 1, column 52: parse error"
take_case "tabs and lines move the position" 1 "$F
	USE in RECORD	F 80 GIVE out ORG ORG" \
  "zaksort: cmd.take: line 2, column 43: parse error"
take_case "quoted paths" 0 "$F USE \"a \"\"b\"\" c\" RECORD F 80 GIVE \"x y\"" ""

# --- the SYSOUT log and trace lines ----------------------------------------
stamp='[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\.[0-9]\{6\}: '
printf '%s USE in RECORD F 80 GIVE out\n' "$F" >cmd.take
ZAKSORT_TRACE=288 dd_SYSOUT=log "$zaksort" take cmd.take 2>err; rc=$?
if [ $rc -eq 0 ] && [ "$(sed -n 3p log | sed "s/^$stamp//")" = "trace level: 0x0120 <command=0x0020> <lexer=0x0100>" ] &&
   [ "$(sed -n 1p log | sed "s/^$stamp//")" = "ZakSort version 1.0" ] &&
   [ "$(grep -vc "^$stamp" log)" -eq 0 ] && grep -q "^$stamp<PATH=in>$" log && grep -q "^${stamp}command dump:$" log &&
   grep -q "^${stamp}trace level: 0x0120" err; then
  echo "ok   trace level 288 in the log"
else
  fail "trace level 288 in the log"
fi
rm -f log
ZAKSORT_TRACE=64 dd_SYSOUT=log "$zaksort" "$F USE a RECORD F 80 GIVE b CHAR-EBCDIC $F USE a RECORD F 80 GIVE b" 2>err
got=$(sed "s/^$stamp//" log | grep -e 'mode' | tr '\n' '|')
want='trace level: 0x0040 <modes=0x0040>|mode dump:|    CHAR mode = CHAR_MODE_ASCII|    SIGN mode = SIGN_MODE_ASCII|mode dump:|    CHAR mode = CHAR_MODE_EBCDIC|    SIGN mode = SIGN_MODE_EBCDIC|'
if [ "$got" = "$want" ] && [ "$(grep -c 'NATIONAL-ALPHABET = NATIONAL_ALPHABET_UTF_8' log)" -eq 2 ]; then
  echo "ok   mode dumps"
else
  fail "mode dumps: $got"
fi
rm -f log SYSOUT
"$zaksort" "$F USE a RECORD F 80 GIVE b" 2>err
"$zaksort" "$F USE a RECORD F 80 GIVE b" 2>>err
if [ "$(grep -c 'ZakSort version' SYSOUT)" -eq 2 ] && [ "$(grep -c 'trace level: 0x0000$' SYSOUT)" -eq 2 ] && [ ! -s err ]; then
  echo "ok   default SYSOUT appended to"
else
  fail "default SYSOUT appended to"
fi
rm -f SYSOUT
echo precious >target
ln -s target SYSOUT
expect "SYSOUT as a symbolic link is refused" 0 "zaksort: failed to open SYSOUT for writing!" -- \
  "$zaksort" "$F USE a RECORD F 80 GIVE b"
if [ "$(cat target)" = precious ]; then echo "ok   link target untouched"; else fail "link target written"; fi
rm -f SYSOUT
ln -s target linked
dd_SYSOUT=linked "$zaksort" "$F USE a RECORD F 80 GIVE b" 2>err
if [ "$(wc -l <target)" -eq 4 ] && [ ! -s err ]; then echo "ok   dd_SYSOUT used as given"; else fail "dd_SYSOUT link"; fi
expect "unwritable log: the run goes on" 0 "zaksort: failed to open $work/none/log for writing!" -- \
  env dd_SYSOUT="$work/none/log" "$zaksort" "$F USE a RECORD F 80 GIVE b"

printf '%s USE in RECORD F 80 GIVE out INCLUDE COND=(1,1,CH,EQ,C%sA%s)' "$F" "'" "'" >cmd.take
ZAKSORT_TRACE=128 dd_SYSOUT=log "$zaksort" take cmd.take 2>err
got=$(sed "s/^$stamp//" log | grep '^parsed: ' | tr '\n' '|')
want="parsed: field spec = 1 5 CH A|parsed: USE in|parsed: rec_spec = F <NULL> 80|parsed: GIVE out|\
parsed: INCLUDE|parsed: (|parsed: 1 1|parsed: CH|parsed: EQ|parsed: C'A'|parsed: )|"
if [ "$got" = "$want" ]; then echo "ok   parser trace lines"; else fail "parser trace lines: $got"; fi
rm -f log

# --- the command dump --------------------------------------------------------
dump() { # TAKE-TEXT: the command dump without its time stamps, in dump.txt
  printf '%s' "$1" >cmd.take
  ZAKSORT_TRACE=32 dd_SYSOUT=log "$zaksort" take cmd.take 2>err
  rc=$?
  sed "s/^$stamp//" log | sed '1,3d' >dump.txt
  rm -f log
}
# The postfix order, as the first byte of each region and the operators.
postfix() {
  dump "$F USE a RECORD F 80 GIVE b INCLUDE COND=$1"
  sed -n 's/^ *\([0-9]*\), 1, DATA_TYPE_CH$/\1/p; s/^ *BOOLEAN_OPERATOR_\([A-Z]*\)>*$/\1/p' dump.txt | tr '\n' ' '
}
for c in "(1,1,CH,EQ,C'A',OR,2,1,CH,EQ,C'B',AND,3,1,CH,EQ,C'C')|0 1 2 AND OR " \
         "((1,1,CH,EQ,C'A',OR,2,1,CH,EQ,C'B'),AND,3,1,CH,EQ,C'C')|0 1 OR 2 AND " \
         "(1,1,CH,EQ,C'A',AND,2,1,CH,EQ,C'B',OR,3,1,CH,EQ,C'C')|0 1 AND 2 OR " \
         "(1,1,CH,EQ,C'A',OR,2,1,CH,EQ,C'B',OR,3,1,CH,EQ,C'C')|0 1 OR 2 OR "; do
  got=$(postfix "${c%%|*}")
  if [ "$got" = "${c#*|}" ]; then echo "ok   postfix ${c#*|}"; else fail "postfix ${c%%|*}: $got"; fi
done
# The commands run: their indexed USE files exist for the while.
mv in in.empty
"$zaksort" "$F USE in.empty RECORD F 80 GIVE in ORG IX KEY (1,8,P,9,2,C,20,4,AD)" </dev/null || fail "making indexed in"
dump "MERGE FIELDS=(1,5,CH,A,7,2,PD,D) USE in ORG IX RECORD F 80 KEY (1,8,P,9,2,C,20,4,AD) GIVE out ORG SQ
  OMIT FORMAT=PD COND=(30,2,EQ,-0042,&,(40,3,CH,NE,C'it''s'|50,2,GT,X'0001'))"
cat >want.txt <<'EOT'
command dump:
    type: COMMAND_MERGE
    field_spec_array:
        <offset: 0,
         length: 5,
         type: DATA_TYPE_CH,
         direction: DIRECTION_ASCENDING>
        <offset: 6,
         length: 2,
         type: DATA_TYPE_PD,
         direction: DIRECTION_DESCENDING>
    use_files_list:
        <name: "in",
         org: FILE_ORG_INDEXED,
         rec_spec:
             <format: RECORD_FORMAT_FIXED,
              max: 80>
         key_spec_array:
             <offset: 0, length: 8,
              type: KEY_TYPE_PRIMARY>
             <offset: 8, length: 2,
              type: KEY_TYPE_SEGMENT>
             <offset: 19, length: 4,
              type: KEY_TYPE_ALTERNATE_DUPS>>
    give_files_list:
        <name: "out",
         org: FILE_ORG_SEQUENTIAL,
         rec_spec:
             <format: RECORD_FORMAT_FIXED,
              max: 80>>
    filter_spec:
        <type: FILTER_TYPE_OMIT,
         format: DATA_TYPE_PD
         expr_array:
             <FILTER_EXPR_TYPE_OPERAND:
                 FILTER_EXPR_OPERAND_TYPE_REGION:
                     29, 2, DATA_TYPE_PD
                 FILTER_EXPR_OPERAND_TYPE_CONSTANT:
                     CONSTANT_TYPE_DECIMAL:
                         -0x002a
                 COMPARISON_OPERATOR_EQ>
             <FILTER_EXPR_TYPE_OPERAND:
                 FILTER_EXPR_OPERAND_TYPE_REGION:
                     39, 3, DATA_TYPE_CH
                 FILTER_EXPR_OPERAND_TYPE_CONSTANT:
                     CONSTANT_TYPE_STRING:
                         "it's"
                 COMPARISON_OPERATOR_NE>
             <FILTER_EXPR_TYPE_OPERAND:
                 FILTER_EXPR_OPERAND_TYPE_REGION:
                     49, 2, DATA_TYPE_PD
                 FILTER_EXPR_OPERAND_TYPE_CONSTANT:
                     CONSTANT_TYPE_HEX:
                         0x0001
                 COMPARISON_OPERATOR_GT>
             <FILTER_EXPR_TYPE_BOOLEAN:
                 BOOLEAN_OPERATOR_OR>
             <FILTER_EXPR_TYPE_BOOLEAN:
                 BOOLEAN_OPERATOR_AND>>
EOT
if [ $rc -eq 0 ] && cmp -s dump.txt want.txt; then echo "ok   command dump byte for byte"; else
  fail "command dump: $(diff want.txt dump.txt)"; fi
# Each file starts as a copy of the one before: ORG, RECORD and keys; ORG
# other than IX drops the keys.
rm -f in && mv in.empty in
mv a a.empty
"$zaksort" "$F USE a.empty RECORD F 80 GIVE a ORG IX KEY 1,8,P GIVE b" </dev/null || fail "making indexed a and b"
dump "$F USE a ORG IX RECORD F 80 KEY 1,8,P USE b GIVE c GIVE d ORG SQ"
if [ $rc -eq 0 ] && [ "$(grep -c 'key_spec_array:' dump.txt)" -eq 3 ] &&
   [ "$(grep -c 'org: FILE_ORG_INDEXED,' dump.txt)" -eq 3 ] && [ "$(grep -c '  max: 80>>$' dump.txt)" -eq 1 ] &&
   [ "$(grep -c '  max: 80>$' dump.txt)" -eq 3 ]; then
  echo "ok   files inherit from the one before"
else
  fail "files inherit from the one before"
fi
rm -f a b && mv a.empty a
dump "$F USE a RECORD F 80"
if [ "$(tail -1 dump.txt)" = "    give_files_list:" ]; then echo "ok   dump with no GIVE file"; else fail "dump with no GIVE file"; fi

# --- filter checks ----------------------------------------------------------
G="$F USE a RECORD F 80 GIVE b"
take_case "both sides without a type" 1 "$G INCLUDE COND=(1,1,EQ,2,1)" \
  "zaksort: cmd.take: line 1, column 49: error: missing data type in expr #1, left-hand side
zaksort: cmd.take: line 1, column 49: error: missing data type in expr #1, right-hand side
zaksort: cmd.take: line 1, column 49: error: expr #1, invalid data type combination
$NR"
take_case "SS against a region" 1 "$G INCLUDE COND=(1,1,SS,EQ,2,1,CH)" \
  "zaksort: cmd.take: line 1, column 49: error: expr #1, SS type right-hand side must be a string or hex constant
$NR"
take_case "SS with GT" 1 "$G INCLUDE COND=(1,3,SS,GT,C'AB')" \
  "zaksort: cmd.take: line 1, column 49: error: expr #1, SS type requires EQ or NE operator
$NR"
take_case "FL against a constant" 1 "$G OMIT COND=(1,4,FL,EQ,5)" \
  "zaksort: cmd.take: line 1, column 49: error: expr #1, invalid data/constant type combination
$NR"
take_case "FORMAT never used is a warning" 0 "$G INCLUDE COND=(1,4,CH,EQ,C'A') FORMAT=CH" \
  "zaksort: cmd.take: line 1, column 49: warning: specified FORMAT never used"
take_case "BI region of 33 bytes" 1 "$G INCLUDE COND=(1,33,BI,EQ,5)" \
  "zaksort: cmd.take: line 1, column 49: error: invalid field length: 33
$NR"
take_case "FL region of 5 bytes" 1 "$G INCLUDE COND=(1,5,FL,EQ,1,5,FL)" \
  "zaksort: cmd.take: line 1, column 49: error: invalid field length: 5
zaksort: cmd.take: line 1, column 49: error: invalid field length: 5
$NR"
take_case "region position and length" 1 "$G INCLUDE COND=(0,-1,CH,EQ,C'A')" \
  "zaksort: cmd.take: line 1, column 63: error: invalid field offset: 0
zaksort: cmd.take: line 1, column 65: error: invalid field length: -1
$NR"
take_case "unknown COND word" 1 "$G INCLUDE COND=(SOME)" \
  "zaksort: cmd.take: line 1, column 63: error: invalid COND literal: SOME
$NR"
take_case "NCH region" 1 "$G INCLUDE COND=(1,2,NCH,EQ,X'0041')" \
  "zaksort: cmd.take: line 1, column 67: error: unsupported data type: NCH
zaksort: cmd.take: line 1, column 67: error: Unicode string features are not supported in this port.
zaksort: cmd.take: line 1, column 49: error: expr #1, failed to convert hex constant to Unicode
$NR"
hex33=$(printf '%066d' 0)
take_case "hex constant of 33 bytes" 1 "$G INCLUDE COND=(1,2,CH,EQ,X'$hex33')" \
  "zaksort: cmd.take: line 1, column 73: error: invalid hex constant: X'$hex33'
zaksort: cmd.take: line 1, column 73: error: invalid constant: X'$hex33'
$NR"
dec77=$(printf '%077d' 7)
take_case "decimal constant of 77 digits" 1 "$G INCLUDE COND=(1,2,PD,EQ,$dec77)" \
  "zaksort: cmd.take: line 1, column 73: error: invalid decimal constant: $dec77
zaksort: cmd.take: line 1, column 73: error: invalid constant: $dec77
$NR"
python3 -c "print('$G INCLUDE COND=' + '(' * 10000 + \"1,1,CH,EQ,C'A'\" + ')' * 10000)" >deep.take
expect "10,000 parentheses overflow the stacks" 1 \
  "zaksort: deep.take: line 1, column 10051: parser stack overflow" -- "$zaksort" take deep.take
python3 -c "print('$G INCLUDE COND=' + '(' * 4000 + \"1,1,CH,EQ,C'A'\" + ')' * 4000)" >deep.take
expect "4,000 parentheses grow the stacks" 0 "" -- "$zaksort" take deep.take

# --- a second statement's syntax error after a first that ran ------------------
printf '%s\n%s USE a RECORD F 80 GIVE b ORG ORG\n' "$G" "$F" >cmd.take
ZAKSORT_TRACE=32 dd_SYSOUT=log "$zaksort" take cmd.take 2>err; rc=$?
if [ $rc -eq 1 ] && [ "$(grep -c 'command dump:' log)" -eq 1 ] &&
   [ "$(grep -v 'trace level' err)" = "zaksort: cmd.take: line 2, column 53: parse error" ]; then
  echo "ok   first statement ran before the second's syntax error"
else
  fail "second statement's syntax error"
fi
rm -f log

# --- a message from a catalog -----------------------------------------------
printf '1886 zaksort-order %%s is no order\\n\n' >list.txt
"$msgfile" list.txt cat.msg
export A_MESSAGE="$work/cat.msg"
take_case "catalog text" 1 'SORT FIELDS=(1,5,CH,Z) USE in RECORD F 80 GIVE out' \
  "zaksort: cmd.take: line 1, column 21: error: zaksort-order Z is no order
$NR"
unset A_MESSAGE

# --- signals ----------------------------------------------------------------
# SIGINT while the take file, a named pipe held open, waits for input.
mkfifo fifo
"$zaksort" take fifo >out 2>err &
pid=$!
exec 3>fifo
printf '%s USE in RECORD F 80 ' "$F" >&3
sleep 1
kill -INT $pid
wait $pid
rc=$?
exec 3>&-
if [ $rc -eq 1 ] && [ "$(cat err)" = "zaksort: SIGINT caught" ] && tail -1 SYSOUT | grep -q "^${stamp}SIGINT caught$"; then
  echo "ok   SIGINT while reading the take file"
else
  fail "SIGINT while reading the take file (rc $rc)"
fi
# The command-line form, stopped while the log (a named pipe) waits for a
# reader: the temporary take file goes.
mkfifo logpipe
for sig in TERM INT SEGV; do
  dd_SYSOUT=logpipe "$zaksort" "$G" >out 2>err &
  pid=$!
  sleep 1
  kill -$sig $pid
  wait $pid
  rc=$?
  # The log never opened: its line went to the error output.
  if [ $rc -eq 1 ] && [ "$(sed -n 1p err)" = "zaksort: SIG$sig caught" ] &&
     sed -n 2p err | grep -q "^${stamp}SIG$sig caught$"; then echo "ok   SIG$sig on the command-line form"; else
    fail "SIG$sig on the command-line form (rc $rc)"; fi
  no_take_files "SIG$sig"
done

e2e_finish
