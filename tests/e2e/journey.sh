#!/usr/bin/env bash
# A cashier's whole day with the real program against the real desk, under Xvfb with a window
# manager, a tray host and a notification server: pairing by code, a message typed and sent with
# Enter, a pasted screenshot that arrives pixel for pixel, the desk going away and coming back,
# a restart that keeps history, draft and outbox, a long history opened after a restart, the key revoked, the version floor.
# Each stage leaves a screenshot. Usage (inside xvfb-run and dbus-run-session):
#   journey.sh PROGRAM DESK SCREENSHOT_DIR
set -euo pipefail
program=$1
desk=$2
shots=$3/journey
mkdir -p "$shots"
work=$(mktemp -d)
# shellcheck source=../support/desktop.sh
source "$(dirname "$0")/../support/desktop.sh"

D=http://127.0.0.1:${KESTRAVA_DESK_PORT:-18765}
store="$XDG_DOCUMENTS_DIR/kestrava_chat.sqlite"
client=""
desk_pid=""

shot() { import -window root "$shots/$1.png"; }
fail() {
    echo "FAIL: $*"
    echo "--- log:"; log | tail -80
    echo "--- desk:"; tail -20 "$work/desk.out" || true
    shot failure 2>/dev/null || true
    exit 1
}
admin() { curl -sf "$@"; }
# The screen the running copy shows last (lines of earlier runs in the same log are skipped).
since=0
screen_is() {
    [ "$(log | tail -n +$((since + 1)) | grep -F 'экран: ' | tail -1 | sed 's/.*экран: //')" = "$1" ]
}
# How many of the terminal's messages at the desk carry exactly this body.
desk_count() {
    admin "$D/admin/terminals/$terminal/messages" |
        python3 -c 'import json,sys; b=sys.argv[1]; print(sum(1 for m in json.load(sys.stdin)["data"] if m.get("body")==b))' "$1"
}
desk_has() { [ "$(desk_count "$1")" -ge 1 ]; }
sql() { sqlite3 -readonly "$store" "$1" 2>/dev/null || echo 0; }
local_count() { sql "select count(*) from local_messages;"; }
local_at_least() { [ "$(local_count)" -ge "$1" ]; }
waiting() { sql "select count(*) from local_messages where status in ('queued', 'sending');"; }
outbox_empty() { [ "$(waiting)" -eq 0 ]; }
draft_holds() { sql "select value from sync_state where key = 'composer_draft';" | grep -F "$1"; }
# The running copy's chat has drawn its stored conversation, with at least one entry.
history_shown() { log | tail -n +$((since + 1)) | grep 'чат: переписка на экране, записей [1-9]'; }

start_desk() {
    "$desk" --port "${KESTRAVA_DESK_PORT:-18765}" --db "$work/desk.sqlite" >>"$work/desk.out" 2>&1 &
    desk_pid=$!
    pids+=($desk_pid)
    wait_for 10 curl -sf "$D/api/v1/ping" || fail "the desk did not start"
}
stop_desk() {
    kill "$desk_pid"
    wait "$desk_pid" 2>/dev/null || true
}
start_client() {
    since=$( (log || true) | wc -l)
    "$program" &
    client=$!
    pids+=($client)
}
stop_client() {
    kill -KILL "$client"
    wait "$client" 2>/dev/null || true
}
window() { client_window; }
# Clicks into the composer (the bottom row of the chat, left of the send button).
to_composer() {
    local win
    wait_for 10 window || fail "no window to type into"
    win=$(window)
    xdotool windowactivate --sync "$win"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove --window "$win" 300 $((HEIGHT - 32)) click 1
    sleep 0.2
}
type_line() {
    to_composer
    xdotool type --delay 120 "$1"
    xdotool key Return
}

start_desktop || fail "the desktop (openbox, dunst, trayer) did not come up"
start_desk

# 1. Pairing: the code on the screen is the one the desk lists; binding it opens the chat.
start_client
wait_for 20 screen_is "код привязки" || fail "no pairing screen"
wait_for 20 sh -c "curl -sf $D/admin/pairing-requests | grep -q '\"code\"'" || fail "no pairing request"
code=$(admin "$D/admin/pairing-requests" | python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0]["code"])')
wait_for 10 log_has "код $code" || fail "the desk's code $code is not the client's"
sleep 0.5
shot 1-pairing
terminal=$(admin -X POST "$D/admin/pairing-requests/$code/bind" -d '{"name": "Касса 1", "organization": "Ромашка"}' |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["terminal"]["id"])')
wait_for 20 screen_is "чат" || fail "binding did not open the chat"
wait_for 20 sh -c "curl -sf $D/admin/realtime/sockets | grep -q 'private-terminal'" ||
    fail "the chat did not subscribe to its channel"
shot 2-chat-opened

# 2. A message typed and sent with Enter arrives once.
type_line "Касса не печатает чек"
wait_for 10 desk_has "Касса не печатает чек" || fail "the typed message did not arrive"
echo "journey: pairing and typed message ok"
[ "$(desk_count "Касса не печатает чек")" -eq 1 ] || fail "the typed message arrived more than once"

