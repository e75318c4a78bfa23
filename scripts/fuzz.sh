#!/usr/bin/env bash
# Builds the text message fuzz target with clang, libFuzzer and the
# sanitizers in build-fuzz, and runs it for a bounded time (default 60 s).
# New inputs go to a scratch corpus in the build directory; a crash input
# is saved there too and the run fails: copy it into fuzz/regressions/ to
# keep it as a regression case that every test run replays.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build-fuzz
work="$build/fuzz-run"

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZEM_FUZZ=ON -DZEM_SANITIZE=ON -DZEM_BUILD_TESTS=OFF -DZEM_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target text_fuzzer

mkdir -p "$work/corpus" "$work/artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "Fuzzing the text messages for ${seconds} s"
if ! "$build/fuzz/text_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=4096 \
    -dict=fuzz/text.dict -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
    "$work/corpus" fuzz/corpus fuzz/regressions; then
  echo "The fuzz target found a fault; its input is in $work/artifacts/." >&2
  echo "Copy it into fuzz/regressions/ once mended, so every test run replays it." >&2
  exit 1
fi
