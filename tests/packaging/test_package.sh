#!/usr/bin/env bash
# test_package.sh SOURCE VERSION
# Builds the Debian package (lintian included), checks its control fields and layout,
# unpacks it into a temporary root and starts the unpacked program there.
set -euo pipefail
source=$1 version=$2
here=$(dirname "$0")

# Its build runs at the lowest priority: the timed tests beside it come first.
deb=$(nice -n 19 "$source/scripts/package.sh" --check | tail -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
# The built-in client writes the firmware; Debian's dfu-programmer (0.6) would be refused.
[ -z "$(dpkg-deb -f "$deb" Recommends)" ] || fail "Recommends something"
# grep reads to the end (no -q): under pipefail an early exit would make the writer's
# SIGPIPE fail the check at random.
dpkg-deb -f "$deb" Depends | grep "libqt6widgets6" > /dev/null || fail "Depends lacks the Qt libraries"
dpkg-deb -f "$deb" Depends | grep "qt6-translations-l10n" > /dev/null || fail "Depends lacks Qt's catalogues"
dpkg-deb -f "$deb" Depends | grep "libqt6svg6" > /dev/null || fail "Depends lacks the SVG plugins"
dpkg-deb -f "$deb" Depends | grep "libsodium23" > /dev/null || fail "Depends lacks libsodium"
dpkg-deb --ctrl-tarfile "$deb" | tar -tf - | grep -x "./postinst" > /dev/null || fail "no postinst"
for file in usr/bin/tkmobil usr/bin/tkmobil-cli usr/share/tkmobil/de.locale usr/share/tkmobil/en.locale \
            usr/share/tkmobil/manual.de.html usr/share/tkmobil/manual.en.html \
            usr/share/tkmobil/tkmobil.ver usr/lib/udev/rules.d/60-tkmobil.rules \
            usr/lib/tkmobil/libtkmobil-network.so \
            usr/share/applications/tkmobil.desktop \
            usr/share/icons/hicolor/scalable/apps/tkmobil.svg \
            usr/share/icons/hicolor/48x48/apps/tkmobil.png \
            usr/share/metainfo/example.tarvesk_mobil.tkmobil.metainfo.xml \
            usr/share/man/man1/tkmobil.1.gz usr/share/man/man1/tkmobil-cli.1.gz \
            usr/share/bash-completion/completions/tkmobil-cli usr/share/doc/tkmobil/copyright; do
  [ -e "$root/$file" ] || fail "$file missing"
done
grep -qx "Version=$version" "$root/usr/share/tkmobil/tkmobil.ver" || fail "installed version file"

"$here/start_offscreen.sh" "$root/usr/bin/tkmobil" "$root/usr/share/tkmobil" "$version"
