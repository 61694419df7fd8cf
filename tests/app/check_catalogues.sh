#!/bin/sh
# Checks the translation catalogues: msgfmt accepts them (format strings and
# accelerators included) and every German entry has its translation.
# With --coverage it checks instead that every text the sources pass to tr() has a
# German entry.
set -eu
dir="$1"
mode="${2:-}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ "$mode" = "--coverage" ]; then
    src="$3"
    find "$src/src" "$src/sim" -name '*.cpp' -o -name '*.h' 2>/dev/null | sort >"$tmp/files"
    xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=tr --keyword=tk::tr \
        --files-from="$tmp/files" --directory=/ --output="$tmp/used.pot"
    [ -f "$tmp/used.pot" ] || exit 0
    # Merged onto the texts in use, every text that de.po lacks is left untranslated.
    # (The "\r" warnings are about ids the program must keep as they are.)
    msgmerge --quiet --no-fuzzy-matching --output-file="$tmp/merged.po" "$dir/de.po" \
        "$tmp/used.pot" 2>/dev/null
    stats=$(LC_ALL=C msgfmt --statistics -o /dev/null "$tmp/merged.po" 2>&1)
    case "$stats" in
    *untranslated*)
        echo "de.po lacks texts of the sources ($stats):"
        msgattrib --untranslated --no-obsolete --no-location "$tmp/merged.po" | grep -A1 '^msgid'
        exit 1
        ;;
    esac
    exit 0
fi

status=0
for po in "$dir"/*.po; do
    if ! msgfmt --check --check-accelerators='&' -o /dev/null "$po"; then
        echo "msgfmt rejects $po"
        status=1
    fi
done
msgattrib --untranslated "$dir/de.po" >"$tmp/untranslated.po"
msgattrib --only-fuzzy "$dir/de.po" >"$tmp/fuzzy.po"
if [ -s "$tmp/untranslated.po" ] || [ -s "$tmp/fuzzy.po" ]; then
    echo "de.po has entries without a finished translation:"
    cat "$tmp/untranslated.po" "$tmp/fuzzy.po"
    status=1
fi
exit $status
