#!/usr/bin/env bash
# Starts the local test server and whichever programs are built. Called by scripts/run.sh.
set -euo pipefail
bin=$1 state=$2
if [ ! -x "$bin/qvtestserver" ]; then
  echo "run: the local test server is not built yet; nothing to start."
  exit 0
fi
exec "$bin/qvtestserver" --state-dir "$state"
