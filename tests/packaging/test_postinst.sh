#!/usr/bin/env bash
# test_postinst.sh POSTINST
# Runs the package's postinst with a stand-in udevadm that records its arguments: udev is
# told to apply the rules to this program's devices (vendor ids 1f26 and 03eb) only.
set -euo pipefail
postinst=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/bin" "$work/run-udev"
printf '#!/bin/sh\necho "$*" >> "%s/calls"\n' "$work" > "$work/bin/udevadm"
chmod +x "$work/bin/udevadm"
# The script as shipped, except that a running udev is looked for in a folder of the test.
sed "s|/run/udev|$work/run-udev|" "$postinst" > "$work/postinst"
PATH="$work/bin:$PATH" sh "$work/postinst" configure

trigger=$(grep '^trigger' "$work/calls") || fail "udev was not triggered"
for wanted in --property-match=ID_VENDOR_ID=1f26 --property-match=ID_VENDOR_ID=03eb; do
  [[ " $trigger " == *" $wanted "* ]] || fail "trigger lacks $wanted: $trigger"
done
[ "$(tr ' ' '\n' <<< "$trigger" | grep -c -- '--property-match=')" = 2 ] ||
  fail "trigger matches other devices too: $trigger"
grep -q '^control --reload-rules' "$work/calls" || fail "rules not reloaded"

# Without a running udev nothing is called.
rm -f "$work/calls"
rmdir "$work/run-udev"
PATH="$work/bin:$PATH" sh "$work/postinst" configure
[ ! -e "$work/calls" ] || fail "udevadm called without a running udev"
echo "postinst ok"
