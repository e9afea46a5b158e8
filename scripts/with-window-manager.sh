#!/usr/bin/env bash
# Runs a command on a private X server (1366x768, a laptop's screen) with a window manager, as a
# user's desktop has one: the frame and the final place of a window are the window manager's,
# which the offscreen platform of the other widget tests does not have.
# Usage: scripts/with-window-manager.sh <command> [args...]; the command's exit code is returned.
set -euo pipefail

tmp=$(mktemp -d)
chmod 700 "$tmp"
xs="" wm=""
finish() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xs" ] && kill "$xs" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap finish EXIT

fail() {
    echo "with-window-manager: $1" >&2
    for log in "$tmp"/*.log; do
        [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

# Waits until the check holds, for at most 30 s.
wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + 30))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no $what after 30 s"
        sleep 0.05
    done
}

# The server picks a free display itself and writes its number once it listens.
Xvfb -displayfd 5 -screen 0 1366x768x24 -nolisten tcp 5>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xs=$!
server_up() { kill -0 "$xs" 2>/dev/null || fail "the X server ended"; [ -s "$tmp/display" ]; }
wait_for "X server" server_up
export DISPLAY=":$(head -n 1 "$tmp/display")"

HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm=$!
wm_up() {
    kill -0 "$wm" 2>/dev/null || fail "the window manager ended"
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}
wait_for "window manager" wm_up

status=0
QT_QPA_PLATFORM=xcb QV_UNDER_WINDOW_MANAGER=1 "$@" || status=$?
exit "$status"
