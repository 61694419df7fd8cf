#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb: the main window with no device, and with a
# simulated transmitter, receiver (new and old firmware) and repeater plugged in over the
# simulated USB bus; the list editor; the flashing window in the middle of an update.
# A newer receiver image lies in the firmware folder, so the receiver pages show the badge.
# Needs build/run with the simulator (./run --demo builds it). Every picture is taken in
# English (docs/NAME.png) and in German (docs/NAME.de.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/run/bin
home=$(mktemp -d)
http_pid=
trap '[ -z "$http_pid" ] || kill "$http_pid" 2>/dev/null; rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" TKMOBIL_SHARED_DOCUMENTS="$home/docs"
# The stand-in flasher plays Debian's 0.6.1, so the update runs through the built-in client.
export TKMOBIL_SIM_CONTROL="$home/control" TKMOBIL_FLASHER_VERSION=0.6.1
config="$XDG_CONFIG_HOME/TKMobil Rarevavuzuve"
firmware="$TKMOBIL_SHARED_DOCUMENTS/TKMobil Rarevavuzuve/FWUpdate"
mkdir -p "$config" "$firmware" "$home/www"
# The start-up update check asks a server on this machine for a version file that offers
# nothing, so no message about an unreachable server covers the window. (The download takes
# HTTP only, and only a server on this machine counts as reachable without a network.)
printf '[info]\r\nVersion=0\r\nFilename=none\r\nFileStamp=000101010101\r\n' > "$home/www/tkmobil.ver"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$home/www" > "$home/http.log" 2>&1 &
http_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$home/http.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "The local update server did not start:" >&2; cat "$home/http.log" >&2; exit 1; }
cp resources/demo/firmware.hex "$firmware/RX8_V01.53.hex"
cp resources/demo/news.xxx "$firmware/RX8_V01.53.xxx"

# shoot NAME "KEYS WAIT ..." [simulator arguments...]: starts the program (and the simulator
# on a bus of its own), waits for the device, presses each key combination and waits WAIT
# seconds after it, then takes the screen. Keys rather than clicks: they reach the same
# command wherever the language puts its button.
shoot() {
  local name=$1 keys=$2; shift 2
  local sim_pid=
  export TKMOBIL_SIM_BUS="$home/bus-$name"
  if [ $# -gt 0 ]; then
    "$bin/tkmobil-sim" "$@" --bus "$TKMOBIL_SIM_BUS" > /dev/null &
    sim_pid=$!
  fi
  xvfb-run -a -s "-screen 0 875x595x24" bash -c "
    '$bin/tkmobil' 2>/dev/null & app=\$!
    sleep 6
    # No window manager gives the window the keyboard: it is given by hand.
    win=\$(xdotool search --onlyvisible --class tkmobil | head -n 1)
    [ -z \"\$win\" ] || xdotool windowfocus --sync \$win
    xdotool mousemove 600 300
    set -- $keys
    while [ \$# -ge 2 ]; do xdotool key \$1; sleep \$2; shift 2; done
    import -window root 'docs/$name.png'
    kill \$app; wait \$app 2>/dev/null || true"
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid"
    wait "$sim_pid" 2>/dev/null || true
  fi
  echo "docs/$name.png"
}

manage_list="ctrl+l 2"
update_device="ctrl+u 4.5"

for language in en de; do
  printf '[Application]\nLanguage=%s\nUpdateURL=http://127.0.0.1:%s/\nFlasherPath=%s\n' \
    "$language" "$port" "$bin/tkmobil-sim-flasher" > "$config/Config.ini"
  suffix=
  [ "$language" = en ] || suffix=.$language
  shoot "main-window-no-device$suffix" ""
  shoot "main-window-transmitter$suffix" "" --kind tx --version 0134
  shoot "main-window-receiver$suffix" "" --kind rx --version 0134 --transmitters 6
  shoot "main-window-receiver-old-firmware$suffix" "" --kind rx --version 0121 --transmitters 3
  shoot "main-window-repeater$suffix" "" --kind rp --version 0134
  shoot "list-editor$suffix" "$manage_list" --kind rx --version 0134 --transmitters 6
  shoot "firmware-update$suffix" "$update_device" --kind rx --version 0134 --transmitters 6
done
