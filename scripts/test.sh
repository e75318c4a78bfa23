#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build-asan
cmake -S . -B "$build" -DZEM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j "$(nproc)"

# umockdev is preloaded into the controller tests; ASan must then accept
# not being first, and the leaks inside glib and umockdev are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:verify_asan_link_order=0}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" | tee "$summary"

# The Windows platform functions: cross-built and run under wine.
bash scripts/test-windows.sh

# The text message fuzz target, with clang and libFuzzer, for a bounded time.
bash scripts/fuzz.sh "${ZEM_FUZZ_SECONDS:-60}"

# One closing line for the whole run: the Linux suite's counts (the Windows
# suite and the fuzz run above have already failed the script if they failed).
total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$summary" | tail -n 1)
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of .*/\1/p' "$summary" | tail -n 1)
echo "tests: $((total - failed)) passed, $failed failed"
