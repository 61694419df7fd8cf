#!/usr/bin/env bash
# Installs the Debian packages the project needs; quick when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-serialport-dev qt6-svg-dev libqt6svg6-dev qt6-l10n-tools
  libudev-dev nlohmann-json3-dev libsimpleini-dev
  gettext
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  umockdev libumockdev-dev
  dfu-programmer
  xvfb xauth imagemagick libxkbcommon-dev
  fonts-dejavu-core fonts-liberation2
  python3
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
