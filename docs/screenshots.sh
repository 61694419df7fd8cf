#!/usr/bin/env bash
# Takes the README's screenshots of the main window under Xvfb: no device, and a simulated
# transmitter, receiver (old and new firmware) and repeater. Needs build/run (./run builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/run/bin
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" TKMOBIL_SHARED_DOCUMENTS="$home/docs"
mkdir -p "$XDG_CONFIG_HOME/TKMobil Rarevavuzuve"
printf '[Application]\nLanguage=%s\n' "${TK_LANGUAGE:-en}" > "$XDG_CONFIG_HOME/TKMobil Rarevavuzuve/Config.ini"

shoot() { # name [simulator arguments...]
  local name=$1; shift
  local sim_pid=
  unset TKMOBIL_DEMO_PORT
  if [ $# -gt 0 ]; then
    coproc SIM { exec "$bin/tkmobil-sim" "$@"; }
    sim_pid=$SIM_PID
    read -r port <&"${SIM[0]}"
    export TKMOBIL_DEMO_PORT=$port
  fi
  xvfb-run -a -s "-screen 0 875x595x24" bash -c "
    '$bin/tkmobil' & app=\$!
    sleep 5
    import -window root 'docs/$name.png'
    kill \$app"
  [ -z "$sim_pid" ] || kill "$sim_pid"
  wait 2>/dev/null || true
  echo "docs/$name.png"
}

shoot main-window-no-device
shoot main-window-transmitter --kind tx --version 0134
shoot main-window-receiver --kind rx --version 0134 --transmitters 6
shoot main-window-receiver-old-firmware --kind rx --version 0121 --transmitters 3
shoot main-window-repeater --kind rp --version 0134
