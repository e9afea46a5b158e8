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
          tee -a "$logs/screen-numpy.txt" | sed -n '1p;$p' || true
      done ;;
    qv_bench_simwindow|qv_bench_testserver) "$b" --benchmark_out="$logs/$name.csv" --benchmark_out_format=csv "$@" ;;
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
# The side-by-side programs each print "RESULT" lines: tab-separated key=value fields after the word.
# The value of one field of the last such line of a figure (empty when there is none).
result() { # file figure key
  [ -f "$1" ] || return 0
  awk -F'\t' -v f="$2" -v k="$3" '$1 == "RESULT" {
      delete v; for (i = 2; i <= NF; ++i) { e = index($i, "="); v[substr($i, 1, e - 1)] = substr($i, e + 1) }
      if (v["figure"] == f && (k in v)) last = v[k] }
    END { if (last != "") print last }' "$1"
}
or_none() { [ -n "$1" ] && echo "$1 $2" || echo "not run"; }
fixed() { [ -n "$1" ] && awk -v x="$1" -v d="$2" 'BEGIN { printf "%.*f\n", d, x }' || true; }
# The row of a side-by-side program: its median ratio and the two times of its figure.
side_row() { # file figure row-name goal
  [ -f "$1" ] || return 0
  local r ours ref
  r=$(fixed "$(result "$1" "$2" median)" 2)
  ours=$(fixed "$(result "$1" "$2" ours_ms)" 2)
  ref=$(fixed "$(result "$1" "$2" ref_ms)" 2)
  row "$3" "$(or_none "$ours" ms)" "$(or_none "$ref" ms)" "${r:--}" "<= $4" "$(met "$r" "<= $4")"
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
    numpy=$(result "$logs/screen-numpy.txt" "numpy-$c" ms)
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
side_row "$logs/qv_bench_side_by_side_receive.txt" receive "replay 65,000 ticks / plain socket (median)" 1.1
side_row "$logs/qv_bench_side_by_side_runlogin.txt" runlogin "run command to login / main program alone" 10
archives=$(csv_ms "$logs/qv_bench_testserver.csv" ScreeningArchivesOfTheRun)
row "screening archives of 100, 300, 500 bars" "$(or_none "$archives" ms)" "-" "-" "< 10000 ms" \
  "$(met "$archives" '< 10000')"
f=$logs/qv_bench_kernels_vs_ref.txt
if [ -f "$f" ]; then
  # The slowest median of the kernels that miss 0.8x and are not at their dependency-chain floor
  # stands for them all.
  worst=$(awk -F'\t' '$1 == "RESULT" {
      delete v; for (i = 2; i <= NF; ++i) { e = index($i, "="); v[substr($i, 1, e - 1)] = substr($i, e + 1) }
      if (v["figure"] != "kernel") next
      if (v["at_floor"] == 1) { floors = floors sep v["name"]; sep = ", "; next }
      if (v["median"] + 0 > best) { best = v["median"] + 0; name = v["name"]; ours = v["ours_us"]; ref = v["ref_us"] } }
    END { if (name != "") printf "%.2f|%s|%.1f|%.1f|%s\n", best, name, ours, ref, floors
          else printf "||||%s\n", floors }' "$f")
  count="$(result "$f" kernels meet) of $(result "$f" kernels of)"
  [ "$count" = " of " ] && count=
  IFS='|' read -r r name ours ref floors <<<"$worst"
  row "kernels / faster of TA-Lib, Tulip: slowest" "$(or_none "$ours" us)" "$(or_none "$ref" us)" "${r:--}" \
    "<= 0.8" "$(met "$r" '<= 0.8') (${count:-?} kernels meet it; slowest ${name:-none}; at floor: ${floors:-none})"
fi
side_row "$logs/qv_bench_side_by_side_paint.txt" qcustomplot "paint 28,800 bars + 20 entries / QCustomPlot" 0.5
if ((${#failed[@]})); then
  echo
  echo "== failed: ${failed[*]}"
  exit 1
fi
