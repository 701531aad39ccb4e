#!/usr/bin/env bash
# The real program as a resident desktop companion, under Xvfb with a window manager (openbox),
# a tray host (trayer) and a notification server (dunst) on a private session bus, against the
# real desk: replies while hidden and while another program has the focus, the notification's
# default action, closing to the tray, the tray icon and menu, and a second start.
# Usage (inside xvfb-run and dbus-run-session): shell.sh PROGRAM DESK SCREENSHOT_DIR
set -euo pipefail
program=$1
desk=$2
shots=$3
mkdir -p "$shots"
work=$(mktemp -d)
# shellcheck source=../support/desktop.sh
source "$(dirname "$0")/../support/desktop.sh"
fail() {
    echo "FAIL: $*"
    echo "--- log:"; log
    echo "--- notifications:"; grep -E 'member=Notify|string' "$work/notify.log" || true
    import -window root "$shots/shell-failure.png" 2>/dev/null || true
    exit 1
}
focus() { xdotool getwindowfocus; }
visible_client() { client_window; }
# Checks that wait_for repeats (a "$(…)" in its arguments would be read once).
has_notice() { [ "$(notified "$1")" -ge 1 ]; }
focused_on() { [ "$(focus)" = "$1" ]; }
client_shown() { [ -n "$(visible_client)" ]; }
client_hidden() { [ -z "$(visible_client)" ]; }
stacking_order() {
    local id order=""
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
        [ "$((id))" = "$((win))" ] && order+="ours "
        [ "$((id))" = "$((other))" ] && order+="other "
    done
    echo "$order"
}
ours_above_other() { [ "$(stacking_order)" = "other ours " ]; }
demands_attention() { xprop -id "$win" _NET_WM_STATE | grep -q DEMANDS_ATTENTION; }

start_desktop || fail "the desktop (openbox, dunst, trayer) did not come up"
start_signed_in_desk "$desk" || fail "the desk did not start"

"$program" & client=$!
pids+=($client)
wait_for 20 log_has "уведомления готовы" || fail "notifications did not come up"
log_has "трей готов" || fail "tray did not come up"
wait_for 20 log_has "окно показано" || fail "window not shown"
wait_for 20 sh -c "curl -sf $D/admin/realtime/sockets | grep -q 'private-terminal'" ||
    fail "the chat did not subscribe to its channel"
# Logged as shown once Qt maps it; viewable only once the window manager has framed and mapped it.
wait_for 20 client_shown || fail "no visible window"
win=$(visible_client)

# Closing hides the window; the process keeps running; the hint shows once.
close_window "$win" || fail "our window did not take the focus"
wait_for 5 client_hidden ||
    fail "closing did not hide the window"
kill -0 "$client" || fail "closing ended the process"
wait_for 5 has_notice 'Kestrava Help работает в фоне' || fail "no tray hint"

# A reply while hidden in the tray: a notification with the author and the text; the window
# comes back without focus.
dunstctl close-all
reply "Проверьте, пожалуйста, принтер" "Анна"
wait_for 10 has_notice 'Проверьте, пожалуйста, принтер' || fail "no notification"
[ "$(notified 'Анна')" -ge 1 ] || fail "notification without the author's name"
wait_for 5 client_shown || fail "the reply did not bring the window back"
sleep 0.5
import -window root "$shots/shell-notification-full.png"
convert "$shots/shell-notification-full.png" -crop 400x96+880+0 +repage "$shots/notification.png"

# Closing again gives no second hint.
close_window "$win" || fail "our window did not take the focus"
wait_for 5 client_hidden ||
    fail "second close did not hide the window"
sleep 0.5
[ "$(notified 'Kestrava Help работает в фоне')" -eq 1 ] || fail "the tray hint came twice"

# The notification's default action shows and focuses the window, once.
dunstctl close-all
reply "Ещё вопрос" "Анна"
wait_for 10 has_notice 'Ещё вопрос' || fail "no second notification"
opened_before=$(log_count "окно открыто по запросу")
dunstctl action 0
wait_for 5 focused_on "$win" || fail "the notification's action did not focus the window"
sleep 0.3
[ "$(log_count 'окно открыто по запросу')" -eq $((opened_before + 1)) ] ||
    fail "openChatRequests did not fire exactly once"

