#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own. Layers, lowest
# first: common, settings, store, csv/vcard/messaging/update, exchange, sync,
# session, gui/cli, app. Layers of one rank do not include each other.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
rank() {
  case $1 in
  common) echo 0 ;; settings) echo 1 ;; store) echo 2 ;;
  csv | vcard | messaging | update) echo 3 ;; exchange) echo 4 ;; sync) echo 5 ;; session) echo 6 ;;
  gui | cli) echo 7 ;; app) echo 8 ;;
  *) echo -1 ;;
  esac
}
status=0
while IFS= read -r file; do
  layer=${file#"$src"/}; layer=${layer%%/*}
  own=$(rank "$layer")
  while IFS= read -r included; do
    target=${included%%/*}
    other=$(rank "$target")
    [ "$other" -ge 0 ] || continue
    if [ "$other" -gt "$own" ] || { [ "$other" -eq "$own" ] && [ "$target" != "$layer" ]; }; then
      echo "$file includes $included, which is above its layer ($layer)" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.h' -o -name '*.cpp')
[ $status -eq 0 ] && echo "layering: every include points down"

# The core reports and the windows show: below gui nothing calls the facade's
# showMessage, and askYesNo only for the questions listed here, each a file and
# a word that its asking line holds. A new question mid-operation is added here
# on purpose, never by accident.
questions=(
  "session/session.cpp kMissingStoreQuestion"
  "session/session.cpp kEmptyStoreQuestion"
)
# Files still showing messages themselves, until their own change moves the
# words to the windows; each line goes once its file no longer needs it.
still_showing=(
)
core_status=0
while IFS= read -r file; do
  relative=${file#"$src"/}
  case $relative in common/user_interface.*) continue ;; esac
  while IFS= read -r hit; do
    line=${hit#*:}
    code=${line%%//*}
    if [[ $code =~ (^|[^A-Za-z_])showMessage[[:space:]]*\( ]]; then
      listed=0
      for allowed in "${still_showing[@]}"; do [ "$allowed" = "$relative" ] && listed=1; done
      if [ $listed -eq 0 ]; then
        echo "$relative:${hit%%:*} shows a message; the core reports and the window shows" >&2
        core_status=1
      fi
    fi
    if [[ $code =~ askYesNo[[:space:]]*\( ]]; then
      listed=0
      for question in "${questions[@]}"; do
        [ "${question%% *}" = "$relative" ] && [[ $code == *"${question#* }"* ]] && listed=1
      done
      if [ $listed -eq 0 ]; then
        echo "$relative:${hit%%:*} asks a question that is not listed in $(basename "$0")" >&2
        core_status=1
      fi
    fi
  done < <(grep -n -E 'showMessage|askYesNo' "$file" || true)
done < <(find "$src"/common "$src"/settings "$src"/store "$src"/csv "$src"/messaging "$src"/update "$src"/session "$src"/sync \
  -name '*.h' -o -name '*.cpp' 2>/dev/null)
[ $core_status -eq 0 ] && echo "layering: below gui only the listed questions reach the user"
[ $status -eq 0 ] && [ $core_status -eq 0 ]
