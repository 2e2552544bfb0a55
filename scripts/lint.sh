#!/usr/bin/env bash
# Checks the sources against the project's rules:
#  1. formatting: clang-format (.clang-format) over the C++ files of src/,
#     tests/, bench/ and fuzz/, changing nothing;
#  2. clang-tidy (.clang-tidy) once per source file of src/ in the build's
#     compile_commands.json, in parallel; with TOLVANE_LINT_TESTS=1 also the
#     files of tests/ (about twice the time: each includes gtest and often
#     Qt Widgets).
# Prints every finding once and fails when there is any.
#   scripts/lint.sh [build-folder]      (default: build)
# Set TOLVANE_LINT_FILES to an extended regular expression to check only the
# source files whose path matches it, e.g. TOLVANE_LINT_FILES=src/gui/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
jobs=$(nproc)
pattern=${TOLVANE_LINT_FILES:-.}
status=0

if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "lint: $build/compile_commands.json is missing; configure the build first" >&2
  exit 2
fi

started=$(date +%s)
echo "lint: formatting"
mapfile -t formatted < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | grep -E -- "$pattern" | sort)
unformatted=()
for file in "${formatted[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]} > 0)); then
  echo "lint: ${#unformatted[@]} file(s) not formatted as .clang-format says (clang-format -i FILE):"
  printf '  %s\n' "${unformatted[@]}"
  status=1
fi

echo "lint: clang-tidy with $jobs jobs"
# Each source file once, even when several targets compile it.
folders=src
[[ "${TOLVANE_LINT_TESTS:-0}" == 1 ]] && folders="src tests"
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$root" $folders <<'PY'
import json, os, sys
root = sys.argv[2]
folders = sys.argv[3:]
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.split(os.sep)[0] in folders and path.endswith(".cpp") and relative not in seen:
        seen.add(relative)
        print(relative)
PY
)
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | grep -E -- "$pattern" | sort)
report=$(mktemp)
trap 'rm -f "$report"' EXIT
# gcc's own warning options in the compile commands mean nothing to clang.
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option >"$report" 2>/dev/null ||
  true
# A header included by many files is reported once.
mapfile -t findings < <(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' "$report" | sed "s|^$root/||" | sort -u)
if ((${#findings[@]} > 0)); then
  echo "lint: ${#findings[@]} clang-tidy finding(s):"
  printf '  %s\n' "${findings[@]}"
  status=1
fi
echo "lint: ${#formatted[@]} files formatted-checked, ${#sources[@]} source files tidied, $(($(date +%s) - started)) s"
exit $status
