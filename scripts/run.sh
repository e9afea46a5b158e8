#!/usr/bin/env bash
# Installs what is missing, builds, starts the local test server with a demo user and the
# suite's programs against it. Stop with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "run: checking the Debian packages (scripts/debian-packages.txt)"
bash scripts/setup.sh
echo "run: building the programs (preset default; quick when nothing changed)"
# Only what the run starts; scripts/test.sh builds the tests and the rest.
bash scripts/build.sh default qv_run_programs
bin=$PWD/build/default/bin
state=$PWD/run
mkdir -p "$state"
chmod 700 "$state"
exec bash scripts/run-suite.sh "$bin" "$state"
