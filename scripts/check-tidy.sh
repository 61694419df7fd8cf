#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy, every finding an error) over our own sources in a
# build's compile_commands.json: generated files (moc, rcc) are left out.
#   scripts/check-tidy.sh BUILD [REGEX]   REGEX narrows the files, e.g. 'src/lists/'
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
ours="^$PWD/(src|sim|tests|bench|fuzz)/"
files=$ours
if [ -n "${2:-}" ]; then files="^$PWD/$2"; fi
# The output without colours, without clang's count of the warnings it suppressed.
run-clang-tidy -j2 -quiet -p "$build" -header-filter="$ours" "$files" 2>&1 |
  sed -e 's/\x1b\[[0-9;]*m//g' | { grep -v -e ' warnings\? generated\.$' -e '^clang-tidy-[0-9]* ' || true; }
