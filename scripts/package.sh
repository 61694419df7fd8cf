#!/usr/bin/env bash
# Builds the Debian package in build/package (without sanitizers, tests and simulator, with
# Debian's hardening flags), checks it with lintian and prints its path on the last line. It also
# lays out the release for the update server in build/package/release: the package and
# tkmobil.ver with its Size and SHA256.
#   --sign KEY        signs that tkmobil.ver with the minisign secret key KEY
#   --publish DEST    (with --sign) copies the release to DEST with scp, package first
#   --check           the same package for the test suite's check, in build/package-check:
#                     optimised less and without debug information, which halves its build
# Other arguments go to CMake, for example
#   -DTK_UPDATE_URL=https://host/downloads/ -DTK_UPDATE_PUBKEY=RW...
set -euo pipefail
cd "$(dirname "$0")/.."

key= dest= check=no
cmake_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=yes; shift ;;
    --sign) key=$(realpath "${2:?--sign needs a minisign secret key}"); shift 2 ;;
    --publish) dest=${2:?--publish needs a destination such as host:/srv/downloads/}; shift 2 ;;
    *) cmake_args+=("$1"); shift ;;
  esac
done
[ -z "$dest" ] || [ -n "$key" ] || { echo "--publish needs --sign: the program refuses an unsigned release" >&2; exit 2; }

scripts/deps.sh

build=build/package
build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# Debian's flags with every hardening feature (CMake reads no CPPFLAGS: they go with CXXFLAGS).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
if [ "$check" = yes ]; then
  build=build/package-check
  build_type=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG")
  cxxflags=$(sed -e 's/\(^\| \)-g\( \|$\)/ /' -e 's/-O2/-O1/' <<< "$cxxflags")
fi
cmake -S . -B "$build" -G Ninja "${build_type[@]}" -DCMAKE_CXX_FLAGS="$cxxflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DTK_WERROR=ON -DTK_BUILD_TESTS=OFF -DTK_BUILD_BENCH=OFF -DTK_BUILD_SIM=OFF \
      "${cmake_args[@]}" > /dev/null
cmake --build "$build" -j2
rm -f "$build"/tkmobil_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(echo "$PWD/$build"/tkmobil_*.deb)
# Tags that remain are explained in packaging/lintian-overrides.
lintian --fail-on error,warning --suppress-tags-from-file packaging/lintian-overrides "$deb" >&2

release=$build/release
pubkey=$(sed -n 's/^TK_UPDATE_PUBKEY:STRING=//p' "$build/CMakeCache.txt")
scripts/release-files.sh "$deb" "$build/bin/tkmobil.ver" "$release" "$key" "$pubkey" >&2
if [ -n "$dest" ]; then
  # The package first: a client that sees the new version file finds its package there.
  scp "$release/$(basename "$deb")" "$dest" >&2
  scp "$release/tkmobil.ver.minisig" "$release/tkmobil.ver" "$dest" >&2
fi
echo "$deb"
