#!/usr/bin/env bash
# Starts the local test server with a moving market and a demo user, prints how to connect, then
# the main program when it is built. Called by scripts/run.sh with the bin and state folders.
# Stop with Ctrl+C (the server stops with the script).
set -euo pipefail
bin=$1 state=$2
if [ ! -x "$bin/qvtestserver" ]; then
  echo "run: the local test server is not built yet; nothing to start."
  exit 0
fi
server_state=$state/testserver
mkdir -p "$server_state"
chmod 700 "$state" "$server_state"
ports_file=$server_state/ports
rm -f "$ports_file"

# The service's own ports (login and balancer 9999, data 9200), so the programs' default
# settings reach it; the clock runs from the latest trading day's opening.
# The screening program's installation files go to the programs' data folder.
"$bin/qvtestserver" --state-dir "$server_state" --ports-file "$ports_file" --clock session \
  --install-files "$bin/Data" \
  >"$server_state/stdout.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT INT TERM

for _ in $(seq 100); do
  [ -s "$ports_file" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run: qvtestserver did not start:" >&2
    cat "$server_state/stdout.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$ports_file" ]; then
  echo "run: qvtestserver did not report its ports" >&2
  exit 1
fi
read -r _ login balancer data http control <"$ports_file"
user=$(awk '!/^#/ && NF == 2 { print $1; exit }' "$server_state/users.txt")

cat <<EOF
qvtestserver is running on 127.0.0.1 (process $server_pid):
  login server  ${login#login=}      balancer  ${balancer#balancer=}
  data server   ${data#data=}      web pages http://127.0.0.1:${http#http=}/
  control       ${control#control=} (token in $server_state/control.token)
Demo user: $user   (password in $server_state/users.txt, readable only by you)
Server log: $server_state/server.log
EOF

program=$bin/quorvel
if [ -x "$program" ]; then
  settings=$state/settings
  mkdir -p "$settings"
  chmod 700 "$settings"
  # Every address the programs use points at the local server, also in a store kept from an
  # earlier run.
  bash "$(dirname "$0")/run-settings.sh" "$settings/registry.reg" "$ports_file"
  echo "Starting $program (settings in $settings)"
  QV_SETTINGS_DIR=$settings "$program" || true
else
  echo "The main program is not built yet; the server keeps running. Ctrl+C stops it."
  wait "$server_pid"
fi
