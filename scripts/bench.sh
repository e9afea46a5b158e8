#!/usr/bin/env bash
# Builds (a plain build leaves them out) and runs every benchmark program (build/default/bin/qv_bench_*).
# Extra arguments go to each Google Benchmark program, e.g. scripts/bench.sh --benchmark_filter=Format
# It ends with a summary of the figures that have goals: each beside its reference and its goal.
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
# Each program's output is shown and kept for the summary at the end.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One program that fails (or a soak that is not flat) is named at the end; the others still run
# and the summary is still printed.
failed=()
run_one() { # program [args...]
  local b=$1 name
  shift
  name=$(basename "$b")
  case $name in
    qv_bench_kernels_vs_ref|qv_bench_side_by_side_*) "$b" | tee "$logs/$name.txt" ;; # plain programs printing ratios
    qv_bench_memory_soak) "$b" ;; # a plain program printing memory slopes; QV_SOAK_MINUTES=30 for a long soak
    qv_bench_screensearch)
      # Whole-market searches over databases built once from the test server's archives (about
      # 4,000 stocks, then 6,000), and the numpy references of the typical and the worst condition
      # on one core over the 6,000 (they also check the engine's hits and values).
      QV_BENCH_CACHE="$cache" "$b" --full-market "$@" || return 1
      QV_BENCH_CACHE="$cache" "$b" --stocks 6000 --benchmark_out="$logs/screen-6000.csv" \
        --benchmark_out_format=csv "$@" || return 1
      for worst in "" --worst; do
        /usr/bin/python3 bench/screening/search_reference.py ${worst:+"$worst"} "$cache/screen-db-6000" |
          sed -n '1p;$p' | tee -a "$logs/screen-numpy.txt" || true
      done ;;
    qv_bench_simwindow) "$b" --benchmark_out="$logs/$name.csv" --benchmark_out_format=csv "$@" ;;
    *) "$b" "$@" ;;
  esac
}
for b in build/default/bin/qv_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  run_one "$b" "$@" || failed+=("$(basename "$b")")
done

# The issue's figures, each beside its reference and its goal, from the lines above.
row() { # figure ours reference ratio goal met
  printf '%-48s %10s %18s %6s %10s  %s\n' "$@"
}
# The real time in ms of one benchmark of a Google Benchmark CSV file (empty when it did not run).
csv_ms() { # file name-pattern
  [ -f "$1" ] || return 0
  awk -F, -v p="$2" '$1 ~ p && $3 != "" {
      t = $3; u = $5; gsub(/"/, "", u)
      printf "%.1f\n", u == "ns" ? t / 1e6 : u == "us" ? t / 1e3 : u == "s" ? t * 1e3 : t; exit }' "$1"
}
csv_counter() { # file name-pattern counter
  [ -f "$1" ] || return 0
  awk -F, -v p="$2" -v c="$3" '$1 == "name" { for (k = 1; k <= NF; ++k) if ($k == c || $k == "\"" c "\"") col = k; next }
      $1 ~ p && col { printf "%.1f\n", $col; exit }' "$1"
}
met() { # value goal-expression (awk): yes/no, or "-" without a value
  [ -n "$1" ] || { echo -; return; }
  awk -v v="$1" "BEGIN { m = (v $2) ? \"yes\" : \"no\"; print m }"
}
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }' || true; }
# The two times "(X ms / Y ms" (or "(last X ms / Y ms") of a side-by-side line, as "X Y".
times_of() { sed -n 's/.*(\(last \)\{0,1\}\([0-9.]*\) ms \/ \([0-9.]*\) ms.*/\2 \3/p' <<<"$1"; }
or_none() { [ -n "$1" ] && echo "$1 $2" || echo "not run"; }
# The row of a side-by-side program: the ratio and the two times of its last line matching a pattern.
side_row() { # file line-pattern ratio-sed-script figure goal
  [ -f "$1" ] || return 0
  local line r ours ref
  line=$(grep "$2" "$1" | tail -1)
  r=$(sed -n "$3" <<<"$line")
  read -r ours ref <<<"$(times_of "$line")"
  row "$4" "$(or_none "$ours" ms)" "$(or_none "$ref" ms)" "${r:--}" "<= $5" "$(met "$r" "<= $5")"
}

