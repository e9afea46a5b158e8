#!/usr/bin/env bash
# Installs what is missing, builds, starts the local test server with a demo user and the
# suite's programs against it. Stop with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh default
bin=$PWD/build/default/bin
state=$PWD/run
mkdir -p "$state"
chmod 700 "$state"
exec bash scripts/run-suite.sh "$bin" "$state"
