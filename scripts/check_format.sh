#!/usr/bin/env bash
# Checks every C++ source of the tree against .clang-format; lists the files that differ.
# Usage: scripts/check_format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format || true)
if [ -z "$fmt" ]; then
  echo "check_format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.cc'; }
else
  list() { find . -path ./build -prune -o -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0; }
fi
if [ "${1:-}" = "--fix" ]; then
  list | xargs -0 -r -n 50 -P "$(nproc)" "$fmt" -i
  exit 0
fi
bad=$(list | xargs -0 -r -n 50 -P "$(nproc)" "$fmt" --dry-run 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: warning' | cut -d: -f1 | sort -u || true)
if [ -n "$bad" ]; then
  echo "check_format: these files differ from .clang-format (scripts/check_format.sh --fix formats them):"
  echo "$bad"
  exit 1
fi
echo "check_format: every source follows .clang-format"
