#!/usr/bin/env bash
# Installs the build into a scratch prefix, as the package does, and checks
# that tolvane-cli, its manual page and its bash completion are there and that
# the installed program makes a data folder from the installed default
# settings, in a fresh home without a display.
#
# Usage: cli_install_test.sh BUILD_FOLDER
set -uo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "cmake --install"
}
for file in bin/tolvane-cli share/man/man1/tolvane-cli.1.gz share/bash-completion/completions/tolvane-cli; do
  [ -e "$work/usr/$file" ] || fail "not installed: $file"
done
zcat "$work/usr/share/man/man1/tolvane-cli.1.gz" | grep -q '^\.TH TOLVANE-CLI 1' || fail "manual page"
bash -n "$work/usr/share/bash-completion/completions/tolvane-cli" || fail "completion is no bash"

mkdir -p "$work/home"
cli() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$work/home" "$work/usr/bin/tolvane-cli" "$@"
}
printf 'install pw\n' | cli --password-stdin init >"$work/out" 2>"$work/err" || fail "init: $(cat "$work/err")"
[ -f "$work/home/.local/share/tolvane/data.db" ] || fail "init made no data.db in the home's data folder"
printf 'install pw\n' | cli --password-stdin categories >"$work/out" 2>"$work/err" || fail "categories: $(cat "$work/err")"
[ "$(cat "$work/out")" = "General" ] || fail "categories printed: $(cat "$work/out")"
cli --help | grep -q '^Exit codes: 0 done, 1 failed' || fail "--help names no exit codes"

[ $failures -eq 0 ] && echo "tolvane-cli installs with its manual page and completion"
exit $((failures > 0))
