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

# Sets cob to the COBOL source of benchmark NAME for the timing peer:
# $NAME_COB (NAME in capitals) when set, else NAME.cob beside these scripts.
# Empty when neither is a file.
# usage: peer_source NAME
peer_source() {
  src_upper=$(echo "$1" | tr a-z A-Z)
  eval "cob=\${${src_upper}_COB:-}"
  if [ -z "$cob" ]; then
    if [ -f "$here/$1.cob" ]; then cob=$here/$1.cob; fi
  elif [ ! -f "$cob" ]; then
    echo "${src_upper}_COB=$cob: no such file" >&2
    cob=
  fi
}

# A row of the speed table that has no peer time: said on stderr, where a
# reader of the run sees it beside the times, and kept as a row of the
# summary, so that a missing ratio is never mistaken for one that was met.
# usage: peer_skipped NAME REASON
peer_skipped() {
  printf '%-10s peer         SKIPPED: %s\n' "$1" "$2"
  printf '*** %s: the peer did not run (%s); no ratio for this row ***\n' "$1" "$2" >&2
  if [ -n "${BENCH_SUMMARY:-}" ]; then
    echo "$1: PEER SKIPPED ($2), no ratio" >>"$BENCH_SUMMARY"
  fi
}
