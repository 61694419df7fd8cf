#!/usr/bin/env bash
# Builds the Debian package in build/package (without sanitizers and tests, with Debian's
# hardening flags), checks it with lintian and prints its path on the last line.
# Extra arguments go to CMake, for example -DTK_UPDATE_URL=https://host/downloads/.
#   scripts/package.sh --check   the same package for the test suite's check, in
#                                build/package-check: optimised less and without debug
#                                information, which halves its build
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/package
build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# Debian's flags with every hardening feature (CMake reads no CPPFLAGS: they go with CXXFLAGS).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
if [ "${1:-}" = "--check" ]; then
  shift
  build=build/package-check
  build_type=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG")
  cxxflags=$(sed -e 's/\(^\| \)-g\( \|$\)/ /' -e 's/-O2/-O1/' <<< "$cxxflags")
fi
cmake -S . -B "$build" -G Ninja "${build_type[@]}" -DCMAKE_CXX_FLAGS="$cxxflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DTK_WERROR=ON -DTK_BUILD_TESTS=OFF -DTK_BUILD_BENCH=OFF "$@" > /dev/null
cmake --build "$build" -j2
rm -f "$build"/tkmobil_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(echo "$PWD/$build"/tkmobil_*.deb)
# Tags that remain are explained in packaging/lintian-overrides.
lintian --fail-on error,warning --suppress-tags-from-file packaging/lintian-overrides "$deb" >&2
echo "$deb"
