#!/bin/sh
# End-to-end checks of the profiler: "cobexec -p" writes the profile of
# every program it ran as an XML document, read back here with the XML
# library (xmlpaths prints one "path=value" line per element).
# usage: profile_e2e.sh COBEXEC OBJASM XMLPATHS
cobexec=$1
objasm=$2
xmlpaths=$3
. "$(dirname "$0")/e2e_lib.sh"
unset ZAK_MON_FILE PROFILE_TYPE || true

# has FILE LINE: the document in FILE has the line; lacks: it has not.
has() {
  "$xmlpaths" "$1" >"$work/xml" 2>&1 || { fail "$1 does not read: $(cat "$work/xml")"; return 1; }
  grep -qxF -- "$2" "$work/xml" || { fail "$1 has no '$2'"; return 1; }
}
lacks() {
  "$xmlpaths" "$1" >"$work/xml" 2>&1 || { fail "$1 does not read"; return 1; }
  if grep -qF -- "$2" "$work/xml"; then fail "$1 has '$2'"; return 1; fi
}
count() { "$xmlpaths" "$1" | grep -cxF -- "$2"; }
value() { "$xmlpaths" "$1" | sed -n "s|^$2=||p" | head -1; }

# PROF performs P1 three times and never enters P2; DEBUG adds the
# paragraph symbols.
prof() { # FILE PROGRAM-ID DEBUG
  asm "$1" <<EOF2
        .program $2
        .convflags 0x0002
        .stackwords 4
        .data
RC:     .value x"0000"
        .desc
        .word 0
E-P1:   .para P1, 1
        .code
        DbgEnterPara
        NOP
        PerformR E-P1
        PerformR E-P1
        PerformR E-P1
        Stop 0
P1:     DbgEnterPara
        NOP
        ParaEndR 1
P2:     DbgEnterPara
        NOP
        Stop 0
$3
EOF2
}
prof PROF.zak PROF '        .dbgpara "P1", P1
        .dbgpara "P2", P2'
prof PLAIN.zak PLAIN ''

check "profile of a program with symbols" 0 "" "" -- "$cobexec" -p PROF
root=ZAKCOBOL-NX-Profile
pg=$root/Program
if has zakmon.xml "version=1.0 standalone=1" && has zakmon.xml "$root/Version=1" &&
   has zakmon.xml "$root/Has-Timer=1" && has zakmon.xml "$pg/Program-Name=PROF" &&
   has zakmon.xml "$pg/Call-Name=PROF" && has zakmon.xml "$pg/Has-Symbols=1" &&
   has zakmon.xml "$pg/Object-Code=ZakCode" && has zakmon.xml "$pg/Paragraph/Name=P1" &&
   has zakmon.xml "$pg/Paragraph/Count=3" && has zakmon.xml "$pg/Records-Sorted=0" &&
   lacks zakmon.xml "Name=P2"; then
  echo "ok   P1 counted three times, P2 left out"
fi
# The root's elements in their order, the trailer last.
"$xmlpaths" zakmon.xml | sed -n "s|^$root/\([A-Za-z-]*\)=.*|\1|p" | tr '\n' ' ' >"$work/order"
want="Version Runtime-Version Run-Date Has-Timer Program Usecs-Per-Tick User-Time-Msecs System-Time-Msecs "
if [ "$(cat "$work/order")" = "$want" ]; then echo "ok   the root's elements in order"; else fail "root order: $(cat "$work/order")"; fi
date_text=$(value zakmon.xml "$root/Run-Date")
case "$date_text" in
  [A-Z][a-z][a-z]\ [A-Z][a-z][a-z]\ *[0-9]:[0-9][0-9]:[0-9][0-9]\ [0-9][0-9][0-9][0-9]) echo "ok   Run-Date in the ctime form" ;;
  *) fail "Run-Date '$date_text'" ;;
esac

rm -f zakmon.xml
check "-p0 reports every paragraph" 0 "" "" -- "$cobexec" -p0 PROF
if has zakmon.xml "$pg/Paragraph/Name=P2" && [ "$(count zakmon.xml "$pg/Paragraph/Count=0")" = 1 ] &&
   [ "$(count zakmon.xml "$pg/Paragraph/Ticks=0")" -ge 1 ]; then
  "$xmlpaths" zakmon.xml | grep -A2 -xF "$pg/Paragraph/Name=P2" >"$work/p2"
  if [ "$(sed -n 2p "$work/p2")" = "$pg/Paragraph/Count=0" ] && [ "$(sed -n 3p "$work/p2")" = "$pg/Paragraph/Ticks=0" ]; then
    echo "ok   P2 with Count 0 and Ticks 0"
  else
    fail "P2: $(cat "$work/p2")"
  fi
fi

rm -f zakmon.xml
check "profile of a program without symbols" 0 "" "" -- "$cobexec" -p PLAIN
if has zakmon.xml "$pg/Has-Symbols=0" && lacks zakmon.xml "Paragraph"; then echo "ok   no symbols, no paragraphs"; fi

