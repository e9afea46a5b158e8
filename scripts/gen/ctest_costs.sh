#!/usr/bin/env bash
# Keeps the test times of a finished run of a preset in scripts/data/ctest-costs-<preset>.txt,
# from which scripts/test.sh starts a fresh build's run (the longest tests first).
# Usage: scripts/gen/ctest_costs.sh [preset]   (default: "default"); run after that preset's tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=${1:-default}
from="build/$preset/Testing/Temporary/CTestCostData.txt"
[ -f "$from" ] || { echo "ctest_costs: no test times in $from (run the tests first)" >&2; exit 1; }
# The times only (the list of failed tests after the "---" line belongs to that run), of the
# tests the build has now: ctest keeps the times of tests that no longer exist.
ctest --test-dir "build/$preset" --show-only=json-v1 |
  python3 -c '
import json, sys
names = {t["name"] for t in json.load(sys.stdin)["tests"]}
for line in open(sys.argv[1], encoding="utf-8"):
    if line.rstrip("\n") == "---":
        break
    parts = line.rstrip("\n").rsplit(" ", 2)
    if len(parts) == 3 and parts[0] in names:
        sys.stdout.write(line)
' "$from" >"scripts/data/ctest-costs-$preset.txt"
