#!/usr/bin/env bash
# The maker of the default settings file, run as the build runs it: the file it
# writes opens under the default program password and no other, a missing
# argument and an unwritable place are refused with a message.
#
# Usage: make_settings_test.sh MAKER CLI DEFAULT_PASSWORD
set -uo pipefail

maker=$1
cli=$2
default_password=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

mkdir -m 700 "$work/data"
"$maker" "$work/data/settings.bin" || fail "the maker failed"
[ -s "$work/data/settings.bin" ] || fail "no settings file written"

settings() { printf '%s\n' "$1" | "$cli" --data-dir "$work/data" --password-stdin settings smtp-host >/dev/null 2>&1; }
settings "$default_password" || fail "the default password does not open the file"
settings "not-the-default" && fail "another password opens the file"

"$maker" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a missing argument is not a usage error"

mkdir "$work/read-only" && chmod 500 "$work/read-only"
if [ "$(id -u)" -ne 0 ]; then
  "$maker" "$work/read-only/settings.bin" 2>"$work/err" && fail "an unwritable place is written"
  grep -q "cannot write" "$work/err" || fail "no message for an unwritable place: $(cat "$work/err")"
fi
"$maker" "$work/missing/folder/settings.bin" 2>"$work/err" && fail "a missing folder is written"
grep -q "cannot write" "$work/err" || fail "no message for a missing folder: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "make_settings: all checks passed"
