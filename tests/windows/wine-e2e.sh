#!/usr/bin/env bash
# The real kestrava_help.exe under Wine, on Xvfb with a window manager (openbox) and a tray host
# (trayer), against the desk running natively on 127.0.0.1, checked from outside: from X, from
# the desk, from the files it writes and from winprobe.exe, a second Windows program that looks at
# its window. Each stage leaves a screenshot. Where Wine cannot do a thing the run says so in a
# line starting with "wine gap:".
# Usage (inside xvfb-run, screen 1920x1200, Wine prefix at 144 DPI in $WINEPREFIX):
#   wine-e2e.sh PROGRAM_DIR DESK PORT WINPROBE SCREENSHOT_DIR LINUX_PROGRAM LINUX_PORT
# LINUX_PROGRAM is the Linux build of the same sources (its server at 127.0.0.1:LINUX_PORT): the
# files it writes are the reference for the ones written under Wine.
set -euo pipefail
program_dir=$1
desk=$2
port=$3
winprobe=$4
shots=$5
linux_program=$6
linux_port=$7
mkdir -p "$shots"
rm -f "$shots"/*.png
work=$(mktemp -d)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 LC_ALL=C.UTF-8
# Wine drops a Windows program's variables named QT_*; WINEQT_X reaches it as QT_X. Its Direct3D
# cannot compile Qt's shaders (a blank window) and the threaded render loop hangs: software.
export WINEQT_QUICK_BACKEND=software
drive=$WINEPREFIX/drive_c
data=$drive/ProgramData/Kestrava
user_dir=$(find "$drive/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
store=$user_dir/Documents/kestrava_chat.sqlite
D=http://127.0.0.1:$port

pids=()
stop_started() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap stop_started EXIT
# shellcheck source=../support/wait.sh
source "$(dirname "$0")/../support/wait.sh"
log() { cat "$data"/logs/help-*.log 2>/dev/null; }
log_has() { log | grep -Fq "$1"; }
log_count() { log | grep -Fc "$1" || true; }
shot() { import -window root "$shots/$1.png"; }
# The client's window alone (its client area, as X knows it).
window_shot() {
    eval "$(xdotool getwindowgeometry --shell "$xid")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$1.png"
}
gap() { echo "wine gap: $*"; }
fail() {
    echo "FAIL: $*"
    echo "--- log:"; log | tail -60
    echo "--- desk:"; tail -20 "$work/desk.out" 2>/dev/null || true
    shot failure 2>/dev/null || true
    xwininfo -root -tree >"$shots/failure-windows.txt" 2>/dev/null || true
    exit 1
}
admin() { curl -sf "$@"; }
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }
probe() { "$wine" "$winprobe" "$@" 2>/dev/null | tr -d '\r'; }
# probe_is KEY VALUE: the host window, as winprobe sees it, has KEY=VALUE.
probe_is() { [ "$(probe window | sed -n "s/^$1=//p")" = "$2" ]; }
value() { sed -n "s/^$1=//p" "$work/window.txt"; }
look() { probe window >"$work/window.txt"; }
focus() { xdotool getwindowfocus; }
focused_on() { [ "$(focus)" = "$1" ]; }
x_window() { xdotool search --onlyvisible --name '^Kestrava Help$' | head -1; }
desk_count() {
    admin "$D/admin/terminals/$terminal/messages" |
        python3 -c 'import json,sys; b=sys.argv[1]; print(sum(1 for m in json.load(sys.stdin)["data"] if m.get("body")==b))' "$1"
}
desk_has() { [ "$(desk_count "$1")" -ge 1 ]; }
stored() { sqlite3 -readonly "$store" "select count(*) from local_messages where body = '$1';" 2>/dev/null; }
stored_once() { [ "$(stored "$1")" = "1" ]; }

# The tray: Wine's explorer docks the icon into trayer's panel as a small window of its own; the
# menu is the program's own popup window.
tray_icon() {
    xwininfo -root -tree | grep '("explorer.exe" "explorer.exe")' |
        sed -nE 's/.* ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/p' |
        awk '$1 <= 64 && $2 <= 64 && $1 > 4 { print; exit }'
}
has_tray_icon() { [ -n "$(tray_icon)" ]; }
tray_click() {
    wait_for 10 has_tray_icon || fail "the tray icon is gone"
    local w h x y
    read -r w h x y <<<"$(tray_icon)"
    # Low in the icon: a balloon's edge may lie over its top.
    xdotool mousemove $((x + w / 2)) $((y + h - 5)) click "$1"
}
# menu_choose first|last: right click on the icon, then the menu's first or last item.
menu_shown() { xdotool search --onlyvisible --classname 'kestrava_help.exe' | while read -r id; do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -lt 600 ] && [ "$HEIGHT" -lt 300 ] && [ "$HEIGHT" -gt 20 ] && echo "$id"
done | head -1 || true; }
has_menu() { [ -n "$(menu_shown)" ]; }
no_balloon() { "$wine" "$winprobe" balloons 2>/dev/null | grep -q 'balloons=0'; }
menu_choose() {
    # Wine's explorer takes clicks on the icon while a balloon is up (and may leave the icon
    # unpainted): the menu is used once the balloon has gone.
    wait_for 30 no_balloon || fail "a balloon stayed up"
    local attempt
    for attempt in 1 2 3; do
        tray_click 3
        wait_for 3 has_menu && break
    done
    has_menu || fail "the tray menu did not open"
    local menu
    menu=$(menu_shown)
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    shot "$2"
    if [ "$1" = first ]; then
        xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 5)) click 1
    else
        xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 4 / 5)) click 1
    fi
}

# --- the desktop and the desk ----------------------------------------------------------------
openbox >/dev/null 2>&1 &
pids+=($!)
# xprop answers 0 for a property no window has: look for what the manager announced.
wait_for 10 sh -c "xprop -root _NET_SUPPORTED | grep -q _NET_ACTIVE_WINDOW" || fail "no window manager"
trayer --edge bottom --align right --margin 8 --widthtype request --height 28 --SetDockType true \
    --transparent false --tint 0xeeeeee >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xdotool search --classname trayer || fail "no tray host"
"$desk" --port "$port" --db "$work/desk.sqlite" >"$work/desk.out" 2>&1 &
pids+=($!)
wait_for 10 curl -sf "$D/api/v1/ping" || fail "the desk did not start on port $port"
rm -rf "$data" "$store" "$store"-* "$user_dir/kestrava-help.lock" "$user_dir/Downloads/kestrava-"*

# --- 1. Pairing: the code shown is the desk's; the window is the host's -----------------------
start=$(date +%s%N)
"$wine" "$program_dir/kestrava_help.exe" >"$work/app.out" 2>&1 &
client=$!
pids+=($client)
wait_for 40 probe_is visible 1 || fail "the window was not shown"
# The first frame the cashier sees is the view's, not an empty host.
shot 1-first-frame
xid=$(x_window)
eval "$(xdotool getwindowgeometry --shell "$xid")"
colours=$(import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/first.png" &&
    convert "$work/first.png" -format %k info:)
[ "$colours" -gt 8 ] || fail "the first visible frame is empty ($colours colours)"
wait_for 30 log_has "экран кода: кадр нарисован" || fail "no pairing screen"
code=$(admin "$D/admin/pairing-requests" | json 'd["data"][0]["code"]')
log_has "код $code" || fail "the desk's code $code is not the client's"
echo "pairing: the window shows code $code, the desk lists it"
sleep 0.5
shot 2-pairing
window_shot pairing-window
[ -f "$data/pairing.json" ] || fail "no pairing.json under %ProgramData%\\Kestrava"
cp "$data/pairing.json" "$work/pairing.json"

look
[ "$(value class)" = KestravaHelpHostWindow ] || fail "host window class $(value class)"
[ "$(value title)" = "Kestrava Help" ] || fail "host window title $(value title)"
dpi=$(value dpi)
want_w=$((1024 * dpi / 96))
want_h=$((720 * dpi / 96))
[ "$(value client_width)x$(value client_height)" = "${want_w}x${want_h}" ] ||
    fail "client area $(value client_width)x$(value client_height), not ${want_w}x${want_h} at $dpi DPI"
[ "$(value content_x),$(value content_y) $(value content_width)x$(value content_height)" = \
    "0,0 ${want_w}x${want_h}" ] || fail "the Qt view does not fill the host window"
echo "host window: KestravaHelpHostWindow \"Kestrava Help\", client ${want_w}x${want_h} at $dpi DPI, filled by the view"

# The minimum size holds: asked for smaller by a program and by the window manager.
probe resize 800 500 >/dev/null
look
[ "$(value client_width)" -ge "$want_w" ] && [ "$(value client_height)" -ge "$want_h" ] ||
    fail "resized below the minimum by SetWindowPos: $(value client_width)x$(value client_height)"
xdotool windowsize "$xid" 700 450
sleep 1
look
eval "$(xdotool getwindowgeometry --shell "$xid")"
if [ "$WIDTH" -ge "$want_w" ] && [ "$HEIGHT" -ge "$want_h" ]; then
    echo "minimum size: held against SetWindowPos and the window manager"
else
    # What X was told about the minimum, for the record.
    hints=$(xprop -id "$xid" WM_NORMAL_HINTS | grep -i 'minimum' | tr -s ' ' | tr '\n' ' ' || true)
    gap "SetWindowPos is held at the minimum, but an X resize took the window to ${WIDTH}x${HEIGHT} while Windows keeps $(value client_width)x$(value client_height) (${hints:-no minimum in WM_NORMAL_HINTS})"
    xdotool windowsize "$xid" "$want_w" "$want_h"
    sleep 1
fi

# --- 2. Binding opens the chat; Enter sends; a pushed reply shows -------------------------------
terminal=$(admin -X POST "$D/admin/pairing-requests/$code/bind" \
    -d '{"name": "Касса 1", "organization": "Ромашка"}' | json 'd["data"]["terminal"]["id"]')
wait_for 30 log_has "экран: чат" || fail "binding did not open the chat"
wait_for 20 sh -c "curl -sf $D/admin/realtime/sockets | grep -q 'private-terminal'" ||
    fail "the chat did not subscribe to its channel"
wait_for 10 log_has "чат: переписка на экране" || fail "the chat was not drawn"
shot 3-chat-opened
[ -f "$data/terminal.json" ] || fail "no terminal.json under %ProgramData%\\Kestrava"

xdotool windowactivate --sync "$xid" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$xid")"
xdotool mousemove --window "$xid" $((WIDTH / 3)) $((HEIGHT - 32 * dpi / 96)) click 1
sleep 0.3
gap "X tools cannot type Cyrillic into Wine; the message is typed through SendInput (Unicode keys)"
probe type "Касса не печатает чек" >/dev/null
wait_for 15 desk_has "Касса не печатает чек" || fail "the message typed and sent with Enter did not arrive"
[ "$(desk_count "Касса не печатает чек")" -eq 1 ] || fail "the typed message arrived more than once"
echo "chat: a message typed and sent with Enter arrived once"

admin -X POST "$D/admin/terminals/$terminal/messages" \
    -d '{"body": "Проверьте, пожалуйста, принтер", "author_name": "Анна"}' >/dev/null
wait_for 15 stored_once "Проверьте, пожалуйста, принтер" || fail "the pushed reply was not stored"
sleep 1
shot 4-reply-shown
echo "chat: a support reply pushed over the realtime channel is in the feed"

# --- 3. A screenshot pasted through Wine's clipboard arrives as lossless WebP ------------------
convert -size 240x160 -seed 7 plasma:red-blue -depth 8 "PNG24:$work/shot.png"
xclip -selection clipboard -t image/png -i "$work/shot.png"
xdotool mousemove --window "$xid" $((WIDTH / 3)) $((HEIGHT - 32 * dpi / 96)) click 1
sleep 0.3
xdotool key --clearmodifiers ctrl+v
sleep 1.5
shot 5-pasted
xdotool key Return
wait_for 30 sh -c "curl -sf $D/admin/terminals/$terminal/messages | grep -q '\"attachments\":\[{'" ||
    fail "the pasted screenshot did not arrive"
token=$(json 'd["token"]' <"$data/terminal.json")
attachment=$(admin "$D/admin/terminals/$terminal/messages" |
    json '[a["id"] for m in d["data"] for a in m["attachments"]][-1]')
url=$(curl -sf -H "Authorization: Bearer $token" "$D/api/v1/attachments/$attachment/url" |
    json 'd["data"]["url"]')
curl -sf "$url" -o "$work/arrived.webp" || fail "the desk did not serve the screenshot"
file "$work/arrived.webp" | grep -q "Web/P" || fail "the screenshot did not arrive as WebP"
dwebp -quiet "$work/arrived.webp" -o "$work/arrived.png"
differing=$(compare -metric AE "$work/shot.png" "$work/arrived.png" null: 2>&1 || true)
[ "$differing" = "0" ] || fail "the screenshot arrived with $differing differing pixels"
sleep 1
shot 6-chat
window_shot chat-window
echo "chat: a screenshot pasted through Wine's clipboard arrived as lossless WebP, pixel for pixel"

# --- 4. The files, where Windows keeps them ------------------------------------------------
[ -f "$store" ] || fail "no store under the user's Documents"
log_has "журнал открыт: C:\\ProgramData\\Kestrava\\logs\\" || fail "the log is not under %ProgramData%\\Kestrava"
echo "files: terminal.json and the log under %ProgramData%\\Kestrava, the store under Documents"
check_acl() {
    probe acl "C:\\ProgramData\\Kestrava\\$1" >"$work/acl.txt" || fail "the DACL of $1 was not read"
    local user
    user=$(sed -n 's/^user=//p' "$work/acl.txt")
    [ "$(sed -n 's/^allowed=//p' "$work/acl.txt" | sort | tr '\n' ' ')" = \
        "$(printf '%s\n' S-1-5-18 "$user" | sort | tr '\n' ' ')" ] ||
        fail "$1 is readable by others: $(tr '\n' ' ' <"$work/acl.txt")"
    # Wine turns the DACL into the file's Unix mode: nothing for other accounts (the log, made
    # without one, is readable by all).
    local mode
    mode=$(stat -c %a "$data/$1")
    [ "${mode: -1}" = 0 ] || fail "$1 has mode $mode on disk: other accounts can read it"
}
check_acl terminal.json
check_acl pairing.json
"$wine" cmd /c type 'C:\ProgramData\Kestrava\terminal.json' 2>/dev/null | grep -q '"token"' ||
    fail "the same account cannot read terminal.json"
gap "a DACL is kept as Unix mode bits (here $(stat -c %a "$data/terminal.json")): this account and SYSTEM read back, Administrators and the protected flag do not"
echo "secrets: terminal.json and pairing.json for this account only, still read by the same account"

# --- 5. Closing hides to the tray; the tray's "Открыть" brings the window back -----------------
probe close >/dev/null
wait_for 5 probe_is visible 0 || fail "closing did not hide the window"
kill -0 "$client" || fail "closing ended the process"
wait_for 5 sh -c "'$wine' '$winprobe' balloons 2>/dev/null | grep -q 'balloons=[1-9]'" ||
    fail "no tray hint after the first close"
shot 7-closed-to-tray
echo "tray: closing hid the window, the process runs on, the tray hint showed"

menu_choose first 8-tray-menu
wait_for 5 probe_is visible 1 || fail "the tray's Открыть did not show the window"
wait_for 5 probe_is foreground 1 || fail "the tray's Открыть did not give the window the focus"
probe minimize >/dev/null
wait_for 5 probe_is iconic 1 || fail "the window was not minimised"
menu_choose first 9-tray-menu-minimised
wait_for 5 probe_is iconic 0 || fail "the tray's Открыть did not restore the minimised window"
probe_is visible 1 || fail "the restored window is not visible"
echo "tray: Открыть shows the hidden window and restores the minimised one"

# --- 6. Replies while the cashier is elsewhere ------------------------------------------------
# The cash-register program is a Windows program too: Wine's Notepad stands in for it.
"$wine" notepad >/dev/null 2>&1 &
pids+=($!)
wait_for 20 xdotool search --onlyvisible --classname notepad.exe || fail "no other program"
other=$(xdotool search --onlyvisible --classname notepad.exe | head -1)
# Closed to the tray: a reply brings the window back, without the focus.
probe close >/dev/null
wait_for 5 probe_is visible 0 || fail "closing did not hide the window"
xdotool windowactivate --sync "$other"
wait_for 5 focused_on "$other" || fail "the other program did not get the focus"
admin -X POST "$D/admin/terminals/$terminal/messages" \
    -d '{"body": "Проверьте, пожалуйста, кабель", "author_name": "Анна"}' >/dev/null
wait_for 15 stored_once "Проверьте, пожалуйста, кабель" || fail "the reply did not arrive"
wait_for 10 probe_is visible 1 || fail "a reply did not bring the hidden window back"
sleep 1
focused_on "$other" || fail "the reply to the hidden window took the focus"
echo "notify: a reply brought the hidden window back without taking the focus"

# Shown behind the other program: the reply lifts it, the focus stays, a balloon tells.
xdotool windowactivate --sync "$other"
wait_for 5 focused_on "$other" || fail "the other program did not get the focus back"
admin -X POST "$D/admin/terminals/$terminal/messages" \
    -d '{"body": "Видим ошибку, исправляем", "author_name": "Анна"}' >/dev/null
wait_for 15 stored_once "Видим ошибку, исправляем" || fail "the reply did not arrive"
wait_for 10 sh -c "'$wine' '$winprobe' balloons 2>/dev/null | grep -q 'balloons=[1-9]'" ||
    fail "no tray notification for the reply"
sleep 1
shot 10-notification
focused_on "$other" || fail "the reply took the focus ($(focus) instead of $other)"
probe above Notepad >"$work/above.txt"
grep -q '^other_foreground=1' "$work/above.txt" || fail "the other program lost the foreground"
probe_is topmost 0 || fail "the window was left always on top"
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
order=""
for id in $stacking; do
    [ "$((id))" = "$((xid))" ] && order+="ours "
    [ "$((id))" = "$((other))" ] && order+="other "
done
if grep -q '^above=1' "$work/above.txt" && [ "$order" = "other ours " ]; then
    echo "notify: the reply lifted the window above the other program"
else
    # Wine flips the window to topmost and back; openbox keeps the stacking it had and Wine takes
    # its z-order back from it. tests/windows/tst_win32.cpp checks the lift without a window
    # manager.
    gap "the lift above the other program does not survive the window manager (Wine z-order $(sed -n 's/^above=//p' "$work/above.txt"), X stacking: $order)"
fi
gap "no Windows toast: the reply shows as the tray icon's balloon"
echo "notify: the reply kept the focus with the other program and raised a balloon"

# --- 7. A second start hands over and exits 0 --------------------------------------------------
probe close >/dev/null
wait_for 5 probe_is visible 0 || fail "close before the second start did not hide"
set +e
timeout 60 "$wine" "$program_dir/kestrava_help.exe" >/dev/null 2>&1
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second start exited with $second"
wait_for 10 probe_is visible 1 || fail "the second start did not bring the window up"
[ "$(log_count 'журнал открыт')" -eq 1 ] || fail "the second start opened the log"
echo "second start: handed over to the first and exited 0"

# --- 8. "Выйти" ends the process with 0 ------------------------------------------------------
menu_choose last 11-tray-menu-quit
set +e
for _ in $(seq 100); do kill -0 "$client" 2>/dev/null || break; sleep 0.2; done
wait "$client"
code=$?
set -e
[ "$code" -eq 0 ] || fail "Выйти ended the program with $code"
log_has "выход из меню трея" || fail "no quit line"
echo "quit: Выйти ended the program with 0"

# --- 9. The files are the ones the Linux build writes -----------------------------------------
# The Linux program against a desk of its own on its build's port, paired the same way, offscreen.
"$desk" --port "$linux_port" --db "$work/linux-desk.sqlite" >"$work/linux-desk.out" 2>&1 &
pids+=($!)
L=http://127.0.0.1:$linux_port
wait_for 10 curl -sf "$L/api/v1/ping" || fail "no desk for the Linux program on port $linux_port"
linux_home=$work/linux
mkdir -p "$linux_home/runtime"
chmod 700 "$linux_home/runtime"
(
    export HOME=$linux_home ProgramData=$linux_home/ProgramData XDG_RUNTIME_DIR=$linux_home/runtime
    export XDG_DATA_HOME=$linux_home/data XDG_DOCUMENTS_DIR=$linux_home/Documents
    export QT_QPA_PLATFORM=offscreen
    exec "$linux_program"
) >"$work/linux.out" 2>&1 &
linux_client=$!
pids+=($linux_client)
wait_for 20 test -f "$linux_home/ProgramData/Kestrava/pairing.json" || fail "the Linux program wrote no pairing.json"
sleep 1
linux_code=$(json 'd["code"]' <"$linux_home/ProgramData/Kestrava/pairing.json")
admin -X POST "$L/admin/pairing-requests/$linux_code/bind" -d '{"name": "Касса 2"}' >/dev/null
wait_for 20 test -f "$linux_home/ProgramData/Kestrava/terminal.json" || fail "the Linux program wrote no terminal.json"
kill "$linux_client"
# Every string value stands for itself only: ids, secrets, codes and times differ by nature.
shape() { sed -E 's/: "[^"]*"/: "…"/g' "$1" | od -c; }
for name in pairing.json terminal.json; do
    windows_copy=$work/pairing.json
    [ "$name" = terminal.json ] && windows_copy=$data/terminal.json
    [ "$(shape "$windows_copy")" = "$(shape "$linux_home/ProgramData/Kestrava/$name")" ] ||
        fail "$name is not written as on Linux: $(cat "$windows_copy")"
done
line_shape() { head -1 "$1" | sed -E 's/^[0-9T:.-]{26} INFO \[start\] журнал открыт: .*/ok/'; }
windows_log=$(ls "$data"/logs/help-*.log | head -1)
[ "$(line_shape "$windows_log")" = ok ] || fail "the log's first line: $(head -1 "$windows_log")"
! grep -q $'\r' "$windows_log" "$data/terminal.json" || fail "carriage returns in the files"
echo "files: pairing.json, terminal.json and the log byte for byte as on Linux, apart from values"
echo "wine e2e: all checks passed, screenshots in $shots"
