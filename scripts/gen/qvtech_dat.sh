#!/usr/bin/env bash
# Rewrites scripts/data/QVTECH.DAT from the indicator table (after a change to the table).
# Usage: scripts/gen/qvtech_dat.sh [preset]   (default: "default")
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=${1:-default}
bash scripts/build.sh "$preset" qv_gen_qvtech_dat
"build/$preset/bin/qv_gen_qvtech_dat" scripts/data/QVTECH.DAT
