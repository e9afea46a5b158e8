#!/usr/bin/env bash
# Starts the local test server with a moving market and a demo user, prints how to connect, then
# the main program when it is built, and QVAdviser in the main program's session once the user has
# logged in. Called by scripts/run.sh with the bin and state folders. The run ends when the last of
# the suite's programs has ended; Ctrl+C stops it earlier (the server stops with the script).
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

echo "run: starting the local test server"
# The service's own ports (login and balancer 9999, data 9200), so the programs' default
# settings reach it; the clock runs from the latest trading day's opening.
# The screening program's installation files go to the programs' data folder.
"$bin/qvtestserver" --state-dir "$server_state" --ports-file "$ports_file" --clock session \
  --install-files "$bin/Data" \
  >"$server_state/stdout.log" 2>&1 &
server_pid=$!
ftp_pid= archives_pid=
stop_all() {
  kill $archives_pid "$server_pid" $ftp_pid 2>/dev/null || true
  wait $archives_pid "$server_pid" $ftp_pid 2>/dev/null || true
}
trap stop_all EXIT INT TERM

# The file server (FTP 9221) over the server's files folder, with the screening archives of the
# data dates for every bar count (prepared once the programs run). Its account's password stays in
# the state folder (0600) and in the programs' deployment file. It starts beside the server.
if /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null && [ -f "$bin/qvftpserver.py" ]; then
  rm -f "$server_state/ftp-ports"
  /usr/bin/python3 "$bin/qvftpserver.py" --root "$server_state/files" --state-dir "$server_state" \
    --port 9221 --ports-file "$server_state/ftp-ports" >"$server_state/ftp-stdout.log" 2>&1 &
  ftp_pid=$!
else
  echo "run: python3-pyftpdlib is missing; the file server does not run." >&2
fi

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

if [ -n "$ftp_pid" ]; then
  for _ in $(seq 100); do
    [ -s "$server_state/ftp-ports" ] && break
    sleep 0.05
  done
  mkdir -p "$server_state/files/autoupdate"
  [ -f "$server_state/files/autoupdate/QVSUPDATE.TXT" ] || : >"$server_state/files/autoupdate/QVSUPDATE.TXT"
fi

# The screening archives of 500, 300 and 100 bars (the screening program's default first), asked of
# the server in the background: only the screening program's download needs them, and the server
# writes each under a temporary name before it takes its own, so a download never sees half an
# archive. Each is asked on a connection of its own, so that the server lists every file to come
# at once: the file server holds a download of one of them until it is written. The cleanup stops
# the request.
prepare_archives() {
  [ -n "$ftp_pid" ] || return 0
  /usr/bin/python3 - "${control#control=}" "$server_state/control.token" <<'PY' &
import socket, sys
commands = ["screening 5", "screening 3", "screening 1"]
with open(sys.argv[2]) as f:
    token = f.read().strip()

def line(s, got):
    while b"\n" not in got:
        chunk = s.recv(4096)
        if not chunk:
            return "", got
        got += chunk
    first, _, rest = got.partition(b"\n")
    return first.decode(errors="replace"), rest

asked = []
for command in commands:
    s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=600)
    s.sendall(("auth %s\n%s\n" % (token, command)).encode())
    # The token's answer comes as the command is taken: the next one queues behind it.
    answer, rest = line(s, b"")
    asked.append((s, answer, rest))
replies = []
for s, answer, rest in asked:
    replies.append(line(s, rest)[0] if answer == "OK" else answer)
if all(r.startswith("OK") for r in replies):
    print("run: the file server's screening archives are ready")
else:
    print("run: the screening archives were not prepared: %s" % "; ".join(replies), file=sys.stderr)
PY
  archives_pid=$!
}

user=$(awk '!/^#/ && NF == 2 { print $1; exit }' "$server_state/users.txt")
# The demo user's own backup area on the file server.
grep -qx "$user" "$server_state/backup-users" 2>/dev/null || echo "$user" >>"$server_state/backup-users"