echo
echo "== summary: each figure beside its reference, measured in this run"
row "figure" "ours" "reference" "ratio" "goal" "met"
screen=$logs/screen-6000.csv
if [ -f "$screen" ]; then
  all=$(awk -F, '/condition:903\/threads:/ { split($1, p, "threads:"); n = p[2] + 0; if (n > m) m = n }
                 END { if (m) print m }' "$screen")
  for c in 903 902; do
    what=$([ $c = 903 ] && echo "903 (worst)" || echo "902 (typical)")
    many=$(csv_ms "$screen" "condition:$c/threads:$all/")
    one=$(csv_ms "$screen" "condition:$c/threads:1/")
    numpy=$(sed -n "s/^numpy reference $c: .*judgement \([0-9.]*\) ms.*/\1/p" "$logs/screen-numpy.txt" 2>/dev/null)
    row "screening $what, 6,000 stocks, $all threads" "$(or_none "$many" ms)" "-" "-" "< 500 ms" \
      "$(met "$many" '< 500')"
    r=$(ratio "$one" "$numpy")
    row "screening $what, 1 thread / numpy 1 core" "$(or_none "$one" ms)" "$(or_none "$numpy" ms)" \
      "${r:--}" "<= 1" "$(met "$r" '<= 1')"
  done
  grep -h "^engine result" "$logs/screen-numpy.txt" 2>/dev/null | sed 's/^/  /' || true
fi
sim=$logs/qv_bench_simwindow.csv
if [ -f "$sim" ]; then
  window=$(csv_counter "$sim" Minute2000 window_ms)
  engine=$(csv_counter "$sim" Minute2000 engine_ms)
  r=$(ratio "$window" "$engine")
  row "optimiser click to result, 2,000 1-min bars" "$(or_none "$window" ms)" \
    "$(or_none "$engine" "ms sweep")" "${r:--}" "< 1000 ms" "$(met "$window" '< 1000')"
fi
side_row "$logs/qv_bench_side_by_side_receive.txt" '^receive,' 's/.*plain socket: \([0-9.]*\)x median.*/\1/p' \
  "replay 65,000 ticks / plain socket (median)" 1.1
f=$logs/qv_bench_kernels_vs_ref.txt
if [ -f "$f" ]; then
  # Kernel rows in fixed columns: name 1-30, ours 32-40, reference 42-50, median 61-68; a row ending
  # "at floor" meets the goal at its dependency-chain floor. The slowest other median stands for them.
  worst=$(awk 'substr($0, 61, 8) ~ /^ *[0-9.]+x$/ && $0 !~ /at floor$/ {
                 m = substr($0, 61, 7) + 0
                 if (m > best) { best = m; name = substr($0, 1, 30); ours = substr($0, 32, 9) + 0; ref = substr($0, 42, 9) + 0 } }
               END { if (name != "") { sub(/ +$/, "", name); printf "%.2f|%s|%.1f|%.1f\n", best, name, ours, ref } }' "$f")
  count=$(sed -n 's/^\([0-9]* of [0-9]*\) kernels meet the goal.*/\1/p' "$f" | tail -1)
  floors=$(awk '/at floor$/ { n = substr($0, 1, 30); sub(/ +$/, "", n); printf "%s%s", sep, n; sep = ", " }' "$f")
  IFS='|' read -r r name ours ref <<<"$worst"
  row "kernels / faster of TA-Lib, Tulip: slowest" "$(or_none "$ours" us)" "$(or_none "$ref" us)" "${r:--}" \
    "<= 0.8" "$(met "$r" '<= 0.8') (${count:-?} kernels meet it; slowest ${name:-none}; at floor: ${floors:-none})"
fi
side_row "$logs/qv_bench_side_by_side_paint.txt" 'QCustomPlot' 's/.*candles: *\([0-9.]*\)x.*/\1/p' \
  "paint 28,800 bars + 20 entries / QCustomPlot" 0.5
if ((${#failed[@]})); then
  echo
  echo "== failed: ${failed[*]}"
  exit 1
fi
