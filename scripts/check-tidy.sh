#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy, every finding an error) over our own sources in a
# build's compile_commands.json: generated files (moc, rcc) are left out.
#   scripts/check-tidy.sh BUILD                  every file of ours
#   scripts/check-tidy.sh BUILD REGEX            the files matching REGEX, e.g. 'src/lists/'
#   scripts/check-tidy.sh BUILD --files FILE...  these files; a header stands for the source
#                                                file of its name
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
shift
ours="^$PWD/(src|sim|tests|bench|fuzz)/"
files=$ours
if [ "${1:-}" = "--files" ]; then
  shift
  sources=()
  for file in "$@"; do
    case "$file" in
      *.h) [ -f "${file%.h}.cpp" ] && sources+=("${file%.h}.cpp") ;;
      *.cpp) sources+=("$file") ;;
    esac
  done
  [ ${#sources[@]} -gt 0 ] || exit 0
  files="^$PWD/($(printf '%s|' "${sources[@]}" | sed -e 's/[.+]/\\&/g' -e 's/|$//'))\$"
elif [ -n "${1:-}" ]; then
  files="^$PWD/$1"
fi

# clang cannot read GCC's precompiled headers: clang-tidy gets the compile commands without
# them, so each file is also checked to include what it uses.
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
python3 - "$build/compile_commands.json" "$database/compile_commands.json" <<'PY'
import json, re, sys
commands = json.load(open(sys.argv[1]))
for entry in commands:
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
json.dump(commands, open(sys.argv[2], "w"))
PY

# The output without colours, without clang's count of the warnings it suppressed.
run-clang-tidy -j2 -quiet -p "$database" -header-filter="$ours" "$files" 2>&1 |
  sed -e 's/\x1b\[[0-9;]*m//g' | { grep -v -e ' warnings\? generated\.$' -e '^clang-tidy-[0-9]* ' || true; }
