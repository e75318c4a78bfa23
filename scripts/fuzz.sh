#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the sanitizers in
# build-fuzz, and runs one of them, or all of them one after another, for
# a bounded time (default 60 s in all, shared evenly when all run).
#
#     bash scripts/fuzz.sh [SECONDS] [TARGET|all]
#
# Targets (fuzz/Fuzz_Targets.h): text, record, object, script. Each starts
# from its seed corpus (fuzz/corpus/TARGET) and its saved crash inputs
# (fuzz/regressions/TARGET); new inputs go to a scratch corpus in the build
# directory, kept between runs. A crash input is saved there too and the run
# fails: copy it into fuzz/regressions/TARGET/ once mended, so that every
# test run replays it.
#
# For each target libFuzzer's report goes to build-fuzz/fuzz-run/TARGET/fuzz.log
# and the host's console lines to console.log beside it; the script prints
# one line per target (inputs, inputs a second, edges reached) when the run
# is clean, and the fault's report when it is not.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(text record object script)
seconds="${1:-60}"
which="${2:-all}"
if [ "$which" = all ]; then
  chosen=("${targets[@]}")
elif [[ " ${targets[*]} " == *" $which "* ]]; then
  chosen=("$which")
else
  echo "usage: $0 [SECONDS] [TARGET|all]; targets: ${targets[*]}" >&2
  exit 2
fi
share=$(( seconds / ${#chosen[@]} ))
[ "$share" -ge 1 ] || share=1

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZEM_FUZZ=ON -DZEM_SANITIZE=ON -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
programs=()
for name in "${chosen[@]}"; do programs+=("${name}_fuzzer"); done
if ! cmake --build "$build" -j "$(nproc)" --target "${programs[@]}" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "The fuzz targets did not build; the whole log is $build/build.log." >&2
  exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Longest input per target: message lists; a record and its steps; a
# script with a picture file.
max_len() {
  case "$1" in
    record) echo 16384 ;;
    script) echo 65536 ;;
    *) echo 8192 ;;
  esac
}

# The object target ends display processes by name under the DAW's regime;
# it runs as the first process of a PID namespace of its own, where it
# fuzzes that regime (elsewhere it leaves it out).
launcher() {
  if [ "$1" = object ]; then echo tests/support/private_pids.sh; fi
}

# Edges reached: libFuzzer's last "cov:" count, of all the edges it instruments.
report_line() {
  local name="$1" log="$2" runs rate edges total
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | sed 's/cov: //')
  total=$(sed -n 's/^INFO: Loaded [0-9]* PC tables (\([0-9]*\) PCs).*/\1/p' "$log" | awk '{ s += $1 } END { print s }')
  echo "fuzz $name: ${runs:-?} inputs in $share s (${rate:-?}/s), ${edges:-?} of ${total:-?} edges, no fault (report: $log)"
}

# One fuzzer a target, one after another: no other process adds to a
# corpus while it runs, so it never reads its folders again (-reload=0).
failed=0
for name in "${chosen[@]}"; do
  work="$build/fuzz-run/$name"
  log="$work/fuzz.log"
  mkdir -p "$work/corpus" "$work/artifacts" "fuzz/regressions/$name"
  dict=()
  if [ -f "fuzz/$name.dict" ]; then dict=(-dict="fuzz/$name.dict"); fi
  if ! ZEM_FUZZ_CONSOLE="$work/console.log" $(launcher "$name") "$build/fuzz/${name}_fuzzer" \
      -max_total_time="$share" -max_len="$(max_len "$name")" -timeout=20 -rss_limit_mb=4096 -reload=0 \
      "${dict[@]}" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
      "$work/corpus" "fuzz/corpus/$name" "fuzz/regressions/$name" >"$log" 2>&1; then
    # The report starts at the sanitizer's or libFuzzer's first error line.
    sed -n '/^==[0-9]*==\|^[^ ]*ERROR\|deadly signal\|runtime error\|fuzz: /,$p' "$log" | head -n 120 >&2
    echo "fuzz $name: a fault; its input is in $work/artifacts/ (the whole report: $log)." >&2
    echo "Copy it into fuzz/regressions/$name/ once mended, so that every test run replays it." >&2
    failed=1
    continue
  fi
  report_line "$name" "$log"
done
exit "$failed"
