#!/usr/bin/env bash
# Installs the Debian packages listed in debian-packages.txt that are not installed yet (a line
# "a|b" is met by either package).
# Quick and silent when everything is there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/debian-packages.txt")
missing=()
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for line in "${wanted[@]}"; do
  # "a|b": any one of the packages will do (the first is installed when none is).
  IFS='|' read -ra alternatives <<<"$line"
  found=0
  for p in "${alternatives[@]}"; do installed "$p" && found=1 && break; done
  ((found)) || missing+=("${alternatives[0]}")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
