#!/usr/bin/env bash
# Installs what is missing, runs the fuzz targets briefly, then builds the default and the
# sanitizer (ASan+UBSan, widgets included) presets and runs every test in each.
# Usage: scripts/test.sh [ctest arguments...]
#   e.g. scripts/test.sh -R Sjis
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
status=0
echo "== fuzz (short)"
bash scripts/fuzz.sh --short || status=1
for preset in default asan; do
  echo "== build ($preset)"
  bash scripts/build.sh "$preset"
  echo "== test ($preset)"
  ctest --test-dir "build/$preset" --output-on-failure -j "$jobs" "$@" || status=1
done
exit $status
