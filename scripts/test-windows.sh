#!/usr/bin/env bash
# Cross-builds the Windows platform functions and their tests with mingw-w64
# and runs the tests under wine on a virtual X display (Xvfb).
#
# The wine prefix lives under /tmp (ZEM_WINEPREFIX names another) and is
# made on the first run; later runs reuse it. The script ends every wine
# process it started, also when a test fails, and exits non-zero then.
#
# It prints one line per step and the test program's counts, with the
# failures' output; the whole output of each step is in build-win/test-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ZEM_WIN_BUILD:-build-win}"
logs="$build/test-logs"

export WINEPREFIX="${ZEM_WINEPREFIX:-/tmp/zem-wine-$(id -u)}"
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET or browser engine in the prefix: they are not needed and would be
# offered for download.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Settings of the prefix: no crash dialog (it would wait for a click that
# never comes), and one virtual desktop as large as the X screen, set here
# rather than with "explorer /desktop=", which hides the programs' exit codes.
write_settings() {
  cat > "$1" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1280x1024"
EOF
}

# Runs on the virtual display that xvfb-run provides.
run_tests() {
  settings="$(mktemp --suffix=.reg)"
  # wine processes left in the background would hold CTest's output open.
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -f "$settings"' EXIT
  mkdir -p "$WINEPREFIX"
  # A server left over from an interrupted run of this prefix would refuse the persistent one.
  wineserver -k >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1 || { echo "wineboot could not make $WINEPREFIX" >&2; exit 1; }
    wineserver -w
  fi
  wineserver -p
  write_settings "$settings"
  wine regedit /S "$(winepath -w "$settings")" >/dev/null 2>&1
  wine cmd /c exit 0 >/dev/null 2>&1
  ctest --test-dir "$build" --output-on-failure >"$logs/ctest.log" 2>&1 || true
  bash scripts/ctest-report.sh "$build" "$logs/ctest.log" "windows tests"
}

if [ "${1:-}" = "--on-display" ]; then
  run_tests
  exit
fi

# Runs a step with its output in a log; on failure shows the log's end.
quiet_step() {
  local label="$1" log="$2"
  shift 2
  if "$@" >"$log" 2>&1; then
    echo "$label: ok (log: $log)"
    return 0
  fi
  tail -n 40 "$log" | sed 's/^/    | /' >&2
  echo "$label: FAILED (log: $log)" >&2
  return 1
}

mkdir -p "$logs"
quiet_step "windows deps" "$logs/deps.log" bash scripts/install-deps.sh
quiet_step "windows configure" "$logs/configure.log" \
  cmake -S win -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo
quiet_step "windows build" "$logs/build.log" cmake --build "$build" -j "$(nproc)"
# 24-bit colour: at 16 bits the captured colours come back changed.
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --on-display
