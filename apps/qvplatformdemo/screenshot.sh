#!/usr/bin/env bash
# Runs qvplatformdemo on a virtual display and saves the screen as a PNG.
# Usage: screenshot.sh <path to qvplatformdemo> <out.png>
set -euo pipefail
demo=${1:?demo program}
out=${2:?output png}
xvfb-run -a -s "-screen 0 960x540x24" bash -c '
  "$0" --quit-after 6000 &
  pid=$!
  sleep 3
  if command -v import >/dev/null; then
    import -window root "$1"
  else
    xwd -root -silent | convert xwd:- "$1"
  fi
  wait $pid
' "$demo" "$out"
