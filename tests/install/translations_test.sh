#!/usr/bin/env bash
# Every text of the shipped translation files is translated: no entry is
# unfinished or empty, each keeps the placeholders (%1, %2...) of its English
# text, and gathering the texts from the sources again finds nothing new, so
# no text shown in the windows is left out of the files.
#
# Usage: translations_test.sh SOURCE_FOLDER LUPDATE FOLDER... (the folders
# lupdate reads, relative to SOURCE_FOLDER)
set -uo pipefail

source_folder=$1
lupdate=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {
  python3 - "$@" <<'PY'
import re, sys, xml.etree.ElementTree as ET

def text_of(e):
    out = e.text or ''
    for child in e:
        if child.tag == 'byte':
            out += chr(int(child.get('value').lstrip('x'), 16))
        out += child.tail or ''
    return out

bad = 0
for path in sys.argv[1:]:
    for context in ET.parse(path).getroot().iter('context'):
        name = context.findtext('name')
        for message in context.iter('message'):
            source = text_of(message.find('source'))
            translation = message.find('translation')
            # A text counted with %n has one form per plural of the language.
            forms = translation.findall('numerusform')
            texts = [text_of(form) for form in forms] if forms else [text_of(translation)]
            problem = None
            if translation.get('type') in ('unfinished', 'vanished', 'obsolete'):
                problem = 'not translated'
            elif any(not text.strip() for text in texts):
                problem = 'empty'
            elif any(sorted(re.findall(r'%\d', source)) != sorted(re.findall(r'%\d', text)) for text in texts):
                problem = 'placeholders differ'
            if problem:
                print(f'FAIL {path}: {name}: {source!r}: {problem}')
                bad += 1
sys.exit(1 if bad else 0)
PY
}

shopt -s nullglob
files=("$source_folder"/translations/*.ts)
[ ${#files[@]} -gt 0 ] || { echo "FAIL no translation files"; exit 1; }
check "${files[@]}" || failures=$((failures + 1))

# The same files gathered again from today's sources.
for file in "${files[@]}"; do cp "$file" "$work/"; done
(cd "$source_folder" && "$lupdate" -silent -locations none -no-obsolete -I src "$@" -ts "$work"/*.ts) >"$work/lupdate.log" 2>&1 || { cat "$work/lupdate.log"; failures=$((failures + 1)); }
if ! check "$work"/*.ts; then
  echo "FAIL the sources have texts the translation files lack: run scripts/update_translations.sh and translate them"
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "every text is translated"