cat <<EOF
qvtestserver is running on 127.0.0.1 (process $server_pid):
  login server  ${login#login=}      balancer  ${balancer#balancer=}
  data server   ${data#data=}      web pages http://127.0.0.1:${http#http=}/
  control       ${control#control=} (token in $server_state/control.token)
Demo user: $user   (password in $server_state/users.txt, readable only by you)
Server log: $server_state/server.log
File server: ftp://127.0.0.1:9221/ (account qvsuser, password in $server_state/ftp.password)
EOF

program=$bin/quorvel
if [ -x "$program" ]; then
  settings=$state/settings
  mkdir -p "$settings"
  chmod 700 "$settings"
  # Every address the programs use points at the local server, also in a store kept from an
  # earlier run.
  bash "$(dirname "$0")/run-settings.sh" "$settings/registry.reg" "$ports_file"
  # The deployment values of this local service (the file account's password, the backup areas'
  # accounts, the news service's access-token prefix), owner only.
  (umask 077
   grep -v -e '^ScreeningFtpPassword=' -e '^QVFile' -e '^NewsTokenPrefix=' "$settings/deployment.conf" 2>/dev/null \
     >"$settings/deployment.conf.tmp" || true
   if [ -s "$server_state/ftp.password" ]; then
     printf 'ScreeningFtpPassword=%s\n' "$(cat "$server_state/ftp.password")" >>"$settings/deployment.conf.tmp"
     # The backup areas' accounts.
     cat "$server_state/backup-accounts" >>"$settings/deployment.conf.tmp" 2>/dev/null || true
   fi
   if [ -s "$server_state/news.prefix" ]; then
     printf 'NewsTokenPrefix=%s\n' "$(cat "$server_state/news.prefix")" >>"$settings/deployment.conf.tmp"
   fi
   mv -f "$settings/deployment.conf.tmp" "$settings/deployment.conf")
  # The session's reception number appears in the store once the user has logged in; the one of an
  # earlier run goes first.
  store=$settings/registry.reg
  if [ -f "$store" ]; then
    grep -v -i '^"ReceptNo"=' "$store" >"$store.tmp" || true
    chmod 600 "$store.tmp"
    mv -f "$store.tmp" "$store"
  fi
  echo "Starting $program (settings in $settings)"
  QV_SETTINGS_DIR=$settings "$program" &
  main_pid=$!
  prepare_archives
  # QVAdviser joins the main program's session as the main program's own button starts it: with the
  # reception number, so the user logs in once.
  if [ -x "$bin/qvadviser" ]; then
    recept=
    while kill -0 "$main_pid" 2>/dev/null; do
      recept=$(sed -n 's/^"ReceptNo"=dword:\([0-9a-fA-F]\{8\}\)\r\{0,1\}$/\1/p' "$store" 2>/dev/null | tail -n 1)
      [ -n "$recept" ] && break
      sleep 0.5
    done
    if [ -n "$recept" ] && ((16#$recept > 0 && 16#$recept <= 999999)); then
      echo "Starting $bin/qvadviser in the main program's session"
      QV_SETTINGS_DIR=$settings "$bin/qvadviser" "$(printf '%06d' "$((16#$recept))")" &
    fi
  fi
  wait "$main_pid" || true
  # The companions the main program started may still run: the server stays until the last ends.
  suite_running() {
    local p word n
    for p in /proc/[0-9]*; do
      [ -O "$p" ] || continue
      # The program's file is the first word of its command line (the second under an interpreter).
      n=0
      while IFS= read -r -d '' word && ((n++ < 2)); do
        case $word in
          "$bin/quorvel" | "$bin/qvscreen" | "$bin/xkviewer" | "$bin/qvsmlton" | "$bin/qvadviser" | "$bin/qvreader")
            return 0 ;;
        esac
      done 2>/dev/null <"$p/cmdline" || true
    done
    return 1
  }
  if suite_running; then
    echo "run: the main program has ended; the server keeps running until the last companion ends"
    while suite_running; do sleep 1; done
  fi
  echo "run: every program has ended; stopping the server"
else
  echo "The main program is not built yet; the server keeps running. Ctrl+C stops it."
  prepare_archives
  wait "$server_pid"
fi
