#!/bin/sh
# Regenerates scripts/gen/ttr_bars.csv and ttr_golden.csv with the R package TTR.
# The tests read the committed CSV files; R is needed only to regenerate them.
set -e
here=$(cd "$(dirname "$0")" && pwd)
if ! Rscript -e 'library(TTR)' >/dev/null 2>&1; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y --no-install-recommends r-cran-ttr
fi
Rscript "$here/ttr_golden.R" "$here"
