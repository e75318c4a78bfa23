#!/usr/bin/env bash
# Builds the text message fuzz target with clang, libFuzzer and the
# sanitizers in build-fuzz, and runs it for a bounded time (default 60 s).
# New inputs go to a scratch corpus in the build directory; a crash input
# is saved there too and the run fails: copy it into fuzz/regressions/ to
# keep it as a regression case that every test run replays.
#
# libFuzzer's report goes to build-fuzz/fuzz-run/fuzz.log and the host's
# console lines to build-fuzz/fuzz-run/console.log; the script prints one
# line when the run is clean, and the fault's report when it is not.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build-fuzz
work="$build/fuzz-run"
log="$work/fuzz.log"

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZEM_FUZZ=ON -DZEM_SANITIZE=ON -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build "$build" -j "$(nproc)" --target text_fuzzer >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "The fuzz target did not build; the whole log is $build/build.log." >&2
  exit 1
fi

mkdir -p "$work/corpus" "$work/artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ZEM_FUZZ_CONSOLE="$work/console.log"

if ! "$build/fuzz/text_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=4096 \
    -dict=fuzz/text.dict -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" fuzz/corpus fuzz/regressions >"$log" 2>&1; then
  # The report starts at the sanitizer's or libFuzzer's first error line.
  sed -n '/^==[0-9]*==\|^[^ ]*ERROR\|deadly signal\|runtime error/,$p' "$log" | head -n 120 >&2
  echo "The fuzz target found a fault; its input is in $work/artifacts/ (the whole report: $log)." >&2
  echo "Copy it into fuzz/regressions/ once mended, so every test run replays it." >&2
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz: ${runs:-?} inputs in ${seconds} s, no fault (report: $log, console: $ZEM_FUZZ_CONSOLE)"
