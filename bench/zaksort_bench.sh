#!/bin/sh
# The sort utility against sort(1): seeded files of 100-byte records (99
# characters of [A-Za-z0-9] and a line feed, a random 10-byte key first),
# sorted on the key by LC_ALL=C sort -s with its default parallelism, with
# --parallel=1 and with --parallel=1 -S 2M, and by zaksort with its default
# chunk and with a chunk that holds every record. Each runs ROUNDS times and
# the best wall time counts (the machine may be shared); the resident size
# is /usr/bin/time's maximum. The files are not kept.
# usage: zaksort_bench.sh ZAKSORT [RECORDS [ROUNDS]]   (RECORDS 10000000 for the large run)
set -u
zaksort=$(realpath "$1")
records=${2:-1000000}
rounds=${3:-3}
. "$(cd "$(dirname "$0")" && pwd)/summary.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
cd "$work" || exit 1

# The records, from a seeded generator: the same file on every run.
python3 - "$records" <<'PY'
import random, sys
n = int(sys.argv[1])
cs = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
table = bytes(cs[i % 62] for i in range(256))
r = random.Random(20261227)
with open("in", "wb") as f:
    for done in range(0, n, 100000):
        k = min(100000, n - done)
        text = r.randbytes(99 * k).translate(table)
        f.write(b"".join(text[i:i + 99] + b"\n" for i in range(0, 99 * k, 99)))
PY

timer=/usr/bin/time
[ -x "$timer" ] || timer=""
# run NAME OUT COMMAND...: best wall time and the largest resident size.
run() {
  name=$1 out=$2
  shift 2
  best="" rss=0
  r=0
  while [ "$r" -lt "$rounds" ]; do
    rm -f "$out" SYSOUT
    if [ -n "$timer" ]; then
      "$timer" -f '%e %M' -o t.txt "$@" >/dev/null 2>err.txt || { echo "$name failed:" >&2; cat err.txt >&2; return 1; }
      read -r t m <t.txt
    else
      s=$(date +%s.%N); "$@" >/dev/null 2>err.txt || return 1; e=$(date +%s.%N)
      t=$(echo "$s $e" | awk '{ printf "%.2f", $2 - $1 }'); m=0
    fi
    if [ -z "$best" ]; then best=$t; else best=$(echo "$best $t" | awk '{ print ($2 < $1) ? $2 : $1 }'); fi
    [ "$m" -gt "$rss" ] && rss=$m
    r=$((r + 1))
  done
  echo "$name|$best $rss" | tr '|' ' ' >>results.txt
  printf '%-36s %8.2f s %10d KB\n' "$name" "$best" "$rss"
}

# A chunk that holds every record, in whole megabytes.
all_mb=$(( (records * 100 + 1048575) / 1048576 + 1 ))
cmd='SORT FIELDS=(1,10,CH,A) USE in RECORD F 100 GIVE out'
echo "zaksort benchmark: $records records of 100 bytes, best of $rounds"
: >results.txt
run "sort -s (default parallel)" ref.txt sh -c 'sort -s -t "~" -k1.1,1.10 in >ref.txt'
same=yes
# same FILE: compared with sort(1)'s output, then removed (the large run
# would otherwise keep several gigabytes).
same() { cmp -s ref.txt "$1" || { echo "$1 differs from sort(1)'s output"; same=no; }; rm -f "$1"; }
run "sort -s --parallel=1" ref1.txt sh -c 'sort -s --parallel=1 -t "~" -k1.1,1.10 in >ref1.txt'
same ref1.txt
run "sort -s --parallel=1 -S 2M" ref2.txt sh -c 'sort -s --parallel=1 -S 2M -t "~" -k1.1,1.10 in >ref2.txt'
same ref2.txt
run "zaksort (ZAKSORT_MEMORY default 2)" out "$zaksort" "$cmd"
same out
run "zaksort (ZAKSORT_MEMORY=$all_mb, one chunk)" out env ZAKSORT_MEMORY=$all_mb "$zaksort" "$cmd"
same out
echo "outputs identical: $same"
time_of() { awk -v k="$1" 'index($0, k) == 1 { print $(NF - 1) }' results.txt; }
z=$(time_of "zaksort (ZAKSORT_MEMORY default")
o=$(time_of "zaksort (ZAKSORT_MEMORY=")
s2=$(time_of "sort -s --parallel=1 -S 2M")
sd=$(time_of "sort -s (default")
echo "$z $s2 $o $sd" | awk '{ if ($2 > 0) printf "zaksort default / sort --parallel=1 -S 2M: %.2f\n", $1 / $2
                              if ($4 > 0) printf "zaksort one chunk / sort default:          %.2f\n", $3 / $4 }'
[ "$same" = yes ] || exit 1
summary "zaksort" "$z" "$s2" "sort --parallel=1 -S 2M"
