#!/usr/bin/env bash
# Builds the fuzzers (the fuzz preset: clang, libFuzzer, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60), starting from its seed files and
# from the corpus that earlier runs left in build/fuzz/corpus/. A crash, leak, hang (10 s
# on one input), undefined behaviour, over-large allocation or failed check is a finding:
# the input is kept in build/fuzz/findings/ and the script fails. Further arguments name
# the fuzzers to run (wav ogg image shader script options ...); the default is all.
#   scripts/fuzz.sh 600 ogg image
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ $# -gt 0 ] && shift

scripts/setup.sh fuzz
dir=build/fuzz
mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for bin in "$dir"/tests/fuzz/*_fuzzer; do
    [ -x "$bin" ] && names+=("$(basename "$bin" _fuzzer)")
  done
fi
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no fuzzers in $dir/tests/fuzz" >&2
  exit 1
fi

# One fuzzer: its log in build/fuzz/logs/NAME.log, a line of figures on success.
run() {
  local name="$1" log="$dir/logs/$1.log" corpus="$dir/corpus/$1"
  mkdir -p "$corpus"
  if ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
     "$dir/tests/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$dir/findings/$name-" "$corpus" "$dir/seeds/$name" \
       >"$log" 2>&1; then
    local runs cov
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    cov="$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)"
    echo "fuzz: $name: ${runs:-?} runs in ${seconds} s, $cov, corpus $(ls "$corpus" | wc -l) files, no finding"
  else
    echo "fuzz: $name: FINDING (input kept in $dir/findings/, log $log):"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*check failed|.*runtime error|    #[0-9]+ )' "$log" | head -40 || tail -40 "$log"
    return 1
  fi
}

# Half the cores, so that the fuzzers do not starve each other.
jobs=$(( $(nproc) / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
passed=0
failed=0
pids=()
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run "$name" > "$dir/logs/$name.summary" &
  pids+=($!)
done
for i in "${!names[@]}"; do
  if wait "${pids[$i]}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  cat "$dir/logs/${names[$i]}.summary"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
