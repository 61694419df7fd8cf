#!/usr/bin/env bash
# Prints our C++ files (src, sim, tests, bench, fuzz) that differ from where this branch left
# main, committed or not, and new ones not yet added; on main, those changed in the work tree.
set -euo pipefail
cd "$(dirname "$0")/.."

base=HEAD
if git rev-parse -q --verify main > /dev/null; then
  base=$(git merge-base HEAD main)
fi
{ git diff --name-only "$base"; git ls-files --others --exclude-standard; } |
  grep -E '^(src|sim|tests|bench|fuzz)/.*\.(cpp|h)$' | sort -u |
  while read -r file; do [ -f "$file" ] && echo "$file"; done || true
