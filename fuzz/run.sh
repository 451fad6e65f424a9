#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build side by side, each for SECONDS (default 60) from its committed
# corpus in fuzz/corpus/NAME/. What a fuzzer finds new goes to a scratch folder, never into the
# tree; a crash, a hang or a leak leaves its reproducer in BUILD/fuzz-artifacts/ and fails the run,
# naming the reproducer and the command that runs it again.
# usage: fuzz/run.sh BUILD [SECONDS]
set -u
build=$(cd "${1:?usage: fuzz/run.sh BUILD [SECONDS]}" && pwd)
seconds=${2:-60}
corpora=$(cd "$(dirname "$0")" && pwd)/corpus
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/veldrix-fuzz.XXXXXX") || exit 1

pids=()
names=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

for fuzzer in "$build"/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer" _fuzz)
  [ -d "$corpora/$name" ] || { echo "fuzz: no corpus for $name in $corpora" >&2; exit 1; }
  mkdir -p "$work/$name/new" "$work/$name/tmp"
  rm -f "$artifacts/$name"-*
  # No input may take 30 s, 2.5 GB in all or 512 MB in one allocation. The programs' own output goes
  # nowhere (-close_fd_mask); libFuzzer's and the sanitizers' reports stay on the log.
  TMPDIR=$work/$name/tmp "$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -malloc_limit_mb=512 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$work/$name/new" "$corpora/$name" \
    > "$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
[ ${#pids[@]} -gt 0 ] || { echo "fuzz: no fuzzers in $build/fuzz (build the target fuzzers)" >&2; exit 1; }

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    echo "fuzz: $name: ${runs:-?} inputs in ${seconds} s, nothing found"
    for slow in "$artifacts/$name"-slow-unit-*; do
      [ -e "$slow" ] && echo "fuzz: $name: a slow input (over 10 s), kept as $slow"
    done
  else
    status=1
    echo "fuzz: $name FAILED; the end of its log:" >&2
    tail -n 40 "$work/$name.log" >&2
    for reproducer in "$artifacts/$name"-{crash,leak,timeout,oom}-*; do
      [ -e "$reproducer" ] && echo "fuzz: $name: reproducer $reproducer (again: $build/fuzz/${name}_fuzz $reproducer)" >&2
    done
  fi
done
pids=()
exit $status
