#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build/fuzz and runs each one for a
# bounded time. Usage: scripts/fuzz.sh [--short] [seconds per target]
#   --short   a quick run (20 s per target), as the test command does
# Seeds come from fuzz/corpus/<name>; new inputs go to build/fuzz/corpus/<name>, crashes to
# build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=900
if [ "${1:-}" = "--short" ]; then
  seconds=20
  shift
fi
if [ -n "${1:-}" ]; then
  seconds=$1
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
build=build/fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_SANITIZE=ON -DQV_BUILD_GUI=OFF -DQV_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
fi
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(qv_fuzz_[A-Za-z0-9_]*\): phony$/\1/p' | grep -v '_autogen' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
cmake --build "$build" --target "${targets[@]}"
mkdir -p "$build/artifacts"
status=0
for t in "${targets[@]}"; do
  name=${t#qv_fuzz_}
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "== fuzz $name (${seconds}s)"
  if ! "$build/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" "$work" "${seeds[@]}" 2>"$build/$name.log"; then
    tail -n 60 "$build/$name.log"
    status=1
  else
    tail -n 3 "$build/$name.log"
  fi
done
exit $status
