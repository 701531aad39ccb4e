#!/usr/bin/env bash
# The real program by keyboard alone and as a screen reader reads it: xdotool presses keys (no
# pointer event at all) while the accessibility tree is read from outside over AT-SPI. Pairing
# (the code copied with Ctrl+C), a message sent with Enter, a quick message with Alt+1, into the
# feed with Ctrl+Up, a message's text copied from its actions (Shift+F10), a picture opened with Enter and closed with Esc, a closed ticket's thread
# from the history and back, diagnostics opened and copied. At each step the object holding the
# focus is checked, and on each screen every control must carry a role and a Russian name.
# Usage (inside xvfb-run and dbus-run-session):
#   access.sh PROGRAM DESK SCREENSHOT_DIR
set -euo pipefail
program=$1
desk=$2
shots=$3/access
mkdir -p "$shots"
work=$(mktemp -d)
here=$(dirname "$0")
# shellcheck source=../support/desktop.sh
source "$here/../support/desktop.sh"

D=http://127.0.0.1:${KESTRAVA_DESK_PORT:-18765}
store="$XDG_DOCUMENTS_DIR/kestrava_chat.sqlite"

shot() { import -window root "$shots/$1.png"; }
fail() {
    echo "FAIL: $*"
    echo "--- focused: $(atspi focused 2>&1 || true)"
    echo "--- tree:"; atspi dump 2>&1 | head -150 || true
    echo "--- log:"; log | tail -40
    shot failure 2>/dev/null || true
    exit 1
}
admin() { curl -sf "$@"; }
# Debian's own Python, where python3-pyatspi installs (another python3 may come first on PATH).
atspi() { /usr/bin/python3 "$here/atspi.py" "$@"; }
focused() { atspi focused; }
# focus_is PATTERN: the focused object's "role «name»" matches the extended regular expression.
focus_is() { focused | grep -Eq "$1"; }
expect_focus() {
    wait_for 10 focus_is "$1" || fail "$2: the focus is on $(focused), not on /$1/"
    echo "access: $2: $(focused)"
}
# tab_to PATTERN: Tab until the focus reaches it (reading order: at most 40 steps), each Tab
# once the focus has left the control before.
focus_moved_from() { [ "$(focused)" != "$1" ]; }
tab_to() {
    local i before
    for ((i = 0; i < 40; i++)); do
        focus_is "$1" && return 0
        before=$(focused)
        xdotool key --clearmodifiers Tab
        wait_for 5 focus_moved_from "$before" || return 1
    done
    focus_is "$1"
}
check_screen() {
    atspi check "$1" || fail "the $1 screen has controls a screen reader cannot name"
}
screen_is() { [ "$(log | grep -F 'экран: ' | tail -1 | sed 's/.*экран: //')" = "$1" ]; }
desk_has() {
    admin "$D/admin/terminals/$terminal/messages" |
        /usr/bin/python3 -c 'import json,sys; b=sys.argv[1]; sys.exit(0 if any(m.get("body")==b for m in json.load(sys.stdin)["data"]) else 1)' "$1"
}
sql() { sqlite3 -readonly "$store" "$1" 2>/dev/null || echo 0; }
clipboard_has() { xclip -selection clipboard -o 2>/dev/null | grep -Fq "$1"; }

# The accessibility bus a desktop session has, and Qt's bridge on it.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
wait_for 10 sh -c "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null" ||
    fail "the accessibility bus did not start"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

start_desktop || fail "the desktop (openbox, dunst, trayer) did not come up"
"$desk" --port "${KESTRAVA_DESK_PORT:-18765}" --db "$work/desk.sqlite" >>"$work/desk.out" 2>&1 &
pids+=($!)
wait_for 10 curl -sf "$D/api/v1/ping" || fail "the desk did not start"
admin -X PUT "$D/admin/quick-messages" \
    -d '{"items": [{"code": "printer", "title": "Не печатает чек", "body": "Касса не печатает чек."}]}' >/dev/null

# 1. Pairing: the screen is read out, the code digit by digit, and Ctrl+C copies it.
"$program" &
pids+=($!)
wait_for 20 screen_is "код привязки" || fail "no pairing screen"
# The code the client registered last (a retried registration leaves an older one at the desk).
registered() { log | grep -o 'код [0-9]* зарегистрирован на сервере' | tail -1 | grep -o '[0-9][0-9]*'; }
wait_for 20 registered || fail "no pairing request"
code=$(registered)
wait_for 20 sh -c "/usr/bin/python3 '$here/atspi.py' dump | grep -Fq 'Код этой кассы: ${code:0:1} ${code:1:1} ${code:2:1} ${code:3:1}'" ||
    fail "the code $code is not read digit by digit"
check_screen pairing
window() { client_window; }
wait_for 10 window || fail "the window is not shown"
xdotool windowactivate --sync "$(window)" || fail "the window could not be activated"
xdotool key --clearmodifiers ctrl+c
wait_for 10 clipboard_has "$code" || fail "Ctrl+C did not copy the code $code"
shot 1-pairing
terminal=$(admin -X POST "$D/admin/pairing-requests/$code/bind" -d '{"name": "Касса 1", "organization": "Ромашка"}' |
    /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["terminal"]["id"])')
