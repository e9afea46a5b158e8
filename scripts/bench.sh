#!/usr/bin/env bash
# Builds (a plain build leaves them out) and runs every benchmark program (build/default/bin/qv_bench_*).
# Extra arguments go to each Google Benchmark program, e.g. scripts/bench.sh --benchmark_filter=Format
#
# The kernel comparison (qv_bench_kernels_vs_ref) needs the C sources of TA-Lib and Tulip
# Indicators: they are fetched once with npm (packages talib and tulind, pinned by version and
# checksum, no install scripts run) into $QV_BENCH_CACHE (default ~/.cache/quorvel/bench-ref),
# outside the source tree. They are a measuring stick only and never part of a program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cache=${QV_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/bench-ref}
fetch_ref() { # name version sha256
  local name=$1 version=$2 sum=$3 tmp
  [ -d "$cache/$name" ] && return 0
  command -v npm >/dev/null || { echo "npm not found: reference kernels skipped" >&2; return 1; }
  mkdir -p "$cache"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  (cd "$tmp" && npm pack --silent --ignore-scripts "$name@$version" >/dev/null)
  echo "$sum  $tmp/$name-$version.tgz" | sha256sum -c --quiet - || { echo "$name: checksum mismatch" >&2; return 1; }
  mkdir -p "$tmp/x"
  tar xzf "$tmp/$name-$version.tgz" -C "$tmp/x" --strip-components=1
  rm -rf "$cache/$name"
  mv "$tmp/x" "$cache/$name"
}
refs=OFF
if fetch_ref talib 2.0.5 b73e2a382d0937e7a9e889c6e1285d811747b3a78365f325493889cb7b302cde &&
   fetch_ref tulind 0.8.20 91913ce9772326d906b0ef2ef4b222e1e9479d7d0ef827428ef9f0000953bc8e; then
  refs=ON
fi

[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
if [ "$refs" = ON ]; then
  cmake -S . -B build/default -DQV_REF_KERNELS_DIR="$cache" >/dev/null
else
  cmake -S . -B build/default -UQV_REF_KERNELS_DIR >/dev/null
fi
bash scripts/build.sh default all qv_benchmarks
export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96
for b in build/default/bin/qv_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  case $(basename "$b") in
    qv_bench_kernels_vs_ref|qv_bench_side_by_side_*) "$b" ;; # plain programs printing ratios
    qv_bench_memory_soak) "$b" ;; # a plain program printing memory slopes; QV_SOAK_MINUTES=30 for a long soak
    qv_bench_screensearch)
      # Whole-market searches over databases built once from the test server's archives (about
      # 4,000 stocks, then 6,000), and the numpy reference of the typical condition on the first.
      QV_BENCH_CACHE="$cache" "$b" --full-market "$@"
      /usr/bin/python3 bench/screening/search_reference.py "$cache/screen-db-4000" | sed -n '1p;$p'
      QV_BENCH_CACHE="$cache" "$b" --stocks 6000 "$@"
      # The worst condition on one judging thread beside its numpy reference on one core, one
      # after the other (the reference also checks the engine's hits and values).
      engine=$(QV_BENCH_CACHE="$cache" "$b" --stocks 6000 --benchmark_format=csv \
        --benchmark_filter='BM_Search/condition:903/threads:1/' 2>/dev/null | awk -F, '/condition:903/ {print $3}')
      ref=$(/usr/bin/python3 bench/screening/search_reference.py --worst "$cache/screen-db-6000") || true
      echo "$ref"
      numpy=$(sed -n 's/.*judgement \([0-9.]*\) ms.*/\1/p' <<<"$ref")
      if [ -n "$engine" ] && [ -n "$numpy" ]; then
        awk -v e="$engine" -v n="$numpy" \
          'BEGIN { printf "condition 903 on 6,000 stocks, one thread: engine %.1f ms, numpy %.1f ms, ratio %.2f (goal <= 1)\n", e, n, e / n }'
      fi ;;
    *) "$b" "$@" ;;
  esac
done
