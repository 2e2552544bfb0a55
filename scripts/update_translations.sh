#!/usr/bin/env bash
# Gathers the texts to translate from the sources into translations/*.ts
# again (after code with tr() texts has changed or been merged), through the
# build folder's tolvane_lupdate target. Then translate the new entries, the
# ones marked type="unfinished", with Qt Linguist or in a text editor.
#
# Usage: scripts/update_translations.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build "${1:-build}" --target tolvane_lupdate
grep -c 'type="unfinished"' translations/*.ts || true
