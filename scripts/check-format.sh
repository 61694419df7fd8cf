#!/usr/bin/env bash
# Fails when a source file differs from .clang-format, naming the file and the line.
#   scripts/check-format.sh            every source file of ours
#   scripts/check-format.sh FILE...    only these
set -euo pipefail
cd "$(dirname "$0")/.."

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(find src sim tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
fi
clang-format --dry-run -Werror "${files[@]}"
