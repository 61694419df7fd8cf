#!/usr/bin/env bash
# start_offscreen.sh PROGRAM RESOURCES VERSION
# Starts PROGRAM offscreen with a home of its own and passes when it reports VERSION, took
# its German catalogue from the folder RESOURCES, showed its German texts and was still up
# after its start-up check, without an error report, and loaded its network library (the
# single-instance socket listens once the window is on screen).
set -euo pipefail
program=$1 resources=$2 version=$3

home=$(mktemp -d)
pid=
finish() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap finish EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- the program's output:" >&2
  cat "$home/log" >&2
  exit 1
}

[ "$("$program" --version)" = "tkmobil $version" ] ||
  { echo "FAIL: $program --version says: $("$program" --version)" >&2; exit 1; }

export HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home
export TKMOBIL_SHARED_DOCUMENTS=$home/documents
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='tk.*.info=true'
unset TKMOBIL_UPDATE_URL TKMOBIL_SIM_BUS
"$program" > "$home/log" 2>&1 &
pid=$!
# The start-up timer fires after 2 s: update check, then the port search.
sleep 5
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"

catalogue=$(cd "$resources" && pwd -P)/de.locale
grep -qF "language \"de\" from \"$catalogue\"" "$home/log" || fail "not German from $catalogue"
grep -qF "device view: Kein Gerät angeschlossen" "$home/log" || fail "no German page caption"
grep -qF "this build has no update server" "$home/log" || fail "an update server was asked"
! grep -q "error report" "$home/log" || fail "an error was reported"
grep -qF "network library" "$home/log" && ! grep -qF "network library could not be loaded" "$home/log" ||
  fail "the network library was not loaded"
echo "ok: $program, German from $catalogue"
