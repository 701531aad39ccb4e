#!/usr/bin/env bash
# A picture of the register's screen for support, with the real program and the real desk under
# Xvfb: another program shows a known picture holding a card number that passes the Luhn check,
# a phone number and a number that fails it; the capture is started by the composer's camera
# button (a mark dragged by hand too), by the tray menu, and by the system-wide shortcut while the
# other program has the focus. Each time the desk must receive a lossless WebP of the screen equal to it
# outside the marks (so our window is not in it), the card and phone numbers black, the failing
# number untouched; and no file written in the client's folders during the flow may show the
# card number unredacted. Then the diagnostics go to support with the log, masked.
# Usage (inside xvfb-run and dbus-run-session): capture.sh PROGRAM DESK SCREENSHOT_DIR
set -euo pipefail
program=$1
desk=$2
shots=$3/capture
mkdir -p "$shots"
# The known picture is unredacted on purpose: it lives beside the client's home, not in it.
work=$HOME.work
rm -rf "$work"
mkdir -p "$work/seen"
# shellcheck source=../support/desktop.sh
source "$(dirname "$0")/../support/desktop.sh"
check=$(dirname "$0")/capture_check.py

client=""
fail() {
    echo "FAIL: $*"
    echo "--- log:"; log | tail -60
    echo "--- desk:"; tail -20 "$work/desk.out" || true
    import -window root "$shots/failure.png" 2>/dev/null || true
    exit 1
}
shot() { import -window root "$shots/$1.png"; }
admin() { curl -sf "$@"; }
window() { client_window; }
focus() { xdotool getwindowfocus; }
screen_is() { [ "$(log | grep -F 'экран: ' | tail -1 | sed 's/.*экран: //')" = "$1" ]; }
at_least() { [ "$(log_count "$1")" -ge "$2" ]; }
store="$XDG_DOCUMENTS_DIR/kestrava_chat.sqlite"
draft_holds() {
    sqlite3 -readonly "$store" "select value from sync_state where key = 'composer_draft';" \
        2>/dev/null | grep -F "$1"
}
# The attachments of the terminal's messages at the desk, oldest first.
attachments() {
    admin "$D/admin/terminals/$terminal/messages" | python3 -c '
import json, sys
for m in json.load(sys.stdin)["data"]:
    for a in m["attachments"]:
        print(a["id"], a["name"], a.get("mime", ""))'
}
attachment_count() { [ "$(attachments | wc -l)" -ge "$1" ]; }
# fetch ID FILE: the attachment's bytes as the desk serves them to support.
fetch() {
    local url
    url=$(curl -sf -H "Authorization: Bearer $token" "$D/api/v1/attachments/$1/url" |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["url"])')
    curl -sf "$url" -o "$2"
}

start_desktop || fail "the desktop (openbox, dunst, trayer) did not come up"
start_signed_in_desk "$desk" || fail "the desk did not start"
token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' \
    "$ProgramData/Kestrava/terminal.json")

# The other program's picture. Each number stands on a line of its own (a band the checks read);
# the empty lower part takes the mark dragged by hand.
convert -size 1200x740 xc:'#f7f5f0' -fill '#e4ded2' -draw 'rectangle 700 40 1160 330' \
    -font DejaVu-Sans -fill '#1c1c1c' -pointsize 30 \
    -annotate +60+100 'Оплата картой' -annotate +60+150 '4276 3801 2345 6787' \
    -annotate +60+230 'Телефон покупателя' -annotate +60+280 '+7 (912) 345-67-89' \
    -annotate +60+360 'Номер заказа' -annotate +60+410 '4276 3801 2345 6789' \
    -annotate +730+100 'Итого к оплате' -annotate +730+150 '1 250,00 руб.' \
    -annotate +730+230 'Кассир: Иванова' -annotate +730+280 'Смена 14' \
    -depth 8 "PNG24:$work/picture.png"
card=card:50,112,620,56:black
phone=phone:50,242,620,56:black
failing=failing:50,372,620,56:kept
display -geometry +0+0 -title cashregister "$work/picture.png" &
pids+=($!)
wait_for 10 xdotool search --onlyvisible --name '^cashregister$' || fail "the other program did not show"
other=$(xdotool search --onlyvisible --name '^cashregister$' | head -1)
eval "$(xwininfo -id "$other" | awk '/Absolute upper-left X/ {print "px=" $4} /Absolute upper-left Y/ {print "py=" $4}')"
echo "capture: the known picture is at $px,$py"

