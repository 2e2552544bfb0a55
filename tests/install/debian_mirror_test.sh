#!/usr/bin/env bash
# Runs the mirror derivation of scripts/debian_mirror.sh over sample apt
# source folders: each case writes its files into a fresh folder and names the
# address it expects, or nothing when the script must fail.
#
# Usage: debian_mirror_test.sh SCRIPT
set -uo pipefail

script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
case_dir=

# new_case NAME: starts a case with an empty apt folder.
new_case() {
  name=$1
  case_dir="$work/$name"
  mkdir -p "$case_dir/sources.list.d"
}

# expect ADDRESS: runs the script for bookworm; an empty ADDRESS means the
# script must print nothing and fail.
expect() {
  local want=$1 got rc
  got=$(bash "$script" bookworm "$case_dir" 2>&1)
  rc=$?
  if [ -z "$want" ]; then
    if [ $rc -eq 0 ] || [ -n "$got" ]; then
      echo "FAIL $name: expected no mirror, got '$got' (exit $rc)"
      failures=$((failures + 1))
      return
    fi
  elif [ $rc -ne 0 ] || [ "$got" != "$want" ]; then
    echo "FAIL $name: expected '$want', got '$got' (exit $rc)"
    failures=$((failures + 1))
    return
  fi
  echo "ok   $name"
}

new_case deb822-several-uris
cat >"$case_dir/sources.list.d/debian.sources" <<'S'
# The machine's own archive.
Types: deb
URIs: file:/srv/apt-mirror/debian file:/srv/apt-second/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
S
expect file:/srv/apt-mirror/debian

new_case deb822-security-stanza-first
cat >"$case_dir/sources.list.d/debian.sources" <<'S'
Types: deb
URIs: file:/srv/apt-security/debian-security
Suites: bookworm-security
Components: main

Types: deb deb-src
URIs: file:/srv/apt-mirror/debian
Suites: bookworm
Components: main
S
expect file:/srv/apt-mirror/debian

new_case deb822-continued-fields
cat >"$case_dir/sources.list.d/debian.sources" <<'S'
Types: deb
URIs:
 file:/srv/apt-mirror/debian
Suites: bookworm-updates
 bookworm
Components: main
S
expect file:/srv/apt-mirror/debian

new_case deb822-disabled-and-source-only
cat >"$case_dir/sources.list.d/debian.sources" <<'S'
Types: deb
URIs: file:/srv/apt-disabled/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: file:/srv/apt-source/debian
Suites: bookworm
Components: main
S
expect ""

new_case one-line
cat >"$case_dir/sources.list" <<'S'
# deb file:/srv/apt-commented/debian bookworm main
deb-src file:/srv/apt-source/debian bookworm main
deb file:/srv/apt-mirror/debian bookworm main contrib
S
expect file:/srv/apt-mirror/debian

new_case one-line-signed-by
cat >"$case_dir/sources.list.d/debian.list" <<'S'
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] file:/srv/apt-mirror/debian bookworm main
S
expect file:/srv/apt-mirror/debian

new_case one-line-several-options
cat >"$case_dir/sources.list.d/debian.list" <<'S'
deb [ arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg ] file:/srv/apt-mirror/debian bookworm main
S
expect file:/srv/apt-mirror/debian

new_case other-release-only
cat >"$case_dir/sources.list" <<'S'
deb file:/srv/apt-old/debian bullseye main
deb file:/srv/apt-mirror/debian bookworm-updates main
S
expect ""

new_case none-at-all
expect ""

if [ $failures -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
