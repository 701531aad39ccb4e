# Sourced by scripts that drive the real program on a desktop under Xvfb (inside xvfb-run and
# dbus-run-session): a window manager (openbox), a notification server (dunst) with a recorder of
# the Notify calls it gets, a tray host (trayer), and the desk with a terminal whose key the client
# holds. Every process started is ended on exit. Needs $work (a scratch folder).
pids=()
stop_started() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap stop_started EXIT

# shellcheck source=wait.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
# The window manager has announced what it does, the activation xdotool asks for among it (xprop
# answers 0 for a property no window has, so its status alone says nothing).
# Not piped into grep -q: under pipefail, xprop cut off by grep's early exit would fail the check.
window_manager_up() { [[ $(xprop -root _NET_SUPPORTED 2>/dev/null) == *_NET_ACTIVE_WINDOW* ]]; }
log() { cat "$ProgramData"/Kestrava/logs/help-*.log 2>/dev/null; }
log_has() { log | grep -Fq "$1"; }
log_count() { log | grep -Fc "$1" || true; }
# How many Notify calls carried this exact text (title or body).
notified() { grep -Fc "string \"$1\"" "$work/notify.log" || true; }
# Whether a notification server holds its name, asked of the bus itself: a call to the server
# (dunstctl) while dunst is still coming up would have D-Bus start a second one from the system's
# service files, and the two would fight over the name.
notifications_owned() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q true
}

# Our window while it is on the screen; fails while it is not, so `wait_for N client_window` waits
# for it (assign it only after such a wait: under set -e a failed assignment ends the script).
client_window() {
    local found
    found=$(xdotool search --onlyvisible --name '^Kestrava Help$' 2>/dev/null | head -1) || true
    [ -n "$found" ] && echo "$found"
}

# close_window WIN: what a cashier's Alt+F4 does. The manager announces the window active before
# it has given it the focus, and a key pressed in between closes nothing.
close_window() {
    xdotool windowactivate --sync "$1"
    wait_for 5 sh -c "[ \"\$(xdotool getwindowfocus)\" = $1 ]" || return 1
    xdotool key --clearmodifiers alt+F4
}

# xdotool types a character the keyboard map lacks by giving a spare key that symbol for a moment;
# a busy client can read that key after the map was put back and get another letter. The Russian
# letters get keys of their own, once, before anything is typed (keys of media buttons no test
# presses).
cyrillic_keys() {
    local names=(a be ve ghe de ie io zhe ze i shorti ka el em en o pe er es te u ef ha tse che sha
        shcha hardsign yeru softsign e yu ya)
    local codes=(208 209 210 211 212 213 214 215 216 220 221 223 224 225 226 227 228 229 232 233 234
        235 236 237 238 239 240 241 242 243 244 245 246)
    local i map=()
    for i in "${!names[@]}"; do
        map+=(-e "keycode ${codes[$i]} = Cyrillic_${names[$i]} Cyrillic_${names[$i]^^}")
    done
    xmodmap "${map[@]}"
}

start_desktop() {
    export QT_QPA_PLATFORM=xcb
    mkdir -p "$HOME/.config/dunst"
    cat >"$HOME/.config/dunst/dunstrc" <<'RC'
[global]
    font = DejaVu Sans 10
    width = 340
    origin = top-right
    offset = 12x12
    frame_width = 1
    frame_color = "#d84315"
    corner_radius = 4
    padding = 10
    horizontal_padding = 12
    format = "<b>%s</b>\n%b"
    show_indicators = false
[urgency_normal]
    background = "#ffffff"
    foreground = "#212121"
    timeout = 0
RC
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_for 10 window_manager_up || {
        echo "desktop: the window manager did not come up on $DISPLAY (XAUTHORITY $XAUTHORITY):" >&2
        cat "$work/openbox.log" >&2
        xdpyinfo >/dev/null 2>&1 && echo "desktop: the display answers other clients" >&2
        return 1
    }
    # With the window manager connected: the server keeps the map only while some client is.
    cyrillic_keys || { echo "desktop: the Russian keys did not come up" >&2; return 1; }
    dbus-monitor --session \
        "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
        >"$work/notify.log" 2>&1 &
    pids+=($!)
    dunst >/dev/null 2>&1 &
    pids+=($!)
    wait_for 10 notifications_owned || { echo "desktop: the notification server did not come up" >&2; return 1; }
    trayer --edge bottom --align right --margin 8 --widthtype request --height 28 --SetDockType true \
        --transparent false --tint 0xeeeeee >/dev/null 2>&1 &
    pids+=($!)
    wait_for 10 xdotool search --classname trayer || { echo "desktop: the tray host did not come up" >&2; return 1; }
}

# start_signed_in_desk DESK [PORT]: the desk on the address the client is built for (the port
# given, else $KESTRAVA_DESK_PORT, else 18765); sets $D, $terminal and writes the key into the
# terminal folder.
start_signed_in_desk() {
    local port=${2:-${KESTRAVA_DESK_PORT:-18765}}
    "$1" --port "$port" >"$work/desk.out" 2>&1 &
    pids+=($!)
    wait_for 10 grep -q "listening on" "$work/desk.out" || return 1
    D=http://127.0.0.1:$port
    local made token
    made=$(curl -sf -X POST "$D/admin/terminals" -d '{"name": "Касса 1"}')
    token=$(echo "$made" | grep -o '"token": *"[^"]*"' | sed 's/.*"\([^"]*\)"$/\1/')
    terminal=$(echo "$made" | grep -o '"id": *"trm_[^"]*"' | head -1 | sed 's/.*"\([^"]*\)"$/\1/')
    [ -n "$token" ] && [ -n "$terminal" ] || return 1
    mkdir -p "$ProgramData/Kestrava"
    printf '{"terminal_code":"K-0001","token":"%s"}' "$token" >"$ProgramData/Kestrava/terminal.json"
}

# reply BODY AUTHOR: support answers.
reply() {
    curl -sf -X POST "$D/admin/terminals/$terminal/messages" \
        -d "{\"body\": \"$1\", \"author_name\": \"$2\"}" >/dev/null
}

# support_backlog COUNT PREFIX: support writes COUNT messages "PREFIX 1".."PREFIX COUNT" to
# $terminal, a thousand per call.
support_backlog() {
    python3 - "$D" "$terminal" "$1" "$2" <<'PY'
import json, sys, urllib.request
desk, terminal, count, prefix = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
for first in range(0, count, 1000):
    batch = [{"body": f"{prefix} {i + 1}"} for i in range(first, min(first + 1000, count))]
    request = urllib.request.Request(f"{desk}/admin/terminals/{terminal}/messages/bulk",
                                     data=json.dumps({"messages": batch}).encode(), method="POST")
    urllib.request.urlopen(request).read()
PY
}