# Every file written in the client's home and temporary folder from here on is copied at once,
# to be looked at after the flow. ImageMagick's own scratch files go elsewhere.
export MAGICK_TEMPORARY_PATH=$work
copy_seen() {
    while IFS= read -r path; do
        cp -f "$path" "$work/seen/$(date +%s%N)-$(basename "$path")" 2>/dev/null || true
    done
}
inotifywait -m -r -q -e close_write -e moved_to --format '%w%f' "$HOME" 2>/dev/null > >(copy_seen) &
pids+=($!)

"$program" &
client=$!
pids+=($client)
wait_for 20 screen_is "чат" || fail "the chat did not open"
wait_for 10 log_has "снимок экрана по клавишам" || fail "the shortcut was not taken"
# An X server keeps Ctrl+Alt+F12 for its consoles: the client says so and takes Ctrl+Shift+F12.
log_has "клавиши Ctrl+Alt+F12 для снимка экрана не назначены: занято системой" ||
    fail "Ctrl+Alt+F12 was taken although the X server keeps it"
keys=$(log | sed -n 's/.*снимок экрана по клавишам //p' | tail -1)
[ "$keys" = "Ctrl+Shift+F12" ] || fail "the shortcut is $keys"
wait_for 10 log_has "трей готов" || fail "no tray"
wait_for 10 window || fail "our window is not on the screen"
win=$(window)
xdotool windowactivate --sync "$win"
shot 0-chat

# verify N: the N-th attachment at the desk is a lossless WebP of the screen with the marks.
verify() {
    local id name
    read -r id name _ < <(attachments | sed -n "$1p")
    fetch "$id" "$work/sent-$1.webp" || fail "the desk did not serve picture $1"
    webpinfo "$work/sent-$1.webp" | grep -q "Format: Lossless" ||
        fail "picture $1 is not a lossless WebP"
    dwebp -quiet "$work/sent-$1.webp" -o "$work/sent-$1.png"
    echo "capture: picture $1 arrived as $name"
    python3 "$check" sent "$work/sent-$1.png" "$work/picture.png" "$px" "$py" "$card" "$phone" \
        "$failing" "${@:2}" || fail "picture $1 is not the screen with its marks"
}
# attach_and_send N: waits for the N-th editor and its automatic marks, attaches with Enter and
# sends with Enter from the composer, where the keyboard is then.
attach_and_send() {
    wait_for 20 at_least "поиск личных данных: найдено 2" "$1" ||
        fail "the card and phone numbers were not found (capture $1)"
    xdotool key Return
    wait_for 10 at_least "снимок прикреплён" "$1" || fail "capture $1 was not attached"
    wait_for 10 draft_holds "screenshot-" || fail "capture $1 did not reach the composer"
    xdotool key Return
    wait_for 20 attachment_count "$1" || fail "capture $1 did not reach the desk"
}

# 1. The composer's camera button, our window over the picture; a mark dragged by hand.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" 74 $((HEIGHT - 32)) click 1
wait_for 20 at_least "редактор снимка на экране" 1 || fail "the camera button opened no editor"
wait_for 20 at_least "поиск личных данных: найдено 2" 1 || fail "nothing found in capture 1"
xdotool mousemove --window "$win" 420 560 mousedown 1 mousemove --window "$win" 470 600 \
    mousemove --window "$win" 540 650 mouseup 1
sleep 0.3
shot 1-editor
attach_and_send 1
verify 1 --drawn
echo "capture: camera button ok"

# 2. The tray menu, our window shown.
tray=""
for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
    xprop -id "$id" WM_CLASS | grep -qi trayer && tray=$id
done
[ -n "$tray" ] || fail "no tray window"
eval "$(xdotool getwindowgeometry --shell "$tray")"
menus=$(xdotool search --onlyvisible --pid "$client" 2>/dev/null | wc -l)
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
wait_for 5 sh -c "[ \$(xdotool search --onlyvisible --pid $client 2>/dev/null | wc -l) -gt $menus ]" ||
    fail "the tray menu did not open"
