#!/usr/bin/env bash
# Keeps the test times of a finished run of a preset in scripts/data/ctest-costs-<preset>.txt,
# from which scripts/test.sh starts a fresh build's run (the longest tests first).
# Usage: scripts/gen/ctest_costs.sh [preset]   (default: "default"); run after that preset's tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=${1:-default}
from="build/$preset/Testing/Temporary/CTestCostData.txt"
[ -f "$from" ] || { echo "ctest_costs: no test times in $from (run the tests first)" >&2; exit 1; }
# The times only: the list of failed tests after the "---" line belongs to that run.
sed '/^---$/q' "$from" >"scripts/data/ctest-costs-$preset.txt"
