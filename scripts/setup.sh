#!/usr/bin/env bash
# Installs everything Tolvane needs to build, run and test on Debian 12.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev
  libssl-dev openssl libcurl4-openssl-dev libpugixml-dev
  libgtest-dev googletest libbenchmark-dev
  libsodium-dev appstream dpkg-dev file
  clang libfuzzer-14-dev clang-format clang-tidy
  xvfb xauth xdotool python3 python3-aiosmtpd python3-vobject
  debhelper lintian librsvg2-bin qt6-l10n-tools qt6-translations-l10n
  radicale vdirsyncer
  dbus
  libidn2-dev
)
BACKPORTS_PACKAGES=(libsqlcipher-dev)

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

missing=()
for p in "${PACKAGES[@]}" "${BACKPORTS_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# SQLCipher must be 4.x: the main suite's 3.4 uses another file format.
sqlcipher_ok() {
  local v
  v=$(dpkg-query -W -f='${Version}' libsqlcipher-dev 2>/dev/null || true)
  [ -n "$v" ] && dpkg --compare-versions "$v" ge 4.5
}

if [ ${#missing[@]} -eq 0 ] && sqlcipher_ok; then
  exit 0
fi

. /etc/os-release
codename=${VERSION_CODENAME:-bookworm}
list=/etc/apt/sources.list.d/${codename}-backports.list
if ! grep -rqs "${codename}-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The backports suite comes from the mirror this machine already uses.
  if ! mirror=$(bash "$(dirname "$0")/debian_mirror.sh" "$codename"); then
    echo "setup: no apt source for Debian ${codename} found in /etc/apt; add one, then run this again" >&2
    exit 1
  fi
  echo "deb ${mirror} ${codename}-backports main" | "${SUDO[@]}" tee "$list" >/dev/null
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${PACKAGES[@]}"
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends -t "${codename}-backports" "${BACKPORTS_PACKAGES[@]}"

if ! sqlcipher_ok; then
  echo "setup: libsqlcipher-dev 4.x could not be installed" >&2
  exit 1
fi
