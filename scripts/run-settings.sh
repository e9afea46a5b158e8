#!/usr/bin/env bash
# Points every address in the programs' settings store at the local test server: the login,
# balancer and data servers, the login library's reachability test and the service's web pages
# (information view, help, login help) and the news reader's news service and code replacement
# list. Creates the store when it is missing; otherwise replaces
# only these values and keeps every other setting. Called by scripts/run-suite.sh at each run.
# Usage: run-settings.sh <settings store file> <qvtestserver ports file>
set -euo pipefail
store=$1 ports=$2
read -r _ login balancer data http _ <"$ports"
login=${login#login=} balancer=${balancer#balancer=} data=${data#data=} http=${http#http=}
for port in "$login" "$balancer" "$data" "$http"; do
  if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
    echo "run-settings: no usable ports in $ports" >&2
    exit 1
  fi
done

names='SL_Address|QV_Address[0-3]|XK_Address0|QVcomLoginPort|QVcomBalancerPort|QVDataPort|QVcomEchoHost|QVcomEchoPort|WebBaseAddress[12]|NewsServer|ReplaceServer[12]'
tmp=$(mktemp "$store.XXXXXX")
trap 'rm -f "$tmp"' EXIT
if [ -f "$store" ]; then
  grep -v -i -E "^[[:space:]]*\"($names)\"=" "$store" >"$tmp" || true
else
  echo "; Quorvel settings store" >"$tmp"
fi
{
  echo
  echo '[SOFTWARE\DWL\QUORVEL2]'
  echo '"SL_Address"="127.0.0.1"'
  for i in 0 1 2 3; do echo "\"QV_Address$i\"=\"127.0.0.1\""; done
  echo '"XK_Address0"="127.0.0.1"'
  printf '"QVcomLoginPort"=dword:%08x\n' "$login"
  printf '"QVcomBalancerPort"=dword:%08x\n' "$balancer"
  # The data servers' port of the main program's requests.
  printf '"QVDataPort"=dword:%08x\n' "$data"
  # The login library's reachability test goes to the server's web listener.
  echo '"QVcomEchoHost"="127.0.0.1"'
  printf '"QVcomEchoPort"=dword:%08x\n' "$http"
  # The information view's notices, the help page and the login help are the server's pages.
  for i in 1 2; do echo "\"WebBaseAddress$i\"=\"http://127.0.0.1:$http/quorvel/\""; done
  echo
  # The news reader: the news service and both code replacement lists are the server's web listener.
  echo '[SOFTWARE\DWL\QVREADER]'
  echo "\"NewsServer\"=\"127.0.0.1:$http\""
  for i in 1 2; do echo "\"ReplaceServer$i\"=\"127.0.0.1:$http\""; done
} >>"$tmp"
chmod 600 "$tmp"
mv "$tmp" "$store"
trap - EXIT
