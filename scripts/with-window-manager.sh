#!/usr/bin/env bash
# Runs a command on a private X server (1366x768, a laptop's screen) with a window manager, as a
# user's desktop has one: the frame and the final place of a window are the window manager's,
# which the offscreen platform of the other widget tests does not have.
# Usage: scripts/with-window-manager.sh [--monitors <qv_split_monitors> <WxH+X+Y,...>] <command> [args...];
# the command's exit code is returned. With --monitors the screen is as wide and high as the monitors
# given (side by side, the first one primary), which the tool makes of it.
set -euo pipefail

splitter="" monitors="" size="1366x768"
if [ "${1:-}" = "--monitors" ]; then
    [ $# -ge 4 ] || { echo "with-window-manager: --monitors needs the tool, the monitors and a command" >&2; exit 1; }
    splitter=$2 monitors=$3
    shift 3
    width=0 height=0
    for m in ${monitors//,/ }; do
        [[ $m =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || { echo "with-window-manager: not a monitor: $m" >&2; exit 1; }
        width=$((BASH_REMATCH[1] + BASH_REMATCH[3] > width ? BASH_REMATCH[1] + BASH_REMATCH[3] : width))
        height=$((BASH_REMATCH[2] + BASH_REMATCH[4] > height ? BASH_REMATCH[2] + BASH_REMATCH[4] : height))
    done
    size="${width}x${height}"
fi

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

# The server picks a free display itself and writes its number once it listens. It keeps its state
# when its last client leaves (-noreset): the monitors are made before the window manager connects.
Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp -noreset 5>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xs=$!
server_up() { kill -0 "$xs" 2>/dev/null || fail "the X server ended"; [ -s "$tmp/display" ]; }
wait_for "X server" server_up
export DISPLAY=":$(head -n 1 "$tmp/display")"
# The monitors before the window manager starts, which reads them once.
if [ -n "$monitors" ]; then
    # shellcheck disable=SC2086
    "$splitter" ${monitors//,/ } >"$tmp/monitors.log" 2>&1 || fail "the monitors $monitors could not be made"
fi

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
