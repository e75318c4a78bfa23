#!/usr/bin/env bash
# Installs what is needed, builds, and runs the demo patch on the simulated controller.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

if [ -x "$build/tools/zem-host/zem-host" ] && [ -f examples/demo.zem ]; then
  out="$PWD/out/demo"
  mkdir -p "$out"
  "$build/tools/zem-host/zem-host" --plugin "$build/qor_zem.so" --sim "$out" examples/demo.zem
  echo "The frames the simulated display received are in: $out"
else
  echo "The demo patch comes with the qor_zem object and the command-line host; the build finished."
fi