# 3. A pasted screenshot goes as lossless WebP: the desk holds the same pixels.
convert -size 240x160 -seed 7 plasma:red-blue -depth 8 "PNG24:$work/shot.png"
xclip -selection clipboard -t image/png -i "$work/shot.png"
to_composer
xdotool key --clearmodifiers ctrl+v
# The pasted file is in the composer once its draft names it.
wait_for 10 draft_holds "screenshot-" || fail "the pasted screenshot did not reach the composer"
shot 3-pasted
xdotool key Return
wait_for 20 sh -c "curl -sf $D/admin/terminals/$terminal/messages | grep -q '\"attachments\":\[{'" ||
    fail "the pasted screenshot did not arrive"
token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$ProgramData/Kestrava/terminal.json")
attachment=$(admin "$D/admin/terminals/$terminal/messages" |
    python3 -c 'import json,sys; print([a["id"] for m in json.load(sys.stdin)["data"] for a in m["attachments"]][-1])')
url=$(curl -sf -H "Authorization: Bearer $token" "$D/api/v1/attachments/$attachment/url" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["url"])')
curl -sf "$url" -o "$work/arrived.webp" || fail "the desk did not serve the screenshot"
file "$work/arrived.webp" | grep -q "Web/P" || fail "the screenshot did not arrive as WebP"
dwebp -quiet "$work/arrived.webp" -o "$work/arrived.png"
differing=$(compare -metric AE "$work/shot.png" "$work/arrived.png" null: 2>&1 || true)
[ "$differing" = "0" ] || fail "the screenshot arrived with $differing differing pixels"
sleep 0.5
shot 4-screenshot-sent
echo "journey: pasted screenshot ok"

# 4. The desk goes away: a message typed meanwhile waits, then goes exactly once.
stop_desk
type_line "Пишу без связи"
wait_for 10 sh -c "[ \"\$(sqlite3 -readonly '$store' \"select count(*) from local_messages where body = 'Пишу без связи' and status in ('queued', 'sending', 'failed')\")\" -eq 1 ]" ||
    fail "the message typed offline is not waiting in the outbox"
sleep 2
shot 5-offline
start_desk
wait_for 40 desk_has "Пишу без связи" || fail "the waiting message did not go when the desk came back"
sleep 3
[ "$(desk_count "Пишу без связи")" -eq 1 ] || fail "the waiting message arrived more than once"
echo "journey: offline outbox ok"

# 5. A restart keeps the history, the draft and the outbox; a long history opens after it.
stop_desk
type_line "Отправится после перезапуска"
wait_for 10 sh -c "[ \"\$(sqlite3 -readonly '$store' \"select count(*) from local_messages where body = 'Отправится после перезапуска'\")\" -eq 1 ]" ||
    fail "the message before the restart was not stored"
# Typed, not sent: the kill below gives the program no chance to save it on the way out.
to_composer
xdotool type --delay 60 "Черновик до перезапуска"
wait_for 10 draft_holds "Черновик до перезапуска" ||
    fail "the draft was not kept in the store"
before=$(local_count)
stop_client
start_desk
support_backlog 10000 "Сообщение истории"
start_client
wait_for 20 screen_is "чат" || fail "the restarted client did not open the chat"
[ "$(local_count)" -ge "$before" ] || fail "the restart lost history"
wait_for 60 local_at_least $((before + 10000)) || fail "the long history did not arrive ($(local_count))"
wait_for 30 desk_has "Отправится после перезапуска" || fail "the outbox did not survive the restart"
sleep 2
[ "$(desk_count "Отправится после перезапуска")" -eq 1 ] || fail "the kept message arrived more than once"
shot 6-long-history
# The draft is back in the composer: Enter sends it as it was typed.
to_composer
xdotool key Return
wait_for 20 desk_has "Черновик до перезапуска" || fail "the draft did not come back in the composer"
# Opened again over the 10,000 stored messages: the chat shows its history from the store.
wait_for 30 outbox_empty || fail "the outbox did not empty before the second restart"
stop_client
start_client
wait_for 20 screen_is "чат" || fail "the client did not reopen the chat over the long history"
wait_for 20 history_shown ||
    fail "the long history was not shown after the restart"
sleep 1
shot 6b-long-history-reopened
echo "journey: restart, draft and long history ok"

# 6. The key revoked: back to the pairing screen.
admin -X POST "$D/admin/terminals/$terminal/revoke" >/dev/null
wait_for 30 screen_is "код привязки" || fail "a revoked key did not lead back to pairing"
sleep 0.5
shot 7-revoked
echo "journey: revoked key ok"

# 7. Below the server's version floor only the update screen shows.
stop_client
admin -X PATCH "$D/admin/settings" -d '{"min_version": "99.0.0"}' >/dev/null
start_client
wait_for 20 screen_is "нужно обновление" || fail "an outdated client did not show the update screen"
sleep 0.5
shot 8-update-required
log | grep -F 'экран: ' | tail -1 | grep -q 'нужно обновление' || fail "another screen came after the update screen"
echo "journey: all checks passed, screenshots in $shots"