# MAIN calls SUB, cancels it and calls it again: two records of SUB, each
# with its one call.
asm SUB.zak <<'EOF2'
        .program SUB
        .data
RC:     .value x"0000"
        .code
        Ext 4
EOF2
asm MAIN.zak <<'EOF2'
        .program MAIN
        .data
RC:     .value x"0000"
NAME:   .value "SUB"
        .desc
D-NAME: .descriptor type=10, size=3, at=NAME
        .code
        Call D-NAME
        Cancel D-NAME
        Call D-NAME
        Stop 0
EOF2
rm -f zakmon.xml
check "profile of a program called, cancelled and called again" 0 "" "" -- "$cobexec" -p MAIN
if [ "$(count zakmon.xml "$pg/Program-Name=SUB")" = 2 ] && [ "$(count zakmon.xml "$pg/Program-Name=MAIN")" = 1 ] &&
   [ "$(count zakmon.xml "$pg/Call-Count=1")" = 2 ]; then
  echo "ok   two records of SUB, one call each"
else
  fail "programs: $("$xmlpaths" zakmon.xml | grep -E 'Program-Name|Call-Count' | tr '\n' ' ')"
fi

# A_TRACE above 2 traces each program record.
check "the trace of AprintProfile" 0 "" "in AprintProfile()" -- env A_TRACE=3 "$cobexec" -p PROF

# ZAK_MON_FILE names the file; %p is the process id.
rm -f zakmon.xml
ZAK_MON_FILE='prof_%p.xml' "$cobexec" -p PROF >"$work/out" 2>"$work/err" &
pid=$!
wait "$pid"
if [ -f "prof_$pid.xml" ] && [ ! -f zakmon.xml ] && has "prof_$pid.xml" "$pg/Program-Name=PROF"; then
  echo "ok   ZAK_MON_FILE with the process id"
else
  fail "no prof_$pid.xml: $(ls)"
fi

# A file that cannot be written stops the start with its name and error.
check "profile file in a missing directory" 255 "" "nodir/p.xml: No such file or directory" -- \
  env ZAK_MON_FILE=nodir/p.xml "$cobexec" -p PROF

# A profile that is there before a run killed with SIGKILL stays whole.
asm LOOP.zak <<'EOF2'
        .program LOOP
        .data
RC:     .value x"0000"
        .code
AGAIN:  NOP
        Jmp AGAIN
EOF2
printf '<keep>earlier profile</keep>\n' >zakmon.xml
cp zakmon.xml "$work/before"
"$cobexec" -p LOOP >"$work/out" 2>"$work/err" </dev/null &
pid=$!
sleep 1
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if cmp -s zakmon.xml "$work/before"; then echo "ok   the earlier profile survives SIGKILL"; else fail "zakmon.xml changed: $(cat zakmon.xml)"; fi
rm -f zakmon.xml
ZAK_MON_FILE=made.xml "$cobexec" -p LOOP >"$work/out" 2>"$work/err" </dev/null &
pid=$!
sleep 1
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if [ ! -e made.xml ]; then echo "ok   the start-up check leaves no file of its own"; else fail "made.xml left behind"; fi

# Ticks: a loop of about a second of processor time (less in the
# optimised build) with either profile type.
src=$(dirname "$0")/../bench/bizloop.cas
# LINE-ITEM is the program's one paragraph symbol: every tick falls in it
# (the loop before it counts against the first paragraph).
sed -e 's/^N:      .value x"010000000F"/N:      .value x"000300000F"/' \
  -e 's/^        \.end$/        .dbgpara "LINE-ITEM", ITEM\n        .end/' "$src" >"$work/biz.cas"
grep -q 'dbgpara "LINE-ITEM"' "$work/biz.cas" || fail "no paragraph symbol for BIZLOOP"
"$objasm" "$work/biz.cas" -o BIZLOOP.zak || fail "assembling BIZLOOP"
for type in ASYNCH COUNTER; do
  rm -f zakmon.xml
  check "ticks with PROFILE_TYPE $type" 0 "*" "" -- env PROFILE_TYPE=$type "$cobexec" -p BIZLOOP
  ticks=$(value zakmon.xml "$pg/Program-Ticks")
  usecs=$(value zakmon.xml "$root/Usecs-Per-Tick")
  para_ticks=$("$xmlpaths" zakmon.xml | grep -A2 -xF "$pg/Paragraph/Name=LINE-ITEM" | sed -n "s|^$pg/Paragraph/Ticks=||p")
  if [ "${ticks:-0}" -gt 0 ] && [ "${para_ticks:-0}" = "$ticks" ] && [ "${usecs:-0}" -ge 5000 ] && [ "${usecs:-0}" -le 20000 ]; then
    echo "ok   $type: $ticks ticks of $usecs microseconds"
  else
    fail "$type: ticks '$ticks', paragraph ticks '$para_ticks', Usecs-Per-Tick '$usecs'"
  fi
done

e2e_finish
