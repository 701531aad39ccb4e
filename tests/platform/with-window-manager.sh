#!/usr/bin/env bash
# with-window-manager.sh COMMAND [ARGS…]: runs COMMAND on the X display it is given (inside
# xvfb-run) with a reparenting window manager (openbox) up first, as on a cashier's desktop.
set -euo pipefail
openbox >/dev/null 2>&1 &
manager=$!
trap 'kill "$manager" 2>/dev/null || true' EXIT
for _ in $(seq 200); do
    # xprop answers 0, and a sentence, for a property no window has.
    xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW && break
    sleep 0.1
done
export QT_QPA_PLATFORM=xcb
"$@"
