#!/usr/bin/env bash
# release-files.sh PACKAGE INSTALLED_VERSION_FILE OUTDIR [SECRET_KEY [PUBLIC_KEY_LINE]]
# Lays out what the update server offers for one release in OUTDIR: the package, and beside
# it tkmobil.ver with Version, Filename, FileStamp (from the installed version file the
# build made), Size and SHA256 of the package. Given a minisign secret key, it signs
# tkmobil.ver (minisign asks for the key's password) into tkmobil.ver.minisig, and checks
# the signature with the public key line the program was built with, when given one.
set -euo pipefail
package=$1 installed=$2 out=$3 key=${4:-} pubkey=${5:-}

field() { sed -n "s/^$1=//p" "$installed" | tr -d '\r'; }
version=$(field Version)
stamp=$(field FileStamp)
[ -n "$version" ] && [ -n "$stamp" ] || { echo "$installed lacks Version or FileStamp" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
name=$(basename "$package")
cp "$package" "$out/$name"
printf '[info]\r\nVersion=%s\r\nFilename=%s\r\nFileStamp=%s\r\nSize=%s\r\nSHA256=%s\r\n' \
  "$version" "$name" "$stamp" "$(stat -c %s "$out/$name")" \
  "$(sha256sum "$out/$name" | cut -d' ' -f1)" > "$out/tkmobil.ver"

[ -n "$key" ] || exit 0
minisign -S -s "$key" -m "$out/tkmobil.ver" -t "tkmobil $version $stamp" > /dev/null
if [ -n "$pubkey" ]; then
  minisign -V -q -P "$pubkey" -m "$out/tkmobil.ver" ||
    { echo "The secret key does not belong to TK_UPDATE_PUBKEY ($pubkey): the program would refuse this release." >&2; exit 1; }
fi
