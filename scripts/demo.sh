#!/usr/bin/env bash
# Installs what is needed, builds, and runs the demo patch on the simulated
# controller. Every frame the display receives is written as a PNG picture.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target qor_zem zem-host

out="$PWD/out/demo"
mkdir -p "$out"
# Frames of an earlier run would mix with this one's.
rm -f "$out"/frame-*.png "$out"/frame-*.raw
"$build/tools/zem-host/zem-host" --plugin "$build/qor_zem.so" --sim "$out" examples/demo.zem
echo
echo "The frames the simulated display received are in: $out"
echo "(frame-000001.png is the first; the demo's steps are described in examples/demo.zem)"
