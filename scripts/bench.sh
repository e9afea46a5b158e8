#!/usr/bin/env bash
# Builds and runs every benchmark program (build/default/bin/qv_bench_*). Extra arguments go to each
# program, e.g. scripts/bench.sh --benchmark_filter=Format
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh default
export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96
for b in build/default/bin/qv_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
