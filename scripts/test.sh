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

ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The Windows platform functions: cross-built and run under wine.
bash scripts/test-windows.sh

# The text message fuzz target, with clang and libFuzzer, for a bounded time.
bash scripts/fuzz.sh "${ZEM_FUZZ_SECONDS:-60}"