shot 2-tray-menu
xdotool key Down Down Return
wait_for 20 at_least "редактор снимка на экране" 2 || fail "the tray menu opened no editor"
attach_and_send 2
verify 2
echo "capture: tray menu ok"

# 3. The shortcut while our window is in the tray and the other program has the focus.
wait_for 10 window || fail "our window is not on the screen"
win=$(window)
close_window "$win" || fail "our window did not take the focus"
wait_for 5 sh -c '! xdotool search --onlyvisible --name "^Kestrava Help$"' || fail "the window did not hide"
# The hint that the client goes on in the tray would be in the picture.
wait_for 5 sh -c "[ \$(grep -Fc 'Kestrava Help работает в фоне' '$work/notify.log') -ge 1 ]" || true
dunstctl close-all
wait_for 5 sh -c '[ "$(dunstctl count displayed)" -eq 0 ]' || fail "a notification stays on the screen"
xdotool windowactivate --sync "$other"
wait_for 5 sh -c "[ \"\$(xdotool getwindowfocus)\" = $other ]" || fail "the other program has no focus"
xdotool key --clearmodifiers ctrl+shift+F12
wait_for 20 at_least "редактор снимка на экране" 3 || fail "the shortcut opened no editor"
wait_for 5 sh -c '[ -n "$(xdotool search --onlyvisible --name "^Kestrava Help$")" ]' ||
    fail "the window did not come back"
win=$(window)
wait_for 5 sh -c "[ \"\$(xdotool getwindowfocus)\" = $win ]" || fail "the window came back without focus"
attach_and_send 3
verify 3
echo "capture: shortcut ok"

# No file the client wrote showed the card number unredacted, at any moment.
shot 0-screen
python3 "$check" leaks "$shots/0-screen.png" "$work/picture.png" "$px" "$py" "$card" \
    "$work"/seen/* || fail "an unredacted picture was written"

# The diagnostics from the side panel's link: one message with both files, secrets masked.
secret="Bearer e2e-$(date +%s%N)-secret"
echo "$(date +%Y-%m-%dT%H:%M:%S.000000) INFO [e2e] Authorization: $secret" >>"$(ls "$ProgramData"/Kestrava/logs/help-*.log | head -1)"
wait_for 10 window || fail "our window is not on the screen"
win=$(window)
xdotool windowactivate --sync "$win"
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((WIDTH - 240)) 199 click 1
sent_before=$(attachments | wc -l)
# The confirmation reads the log on a worker; Enter sends once it shows.
wait_for 10 log_has "диагностика для поддержки собрана" || fail "the panel's link opened no confirmation"
shot 4-diagnostics-confirmation
xdotool key Return
wait_for 20 log_has "диагностика передана в очередь" || fail "the diagnostics were not sent"
wait_for 20 attachment_count $((sent_before + 2)) || fail "the diagnostics did not reach the desk"
read -r diag_id diag_name _ < <(attachments | sed -n "$((sent_before + 1))p")
read -r log_id log_name _ < <(attachments | sed -n "$((sent_before + 2))p")
echo "capture: diagnostics arrived as $diag_name and $log_name"
[[ $diag_name == diagnostics-*.txt ]] || fail "the diagnostics file is named $diag_name"
[[ $log_name == help-*.log ]] || fail "the log file is named $log_name"
fetch "$diag_id" "$work/sent-diagnostics.txt" || fail "the desk did not serve the diagnostics"
fetch "$log_id" "$work/sent-log.txt" || fail "the desk did not serve the log"
head -1 "$work/sent-diagnostics.txt" | grep -q '^Версия приложения: ' || fail "the diagnostics file holds no diagnostics"
grep -qF "Authorization: Bearer ***" "$work/sent-log.txt" || fail "the log's bearer line is missing"
for file in "$work/sent-diagnostics.txt" "$work/sent-log.txt"; do
    ! grep -qF "${secret#Bearer }" "$file" || fail "$(basename "$file") holds the bearer token"
    ! grep -qF "$token" "$file" || fail "$(basename "$file") holds the terminal's key"
done
echo "capture: diagnostics ok"
echo "capture: all checks passed, screenshots in $shots"
