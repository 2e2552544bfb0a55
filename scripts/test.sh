#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the full build, the lint
# (formatting and clang-tidy), then the core tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the
# messaging tests under ThreadSanitizer, the Debian package (a Release build,
# not tested: it is there for the optimizer's warnings; then lintian), then
# every fuzz target for a bounded time. Warnings are errors in all the builds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
# Windows are driven headless; nothing needs a display.
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_WERROR=ON
cmake --build build -j "$jobs"
# Formatting and clang-tidy over the build's sources (a few minutes).
bash scripts/lint.sh build
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON -DTOLVANE_WERROR=ON \
  -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L core --output-on-failure -j "$jobs" --timeout 600)

# The messaging workers and the hand-back of work off the window thread again
# under ThreadSanitizer (their suites are named Messaging* and BackgroundTask*).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_TSAN=ON -DTOLVANE_WERROR=ON \
  -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target \
  messaging_workers_test messaging_texts_test messaging_smtp_test messaging_sms_test background_task_test
tsan_suppressions="$PWD/scripts/tsan.supp"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$tsan_suppressions" \
  ctest -R 'Messaging|BackgroundTask' --output-on-failure -j "$jobs" --timeout 600)

# The Debian package: a Release build with warnings as errors (for the
# optimizer's warnings), then lintian and the AppStream check on the package.
DEB_BUILD_OPTIONS="parallel=$jobs" bash scripts/build_package.sh build-deb

bash fuzz/run.sh 20
