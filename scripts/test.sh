#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the full build, then the
# core tests again under AddressSanitizer + UndefinedBehaviorSanitizer, then
# every fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
# Windows are driven headless; nothing needs a display.
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON \
  -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L core --output-on-failure -j "$jobs" --timeout 600)

bash fuzz/run.sh 20
