#!/usr/bin/env bash
# Runs the built program the way a user would from a terminal: --help and
# --version answer without a display and without touching any data folder; a
# wrong option is refused, also without creating one.
#
# Usage: command_line_test.sh PROGRAM VERSION
set -uo pipefail

program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/elsewhere"
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# run [ENV...] -- ARGS: the program from another folder, with a fresh home and
# no display, so that anything it creates shows up in $work.
run() {
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  (cd "$work/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u QT_QPA_PLATFORM \
    HOME="$work/home" "${env[@]}" "$program" "$@" >"$work/out" 2>"$work/err")
}

nothing_written() {
  local written
  written=$(cd "$work" && find home elsewhere -mindepth 1 | tr '\n' ' ')
  [ -z "$written" ] || fail "$1: files were written: $written"
}

run -- --version
rc=$?
[ $rc -eq 0 ] || fail "--version: exit $rc: $(cat "$work/err")"
[ "$(cat "$work/out")" = "tolvane $version" ] || fail "--version printed '$(cat "$work/out")'"
nothing_written --version

run -- --help
rc=$?
[ $rc -eq 0 ] || fail "--help: exit $rc: $(cat "$work/err")"
for word in --data-dir --version --help file; do
  grep -q -- "$word" "$work/out" || fail "--help does not mention $word"
done
nothing_written --help

run QT_QPA_PLATFORM=offscreen -- --no-such-option
rc=$?
[ $rc -eq 2 ] || fail "unknown option: exit $rc"
grep -q -- "no-such-option" "$work/err" || fail "unknown option not named: $(cat "$work/err")"
nothing_written "unknown option"

# One contacts file is taken (it opens in the import preview); a second is not.
run QT_QPA_PLATFORM=offscreen -- first.vcf stray-argument
rc=$?
[ $rc -eq 2 ] || fail "stray argument: exit $rc"
grep -q -- "stray-argument" "$work/err" || fail "stray argument not named: $(cat "$work/err")"
nothing_written "stray argument"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
