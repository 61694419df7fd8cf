#!/usr/bin/env bash
# Installs the Debian packages the project needs; quick, offline and without sudo when all
# are there. Every name is a real package (dpkg never reports a virtual one as installed,
# which would send every run to apt-get).
set -euo pipefail

packages=(
  # build
  build-essential
  cmake
  ninja-build
  ccache
  lld
  pkg-config
  qt6-base-dev
  qt6-serialport-dev
  qt6-svg-dev
  libxkbcommon-dev
  libudev-dev
  nlohmann-json3-dev
  libsodium-dev
  # fuzz targets
  clang
  libclang-rt-14-dev
  gettext
  libusb-1.0-0-dev
  # Qt's own texts (message box buttons, file dialog) in German
  qt6-translations-l10n
  # the manual, Markdown to HTML
  cmark
  # the package: icons, shared-library dependencies, its check
  librsvg2-bin
  dpkg-dev
  file
  lintian
  # the checks in ./test
  clang-format
  clang-tidy
  # tests and benchmarks
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  umockdev
  libumockdev-dev
  xvfb
  xauth
  imagemagick
  xdotool
  fonts-dejavu-core
  fonts-liberation2
  python3
  # signs version files: the release, the demo's update server and the update tests
  minisign
  # the firmware update's flasher
  dfu-programmer
)

installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
            awk '$2 == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p" <<< "$installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
