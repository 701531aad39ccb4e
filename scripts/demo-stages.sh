#!/usr/bin/env bash
# The demo without a display: the desk with its scripted agent and the client on a virtual
# desktop (window manager, tray host, notification server), walked through the stages a person
# would watch, each one photographed. Started by run.sh inside xvfb-run and dbus-run-session.
# Usage: demo-stages.sh PROGRAM DESK PORT SCREENSHOT_DIR
set -euo pipefail
program=$1
desk=$2
port=$3
shots=$4
mkdir -p "$shots"
work=$(mktemp -d)
# shellcheck source=../tests/support/desktop.sh
source "$(dirname "$0")/../tests/support/desktop.sh"
D=http://127.0.0.1:$port

fail() {
    echo "demo: $*; the client's log is in $ProgramData/Kestrava/logs"
    import -window root "$shots/failure.png" 2>/dev/null || true
    exit 1
}
stage() {
    sleep "${2:-0.6}"
    import -window root "$shots/$1.png"
    echo "demo: $1"
}
# The screen the running copy shows last (lines of earlier runs in the same log are skipped).
since=0
screen_is() {
    [ "$(log | tail -n +$((since + 1)) | grep -F 'экран: ' | tail -1 | sed 's/.*экран: //')" = "$1" ]
}
support_messages() {
    curl -sf "$D/admin/terminals/$terminal/messages" |
        python3 -c 'import json,sys; print(sum(1 for m in json.load(sys.stdin)["data"] if m["author_kind"] == "support"))'
}
more_support_than() { [ "$(support_messages)" -gt "$1" ]; }
window() { xdotool search --onlyvisible --name '^Kestrava Help$' | head -1; }
client_hidden() { [ -z "$(window)" ]; }
# Clicks into the composer (the bottom row of the chat, left of the send button).
to_composer() {
    xdotool windowactivate --sync "$win"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove --window "$win" 300 $((HEIGHT - 32)) click 1
    sleep 0.2
}

start_desktop || fail "the virtual desktop (openbox, dunst, trayer) did not come up"
"$desk" --port "$port" --agent --agent-time-scale 0.5 >"$work/desk.out" 2>&1 &
pids+=($!)
wait_for 10 curl -sf "$D/api/v1/ping" || fail "the desk did not start on port $port"

"$program" &
pids+=($!)
wait_for 30 screen_is "код привязки" || fail "the pairing screen did not come up"
stage 1-pairing-code

# The agent binds the code by itself after a few seconds.
wait_for 30 screen_is "чат" || fail "the agent did not bind the code"
terminal=$(curl -sf "$D/admin/terminals" | python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][-1]["id"])')
stage 2-chat-opened 1.5

win=$(window)
to_composer
before=$(support_messages)
xdotool type --delay 120 "Здравствуйте! Касса не печатает чек"
xdotool key Return
# The agent (at half its time) reads after 0.4 s, types after 0.75 s and answers after 1.75 s.
stage 3-agent-reading-and-typing 1.1
wait_for 30 more_support_than "$before" || fail "the agent did not answer"
stage 4-agent-answered 1

# A pasted screenshot: the storage answers slowly so the progress bar can be seen.
convert -size 1600x1000 -seed 3 plasma:orange-white -depth 8 "PNG24:$work/receipt.png"
xclip -selection clipboard -t image/png -i "$work/receipt.png"
curl -sf -X POST "$D/admin/faults" -d '{"path": "/storage/uploads/*", "delay_ms": 2500}' >/dev/null
to_composer
xdotool key --clearmodifiers ctrl+v
sleep 1
xdotool type --delay 120 "Вот снимок экрана"
xdotool key Return
stage 5-screenshot-uploading 1.2
before=$(support_messages)
wait_for 40 more_support_than "$before" || fail "the agent did not answer the screenshot"
curl -sf -X DELETE "$D/admin/faults" >/dev/null

# Closed to the tray, a reply still reaches the cashier.
xdotool windowactivate --sync "$win"
xdotool key --clearmodifiers alt+F4
wait_for 5 client_hidden || fail "closing did not hide the window in the tray"
dunstctl close-all
sleep 1
curl -sf -X POST "$D/admin/terminals/$terminal/messages" \
    -d '{"body": "Перезагрузите принтер и попробуйте ещё раз"}' >/dev/null
wait_for 10 sh -c "grep -q 'Перезагрузите принтер' '$work/notify.log'" || fail "no notification for the reply"
stage 6-reply-notification 1
echo "demo: done, screenshots in $shots"
