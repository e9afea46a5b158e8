#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build/fuzz and runs each one for a
# bounded time, as many at once as there are processors (QV_FUZZ_JOBS overrides).
# Usage: scripts/fuzz.sh [--short] [seconds per target]
#   --short   a quick run (10 s per target), as the test command does
# Seeds come from fuzz/corpus/<name>; new inputs go to build/fuzz/corpus/<name>, crashes to
# build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=900
if [ "${1:-}" = "--short" ]; then
  seconds=10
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
  # Line tables only (quicker to build): a crash's report still names the functions and lines.
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_SANITIZE=ON -DQV_BUILD_GUI=OFF -DQV_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
fi
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(qv_fuzz_[A-Za-z0-9_]*\): phony$/\1/p' | grep -v '_autogen' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
cmake --build "$build" --target "${targets[@]}"
mkdir -p "$build/artifacts"
jobs=${QV_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1

# One target: its log in build/fuzz/<name>.log, its exit status in build/fuzz/<name>.rc.
run_one() {
  local t=$1 name=${1#qv_fuzz_}
  local work="$build/corpus/$name"
  mkdir -p "$work"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  local rc=0
  "$build/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$work" "${seeds[@]}" >"$build/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$build/$name.rc"
}

echo "== fuzz ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "$build/${t#qv_fuzz_}.rc"
  run_one "$t" &
  running=$((running + 1))
done
wait || true

status=0
for t in "${targets[@]}"; do
  name=${t#qv_fuzz_}
  rc=$(cat "$build/$name.rc" 2>/dev/null || echo 1)
  if [ "$rc" != 0 ]; then
    echo "== fuzz $name: FAILED (status $rc)"
    tail -n 60 "$build/$name.log"
    status=1
  else
    echo "== fuzz $name: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/$name.log" || echo done)"
  fi
done
exit $status
