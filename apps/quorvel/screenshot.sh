#!/usr/bin/env bash
# Starts quorvel on a virtual display with a handed-over reception number and saves the screen.
# Usage: screenshot.sh <quorvel> <reception number> <out.png> (settings from $QV_SETTINGS_DIR)
set -euo pipefail
program=${1:?quorvel} recept=${2:?reception number} out=${3:?output png}
xvfb-run -a -s "-screen 0 1024x640x24" bash -c '
  "$0" "$1" &
  pid=$!
  sleep 6
  if command -v import >/dev/null; then
    import -window root "$2"
  else
    xwd -root -silent | convert xwd:- "$2"
  fi
  kill "$pid"; wait "$pid" || true
' "$program" "$recept" "$out"
