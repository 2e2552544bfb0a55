#!/usr/bin/env bash
# Sets everything up, builds, and starts Tolvane from its data folder.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

bash "$repo/scripts/setup.sh"
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build" -j "$(nproc)"

data="${XDG_DATA_HOME:-$HOME/.local/share}/tolvane"
mkdir -p "$data"
chmod 700 "$data"
if [ ! -e "$data/settings.bin" ]; then
  install -m 600 "$repo/build/default/settings.bin" "$data/settings.bin"
fi

program="$repo/build/src/app/tolvane"
if [ ! -x "$program" ]; then
  echo "run: $program was not built" >&2
  exit 1
fi

cd "$data"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Tolvane on a virtual X display (Xvfb)."
  exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
