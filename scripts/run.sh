#!/usr/bin/env bash
# Sets everything up, builds, and starts Tolvane. The program finds (and on the
# first start creates) its own data folder; arguments are passed on to it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

bash "$repo/scripts/setup.sh"
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build" -j "$(nproc)"

program="$repo/build/bin/tolvane"
if [ ! -x "$program" ]; then
  echo "run: $program was not built" >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Tolvane on a virtual X display (Xvfb)."
  exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