wait_for 20 screen_is "чат" || fail "binding did not open the chat"
echo "access: paired, the code read digit by digit and copied"

# 2. The chat opens with the keyboard in the composer; Enter sends.
expect_focus "(entry|text) «Сообщение в поддержку»" "chat opened"
xdotool type --delay 40 "Не печатает чек"
xdotool key Return
wait_for 20 desk_has "Не печатает чек" || fail "the typed message did not arrive"

# 3. Alt+1 sends the first quick message.
wait_for 20 sh -c "/usr/bin/python3 '$here/atspi.py' dump | grep -Fq 'push button «Не печатает чек»'" ||
    fail "the quick message bar did not come"
xdotool key --clearmodifiers alt+1
wait_for 20 desk_has "Касса не печатает чек." || fail "Alt+1 did not send the quick message"
expect_focus "«Сообщение в поддержку»" "after Alt+1"

# 4. Support answers with a picture while the cashier is in the composer: it is announced.
atspi listen 30 >"$work/announced.txt" 2>&1 &
listener=$!
pids+=($listener)
wait_for 10 grep -q "^listening" "$work/announced.txt" || fail "the AT-SPI listener did not register"
convert -size 120x80 xc:orange "PNG24:$work/check.png"
admin -X POST "$D/admin/terminals/$terminal/messages" \
    -d "{\"author_name\": \"Анна\", \"body\": \"Посмотрите на снимок\", \"files\": [{\"name\": \"check.png\", \"mime\": \"image/png\", \"content_base64\": \"$(base64 -w0 "$work/check.png")\"}]}" >/dev/null
wait_for 20 grep -Fq "alert «Новое сообщение. Анна: Посмотрите на снимок, вложений: 1." "$work/announced.txt" ||
    fail "the new support message was not announced: $(cat "$work/announced.txt")"
kill "$listener" 2>/dev/null || true
echo "access: announced: $(grep -F 'Новое сообщение' "$work/announced.txt" | head -1)"
wait_for 20 sh -c "/usr/bin/python3 '$here/atspi.py' dump | grep -Fq 'Картинка check.png'" || fail "the picture tile is not read"
check_screen chat
shot 2-chat

# 5. Ctrl+Up: into the feed, on the newest message; Up and Down move message by message.
xdotool key --clearmodifiers ctrl+Up
expect_focus "list item «Анна: Посмотрите на снимок, вложений: 1\. [0-9]{2}:[0-9]{2}»" "feed"
xdotool key Up
expect_focus "list item «Вы: Касса не печатает чек\. [0-9]{2}:[0-9]{2}, (отправлено|прочитано)»" "one message up"
xdotool key Down
expect_focus "list item «Анна: Посмотрите" "back down"

# Shift+F10 opens the message's actions; the first copies its text; the focus comes back.
xdotool key --clearmodifiers shift+F10
wait_for 10 focus_is "menu" || fail "Shift+F10 opened no actions"
focus_is "menu item «Копировать текст»" || xdotool key Down
expect_focus "menu item «Копировать текст»" "message actions"
xdotool key Return
wait_for 10 clipboard_has "Посмотрите на снимок" || fail "the action did not copy the text"
expect_focus "list item «Анна: Посмотрите" "actions closed"

# 6. Enter opens the picture; Esc closes it and the focus is back on the message.
xdotool key Return
expect_focus "«Просмотр картинки check.png»" "viewer"
check_screen viewer
shot 3-viewer
xdotool key Escape
expect_focus "list item «Анна: Посмотрите" "viewer closed"

# 7. A closed ticket in the history: Tab to it, Enter opens its thread, Esc comes back to it.
ticket=$(admin "$D/admin/terminals/$terminal/tickets" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0]["id"])')
admin -X POST "$D/admin/tickets/$ticket/close" -d '{"resolution": "Заменили картридж"}' >/dev/null
wait_for 20 sh -c "/usr/bin/python3 '$here/atspi.py' dump | grep -Fq 'Заменили картридж'" || fail "the closed ticket is not in the history"
xdotool key Escape
expect_focus "«Сообщение в поддержку»" "Esc from the feed"
tab_to "push button «№[0-9]+" || fail "Tab never reached the closed ticket"
echo "access: history: $(focused)"
xdotool key Return
wait_for 10 sh -c "/usr/bin/python3 '$here/atspi.py' dump | grep -Fq 'Обращение №'" || fail "the thread did not open"
check_screen thread
shot 4-thread
xdotool key Escape
expect_focus "push button «№[0-9]+" "thread closed"
xdotool key Escape
expect_focus "«Сообщение в поддержку»" "Esc from the side panel"

# 8. Diagnostics: Tab to its button, open it, copy it with Enter, close it with Esc.
tab_to "push button «Диагностика»" || fail "Tab never reached the diagnostics button"
xdotool key Return
expect_focus "push button «Скопировать диагностику»" "diagnostics"
check_screen diagnostics
xdotool key Return
wait_for 10 clipboard_has "Kestrava" || fail "the diagnostics were not copied"
shot 5-diagnostics
xdotool key Escape
expect_focus "push button «Диагностика»" "diagnostics closed"

echo "access: keyboard-only journey and accessibility tree ok"
