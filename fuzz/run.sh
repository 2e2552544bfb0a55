#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one on its seed corpus.
#   bash fuzz/run.sh [seconds per target] [target...]
# The test command runs every target for 20 s; for a long hunt give hours,
# e.g. `bash fuzz/run.sh 14400`. FUZZ_RUNS=<n> runs each target for n
# executions instead of a time. Any finding fails the run; its input is left
# in build-fuzz/findings/<target>/ to be mended and then kept in
# fuzz/corpus/<target>/ as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_csv fuzz_ini fuzz_settings_file fuzz_base64 fuzz_version_page fuzz_vcard fuzz_dav_answer)
fi

jobs=$(nproc)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_FUZZ=ON \
  -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"

if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); else limit=(-max_total_time="$seconds"); fi
failed=0
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the repository keeps only the seeds
  # and the regression cases.
  work=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$work" "$findings"
  echo "== $target"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/$target" "${limit[@]}" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" 2>build-fuzz/$target.log; then
    tail -40 "build-fuzz/$target.log" >&2
    echo "fuzz: $target found a fault; its input is in $findings/" >&2
    failed=1
  fi
  grep -E '^stat::number_of_executed_units|^Done ' "build-fuzz/$target.log" || true
done
exit $failed