# A reply while another program has the focus leaves the focus there and lifts the window.
xmessage -name cashregister -geometry 400x200+50+50 "Касса: набор чека" & pids+=($!)
wait_for 5 xdotool search --classname cashregister || fail "no other program"
other=$(xdotool search --classname cashregister | head -1)
xdotool windowactivate --sync "$other"
wait_for 5 focused_on "$other" || fail "the other program did not get the focus"
reply "Видим ошибку, исправляем" "Анна"
wait_for 10 has_notice 'Видим ошибку, исправляем' || fail "no notification while away"
# Above the other program in the stacking order (bottom to top; the tray host's dock sits in a
# layer of its own above both), and marked for attention.
wait_for 10 ours_above_other ||
    fail "the window was not lifted above the other program ($(stacking_order))"
wait_for 10 demands_attention || fail "no urgency hint"
# A focus taken would have been taken with the lift: a moment later it is still the other's.
sleep 0.5
[ "$(focus)" = "$other" ] || fail "the reply took the focus ($(focus) instead of $other)"
reply "И ещё: чек не печатается" "Анна"
wait_for 10 has_notice 'И ещё: чек не печатается' || fail "no notification for the second reply"
sleep 0.5
focused_on "$other" || fail "the second reply took the focus"

# The tray: badge and tooltip state, the menu, left click shows.
import -window root "$shots/shell-tray-full.png"
tray=""
for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
    xprop -id "$id" WM_CLASS | grep -qi trayer && tray=$id
done
[ -n "$tray" ] || fail "no tray window"
eval "$(xdotool getwindowgeometry --shell "$tray")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
sleep 0.7
import -window root "$shots/shell-tray-menu-full.png"
# The icon is small: its corner is shown enlarged.
convert "$shots/shell-tray-full.png" -crop $((WIDTH + 16))x$((HEIGHT + 16))+$((X - 8))+$((Y - 8)) \
    +repage -filter point -resize 400% "$shots/tray.png"
convert "$shots/shell-tray-menu-full.png" -crop 190x$((HEIGHT + 96))+$((X + WIDTH - 170))+$((Y - 90)) \
    +repage -filter point -resize 200% "$shots/tray-menu.png"
xdotool key Escape
sleep 0.3
xdotool windowactivate --sync "$other"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_for 5 focused_on "$win" || fail "a left click on the tray icon did not show the window"

# A second start brings the first window up and exits 0 without opening anything.
xdotool windowactivate --sync "$other"
xdotool key --clearmodifiers alt+F4 || true
close_window "$win" || fail "our window did not take the focus"
wait_for 5 client_hidden ||
    fail "close before the second start did not hide"
set +e
timeout 20 "$program"
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second start exited with $second"
wait_for 5 focused_on "$win" || fail "the second start did not bring the window up"
[ "$(ls "$ProgramData"/Kestrava/logs/ | wc -l)" -ge 1 ]
[ "$(log_count 'журнал открыт')" -eq 1 ] || fail "the second start opened the log"

# A picture from support is kept in the picture cache while the program runs.
pictures="${XDG_CACHE_HOME:-$HOME/.cache}/kestrava-help-pictures"
convert -size 64x48 xc:green "$work/picture.png"
curl -sf -X POST "$D/admin/terminals/$terminal/messages" \
    -d "{\"files\": [{\"name\": \"фото.png\", \"mime\": \"image/png\", \"content_base64\": \"$(base64 -w0 "$work/picture.png")\"}]}" \
    >/dev/null || fail "the desk did not take the picture"
wait_for 20 sh -c "[ -n \"\$(ls -A '$pictures' 2>/dev/null)\" ]" || fail "the picture was not fetched"

# "Выйти" in the tray menu ends the program with 0, and takes the picture cache with it.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
sleep 0.7
xdotool key Up Return
set +e
for _ in $(seq 50); do kill -0 "$client" 2>/dev/null || break; sleep 0.2; done
wait "$client"
code=$?
set -e
[ "$code" -eq 0 ] || fail "Выйти ended the program with $code"
log_has "выход из меню трея" || fail "no quit line"
[ -z "$(ls -A "$pictures")" ] || fail "Выйти left the picture cache: $(ls "$pictures")"

# Started with the session (--hidden): only the tray icon until the cashier clicks it.
"$program" --hidden & client=$!
pids+=($client)
wait_for 20 log_has "окно ждёт в трее" || fail "--hidden did not keep the window in the tray"
sleep 1
client_hidden || fail "--hidden showed the window"
wait_for 10 xdotool search --classname trayer || fail "no tray after the restart"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_for 5 client_shown || fail "a click on the tray icon did not show the hidden-started window"
echo "shell: all checks passed, screenshots in $shots"
