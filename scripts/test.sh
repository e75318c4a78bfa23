#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test: the Linux suite, the
# Windows platform functions under wine, and the fuzz targets.
#
# It prints one line per step and per test program, the failures with the
# first lines of their output, and a closing summary; every step's whole
# output is kept in a log file, named in its line (build-asan/test-logs/,
# build-win/test-logs/, build-fuzz/fuzz-run/). Every step runs even when an
# earlier one failed; the script fails when any did.
set -uo pipefail
cd "$(dirname "$0")/.."

build=build-asan
logs="$build/test-logs"
mkdir -p "$logs"
failed_steps=()

# Runs a step with its output in a log; on failure shows the log's end.
quiet_step() {
  local label="$1" log="$2"
  shift 2
  local start=$SECONDS
  if "$@" >"$log" 2>&1; then
    echo "$label: ok ($((SECONDS - start)) s, log: $log)"
    return 0
  fi
  tail -n 40 "$log" | sed 's/^/    | /'
  echo "$label: FAILED (log: $log)"
  return 1
}

if ! quiet_step deps "$logs/deps.log" bash scripts/install-deps.sh; then
  exit 1
fi
if ! quiet_step configure "$logs/configure.log" \
    cmake -S . -B "$build" -DZEM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug; then
  exit 1
fi
if ! quiet_step build "$logs/build.log" cmake --build "$build" -j "$(nproc)"; then
  grep -E ': (fatal )?error|Error [0-9]' "$logs/build.log" | head -n 20 | sed 's/^/    | /'
  exit 1
fi

# umockdev is preloaded into the controller tests; ASan must then accept
# not being first, and the leaks inside glib and umockdev are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:verify_asan_link_order=0}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "linux tests: running (one line per test program follows)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" >"$logs/ctest.log" 2>&1
linux_summary="$(bash scripts/ctest-report.sh "$build" "$logs/ctest.log" "linux tests")" || failed_steps+=("linux tests")
echo "$linux_summary"

# The Windows platform functions: cross-built and run under wine.
windows=ok
bash scripts/test-windows.sh || { windows=FAILED; failed_steps+=(windows); }

# The fuzz targets, with clang and libFuzzer, for a bounded time shared among them.
fuzz=ok
bash scripts/fuzz.sh "${ZEM_FUZZ_SECONDS:-60}" || { fuzz=FAILED; failed_steps+=(fuzz); }

# One closing line for the whole run.
linux_counts="${linux_summary##*$'\n'}"
echo "summary: ${linux_counts%% (full output*}; windows: $windows; fuzz: $fuzz"
if [ ${#failed_steps[@]} -gt 0 ]; then
  echo "FAILED: ${failed_steps[*]}"
  exit 1
fi
