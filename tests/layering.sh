#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own. Layers, lowest
# first: common, settings, store, csv/vcard/messaging/update, session/exchange, gui, app.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
rank() {
  case $1 in
  common) echo 0 ;; settings) echo 1 ;; store) echo 2 ;;
  csv | vcard | messaging | update) echo 3 ;; session | exchange) echo 4 ;; gui) echo 5 ;; app) echo 6 ;;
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
    if [ "$other" -gt "$own" ] || { [ "$other" -eq "$own" ] && [ "$own" -eq 3 ] && [ "$target" != "$layer" ]; }; then
      echo "$file includes $included, which is above its layer ($layer)" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.h' -o -name '*.cpp')
[ $status -eq 0 ] && echo "layering: every include points down"
exit $status
