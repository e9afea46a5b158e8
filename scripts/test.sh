#!/usr/bin/env bash
# Installs what is missing, runs the fuzz targets briefly, then builds the default (with the
# benchmarks, which it does not run) and the sanitizer (ASan+UBSan, widgets included) presets and
# runs every test in each.
# Usage: scripts/test.sh [ctest arguments...]
#   e.g. scripts/test.sh -R '^DataReplies(#[0-9]+)?$'
# -R matches ctest's entry names: a suite of a test program (DataReplies), a part of a longer one
# (DataReplies#2), a case that runs alone (Suite.Case) or a check (source_format); `ctest --test-dir
# build/default -N` lists them. A filter that matches no entry fails the stage. One case runs from
# its program (`ctest --test-dir build/default -N -V -R <entry>` shows its program and environment):
#   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 QV_BIN_DIR=$PWD/build/default/bin \
#     build/default/bin/qv_testserver_tests --gtest_filter=DataReplies.TheCase
# Each test stage ends with the list of its skipped cases and their reasons. The last lines name
# every stage that failed and its failed tests, since a long log is often seen only by its tail.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# More tests than processors: many of them wait on a server, a child program or a timer for much
# of their time. Capped for memory (a sanitizer test and the programs it starts take up to 1-2 GB).
cores=$(nproc)
jobs=$((2 * cores))
((jobs <= cores + 4)) || jobs=$((cores + 4))
status=0
failed=()
# Each stage's header carries the time since the start, so a slow stage shows in the log.
start=$SECONDS
stage() { echo "== $* [$(((SECONDS - start) / 60)) min]"; }
stage "fuzz (short)"
bash scripts/fuzz.sh --short || { status=1; failed+=("fuzz (see '== fuzz ... FAILED' above)"); }
for preset in default asan; do
  stage "build ($preset)"
  # The default stage compiles the benchmarks too, so that one that no longer builds fails the run;
  # scripts/bench.sh runs them (the sanitizer preset leaves them out).
  if [ "$preset" = default ]; then
    bash scripts/build.sh "$preset" all qv_benchmarks
  else
    bash scripts/build.sh "$preset"
  fi
  stage "test ($preset)"
  # A fresh build has no test times of its own: it starts from the ones kept in the tree, so the
  # longest tests start first and the run does not end on one long test left for the last.
  costs="build/$preset/Testing/Temporary/CTestCostData.txt"
  if [ ! -f "$costs" ] && [ -f "scripts/data/ctest-costs-$preset.txt" ]; then
    mkdir -p "$(dirname "$costs")"
    cp "scripts/data/ctest-costs-$preset.txt" "$costs"
  fi
  # The archives the test servers keep are for this run's servers: an earlier run's would only
  # pile up (they are keyed by the server program, so a rebuilt server never reads them).
  rm -rf "build/$preset/testserver-cache"
  list="build/$preset/Testing/Temporary/LastTestsFailed.log"
  rm -f "$list"
  # A skipped case passes its entry: the test main adds each, with its reason, to this list.
  skips="$PWD/build/$preset/Testing/Temporary/SkippedCases.txt"
  mkdir -p "$(dirname "$skips")"
  rm -f "$skips"
  # A filter that matches nothing fails rather than passing with nothing run.
  if ! QV_TEST_SKIPS="$skips" ctest --test-dir "build/$preset" --output-on-failure --no-tests=error -j "$jobs" "$@"; then
    status=1
    names="no test ran (see the message of ctest above)"
    [ ! -s "$list" ] || names=$(sed 's/^[0-9]*://' "$list" | tr '\n' ' ')
    failed+=("tests ($preset): $names")
  fi
  if [ -s "$skips" ]; then
    echo "== skipped ($preset): $(wc -l <"$skips") cases"
    sort "$skips" | sed 's/^/  /'
  fi
done
stage "end"
if [ $status -ne 0 ]; then
  echo "== FAILED"
  printf '  %s\n' "${failed[@]}"
else
  echo "== all stages passed"
fi
exit $status
