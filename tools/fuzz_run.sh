#!/usr/bin/env bash
# Runs every fuzz target of the fuzz build for a fixed time, from its committed seed corpus.
# Fails when a target crashes, leaks, times out on one input or runs out of memory.
#
#   tools/fuzz_run.sh [--seconds N] [--jobs J] [--build DIR] [--out DIR] [TARGET...]
#
# --seconds  time per target (default 25)
# --jobs     targets run side by side (default: the number of CPUs this process may use)
# --build    the fuzz build folder (default build/fuzz; configure and build it with the fuzz preset)
# --out      keeps each target's grown corpus, log and crash files in DIR/<target>/ (default: a
#            temporary folder, removed afterwards); a later run with the same DIR goes on from there
# TARGET     only these targets (default: all those the build folder's fuzz_targets.txt lists)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=25
jobs=$(nproc)
build=build/fuzz
out=""
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    -*) echo "fuzz_run: unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done

list="$build/fuzz_targets.txt"
if [ ! -f "$list" ]; then
  echo "fuzz_run: $list missing: cmake --preset fuzz && cmake --build --preset fuzz" >&2
  exit 2
fi
keep=1
if [ -z "$out" ]; then
  out=$(mktemp -d)
  keep=0
fi
mkdir -p "$out"

# One target: its seeds and what it adds to them in $out/<name>/corpus.
run_one() {
  local name=$1 bin=$2 seeds=$3
  local dir="$out/$name"
  mkdir -p "$dir/corpus" "$dir/crashes"
  # The fuzzer works on a copy: the committed seeds are never rewritten.
  cp -n "$seeds"/* "$dir/corpus/" 2>/dev/null || true
  local rc=0
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/" "$dir/corpus" >"$dir/log.txt" 2>&1 || rc=$?
  local cov
  cov=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log.txt" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  local runs
  runs=$(grep -E '^stat::number_of_executed_units' "$dir/log.txt" | grep -oE '[0-9]+$' || echo 0)
  if [ "$rc" -eq 0 ]; then
    printf '%-28s ok    %-22s runs %s\n' "$name" "${cov:-cov: ?}" "$runs"
  else
    printf '%-28s FAIL  exit %s, see %s\n' "$name" "$rc" "$dir/log.txt"
    grep -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|SUMMARY|runtime error|Test unit written' "$dir/log.txt" | head -8 | sed 's/^/    /'
    return 1
  fi
}
export -f run_one
export seconds out

selected=$(mktemp)
trap 'rm -f "$selected"; [ "$keep" -eq 1 ] || rm -rf "$out"' EXIT
while read -r name bin seeds; do
  [ -n "$name" ] || continue
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  echo "$name $bin $seeds" >>"$selected"
done <"$list"
count=$(wc -l <"$selected")
echo "fuzz_run: $count targets, ${seconds} s each, $jobs at a time"
if xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _ <"$selected"; then
  echo "fuzz_run: all $count targets passed"
else
  keep=1
  echo "fuzz_run: a target failed; logs and crash inputs are in $out" >&2
  exit 1
fi
