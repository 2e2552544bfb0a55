#!/usr/bin/env bash
# Kills the crash helper with SIGKILL in the middle of store creation, CSV
# import, CSV export, settings save, password change, the rewriting of an
# older settings file and the making of a new data folder (init), and checks after
# each kill what the next start finds. First at every fsync, rename and link
# the operation makes, one after the other; then at random moments.
#   crash_trials.sh <crash_helper> [random trials per operation]
# TOLVANE_CRASH_SEED repeats the random moments of an earlier run.
set -u
helper=$1
trials=${2:-25}
seed=${TOLVANE_CRASH_SEED:-$(( (RANDOM << 15) | RANDOM ))}
RANDOM=$seed
echo "random seed: $seed (TOLVANE_CRASH_SEED=$seed repeats this run)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$helper" prepare "$work/base" "$work/fresh" "$work/older" >/dev/null || { echo "cannot prepare the trials"; exit 1; }

operations=(create import export save password migrate init)
calls=(fsync fdatasync rename renameat2 linkat link)
passed=0
failed=0
notes=0
rollbacks=0

# Copies the starting folder of an operation to $trial and sets $file.
setUp() {
  local operation=$1
  rm -rf "$work/trial"
  case $operation in
    create) cp -a "$work/fresh" "$work/trial" ;;
    migrate) cp -a "$work/older" "$work/trial" ;;
    init) mkdir -m 700 "$work/trial" ;;
    *) cp -a "$work/base" "$work/trial" ;;
  esac
  trial=$work/trial
  case $operation in
    import) file=$trial/in.csv ;;
    export) file=$trial/out.csv ;;
    *) file= ;;
  esac
}

judge() {
  local operation=$1 what=$2 result
  result=$("$helper" check "$operation" "$trial" $file 2>&1)
  if [[ $result == *"ROLLED BACK"* ]]; then rollbacks=$((rollbacks + 1)); fi
  if [[ $result == *NOTE* ]]; then
    notes=$((notes + 1))
    echo "$operation killed $what: ${result%%$'\n'*}"
  fi
  if [[ ${result##*$'\n'} == OK ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $operation killed $what: $result"
  fi
}

nowMs() { echo $(( $(date +%s%N) / 1000000 )); }

for operation in "${operations[@]}"; do
  # Every kill point the operation passes, until a run goes through unkilled.
  for call in "${calls[@]}"; do
    for ((n = 1; n <= 60; n++)); do
      setUp "$operation"
      rc=$( (TOLVANE_KILL_AT=$call:$n "$helper" "$operation" "$trial" $file >/dev/null 2>&1; echo $?) 2>/dev/null)
      if ((rc != 137)); then break; fi
      judge "$operation" "at $call #$n"
    done
  done

  # Random moments within the time an unkilled run takes.
  setUp "$operation"
  start=$(nowMs)
  "$helper" "$operation" "$trial" $file >/dev/null 2>&1
  span=$(( $(nowMs) - start + 1 ))
  for ((i = 1; i <= trials; i++)); do
    setUp "$operation"
    delay=$((RANDOM % span))
    {
      "$helper" "$operation" "$trial" $file >/dev/null 2>&1 &
      pid=$!
      sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
      kill -KILL "$pid" 2>/dev/null
      wait "$pid"
    } 2>/dev/null
    judge "$operation" "after ${delay} ms of ${span}"
  done
done

echo "$passed passed, $failed failed ($notes with a complete export under its temporary name," \
  "$rollbacks with a journal rolled back at the next start)"
# A kill inside the import's transaction leaves a hot journal; the trials must
# have seen the next start roll one back.
((failed == 0 && rollbacks > 0))
