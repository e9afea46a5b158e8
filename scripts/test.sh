#!/usr/bin/env bash
# Installs what is missing, runs the fuzz targets briefly, then builds the default and the
# sanitizer (ASan+UBSan, widgets included) presets and runs every test in each.
# Usage: scripts/test.sh [ctest arguments...]
#   e.g. scripts/test.sh -R Sjis
# The last lines name every stage that failed and its failed tests, since a long log is often
# seen only by its tail.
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
echo "== fuzz (short)"
bash scripts/fuzz.sh --short || { status=1; failed+=("fuzz (see '== fuzz ... FAILED' above)"); }
for preset in default asan; do
  echo "== build ($preset)"
  # The benchmarks are left to scripts/bench.sh: building them here cost an eighth of the default
  # build on two cores.
  bash scripts/build.sh "$preset"
  echo "== test ($preset)"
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
  if ! ctest --test-dir "build/$preset" --output-on-failure -j "$jobs" "$@"; then
    status=1
    failed+=("tests ($preset): $(sed 's/^[0-9]*://' "$list" 2>/dev/null | tr '\n' ' ')")
  fi
done
if [ $status -ne 0 ]; then
  echo "== FAILED"
  printf '  %s\n' "${failed[@]}"
else
  echo "== all stages passed"
fi
exit $status
