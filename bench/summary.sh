# Sourced by the benchmark scripts: one summary line per row of the speed
# table, "NAME: ours X s, peer Y s, ratio Z (ours / peer, peer WHO)",
# printed and, when BENCH_SUMMARY names a file (make bench sets it), added
# to that file, so that the run ends with every row together.
# usage: summary NAME OURS PEER WHO
summary() {
  line=$(echo "$2 $3" | awk -v n="$1" -v p="$4" '{
    printf "%s: ours %.2f s, peer %.2f s, ratio %.2f (ours / peer, peer %s)\n", n, $1, $2, ($2 > 0 ? $1 / $2 : 0), p }')
  echo "$line"
  if [ -n "${BENCH_SUMMARY:-}" ]; then echo "$line" >>"$BENCH_SUMMARY"; fi
}
