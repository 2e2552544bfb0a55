#!/usr/bin/env bash
# Prints the address of the Debian archive that this machine's own apt sources
# already use for the release CODENAME, so that the backports suite is taken
# from the same mirror or proxy. Reads deb822 files (*.sources) and one-line
# lists (sources.list, *.list) below APT_DIR (default /etc/apt). Prints nothing
# and exits 1 when no source names that release.
#
# Usage: debian_mirror.sh CODENAME [APT_DIR]
set -euo pipefail

codename=$1
apt_dir=${2:-/etc/apt}

files=()
[ -f "$apt_dir/sources.list" ] && files+=("$apt_dir/sources.list")
for f in "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
  [ -f "$f" ] && files+=("$f")
done
[ ${#files[@]} -gt 0 ] || exit 1

for f in "${files[@]}"; do
  case "$f" in
  *.sources)
    # deb822: stanzas separated by blank lines; fields may continue on
    # indented lines; comments start with '#'.
    awk -v want="$codename" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " want " ") && enabled != "no") {
          n = split(uris, u, " ")
          if (n > 0) { print u[1]; found = 1; exit }
        }
        types = ""; suites = ""; uris = ""; enabled = ""; last = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (last == "uris") uris = uris " " $0; else if (last == "suites") suites = suites " " $0; next }
      {
        key = tolower(substr($0, 1, index($0, ":") - 1)); val = substr($0, index($0, ":") + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", val); gsub(/[ \t]+/, " ", val)
        last = key
        if (key == "types") types = val
        else if (key == "suites") suites = val
        else if (key == "uris") uris = val
        else if (key == "enabled") enabled = tolower(val)
      }
      END { if (!found) flush() }
    ' "$f"
    ;;
  *)
    # One-line form: deb [options] URI SUITE COMPONENTS...
    awk -v want="$codename" '
      /^[ \t]*#/ { next }
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == want) { print $i; exit }
      }
    ' "$f"
    ;;
  esac
done | head -n 1 | grep . || exit 1
