#!/usr/bin/env bash
# A day at the register: the real program, started hidden in the tray and signed in to the desk,
# for MINUTES (60 unless given). Support writes every 2 s (each reply is pushed, stored, shown as
# a notification and lifts the window, as it does for a cashier); every 30 s the cashier answers
# through the window (a click on the tray icon when the window is hidden, the composer, Enter)
# and closes it to the tray again. Before each answer it samples the program's resident memory,
# open file descriptors and threads, always in the same state (window lifted by a reply, not
# focused), and at the end it counts what was pushed, stored and delivered.
# Prints the figures at the start, after the first 5 minutes and at the end; the growth after
# the first 5 minutes is what bench/run.sh checks. The samples are kept in SOAK_DIR/samples.tsv.
# Under Xvfb with openbox, trayer and dunst, in a private home.
# Usage: bench/soak.sh BUILD_DIR [MINUTES] [SOAK_DIR]
set -euo pipefail
if [ -z "${KESTRAVA_SOAK_INNER:-}" ]; then
    build=$(realpath "$1")
    minutes=${2:-60}
    keep=$(realpath -m "${3:-$build/soak}")
    mkdir -p "$keep"
    home=$(mktemp -d)
    exec env KESTRAVA_SOAK_INNER=1 "$(dirname "$0")/../tests/support/isolated.sh" "$home" \
        xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$(realpath "$0")" "$build" \
        "$minutes" "$keep"
fi
build=$1
minutes=$2
keep=$3
work=$(mktemp -d)
source "$(dirname "$0")/../tests/support/desktop.sh"
fail() {
    echo "soak: $*" >&2
    log >"$keep/program.log" 2>/dev/null || true
    import -window root "$keep/failure.png" 2>/dev/null || true
    xprop -root _NET_CLIENT_LIST_STACKING >"$keep/failure.txt" 2>&1 || true
    exit 1
}

start_desktop || fail "the desktop (openbox, dunst, trayer) did not come up"
# The desk listens where the build's program looks for its server.
port=$(sed -nE 's#^KESTRAVA_SERVER_URL:[A-Z]*=http://127\.0\.0\.1:([0-9]+)$#\1#p' "$build/CMakeCache.txt")
start_signed_in_desk "$build/tools/desk/kestrava_desk" "${port:-18765}" || fail "the desk did not start"
store="$XDG_DOCUMENTS_DIR/kestrava_chat.sqlite"

"$build/src/host/kestrava_help" --hidden &
client=$!
pids+=($client)
wait_for 30 sh -c "curl -sf $D/admin/realtime/sockets | grep -q 'private-terminal'" ||
    fail "the program did not subscribe to its channel"
wait_for 10 log_has "окно ждёт в трее" || fail "the window did not start in the tray"

visible_client() { xdotool search --onlyvisible --name '^Kestrava Help$' | head -1; }
client_shown() { [ -n "$(visible_client)" ]; }
client_hidden() { [ -z "$(visible_client)" ]; }
# The tray host's dock as the window manager lists it. Not a search by class: trayer has a small
# helper window of the same class, and a click there reaches no icon.
tray_icon() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
        xprop -id "$id" WM_CLASS | grep -qi trayer && echo "$id" && return 0
    done
    return 1
}
sample() {
    local fds threads rss
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$client/status")
    threads=$(awk '/^Threads/ {print $2}' "/proc/$client/status")
    fds=$(find "/proc/$client/fd" -mindepth 1 -maxdepth 1 | wc -l)
    echo -e "$(($(date +%s) - started))\t$rss\t$fds\t$threads" >>"$keep/samples.tsv"
}
answer() {
    local win icon
    # Through the tray icon, as a cashier does: a window lifted by a reply takes no focus, the
    # icon gives it.
    # Notifications stack down from the top right corner and would cover the icon after a while.
    dunstctl close-all
    wait_for 10 tray_icon || fail "the window manager does not list the tray host"
    icon=$(tray_icon)
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    wait_for 5 client_shown || fail "a click on the tray icon did not show the window"
    win=$(visible_client)
    wait_for 5 sh -c "[ \"\$(xdotool getwindowfocus)\" = '$win' ]" ||
        fail "the window shown from the tray did not take the focus"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove --window "$win" 300 $((HEIGHT - 32)) click 1
    sleep 0.2
    xdotool type --delay 40 "Касса: ответ $1"
    xdotool key Return
    sleep 0.5
    xdotool key --clearmodifiers alt+F4
    # Hidden now, or already lifted again by the next reply, which takes no focus: either way
    # the window no longer has it.
    wait_for 5 sh -c "[ \"\$(xdotool getwindowfocus)\" != '$win' ] || [ -z \"\$(xdotool search --onlyvisible --name '^Kestrava Help\$')\" ]" ||
        fail "closing did not hide the window"
}

# Support writes every 2 s, on its own clock.
(
    n=0
    next=$(date +%s%N)
    while :; do
        n=$((n + 1))
        reply "Ответ поддержки $n" "Анна" || true
        echo "$n" >"$work/pushed"
        next=$((next + 2000000000))
        delay=$(((next - $(date +%s%N)) / 1000000))
        [ "$delay" -gt 0 ] && sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    done
) &
pusher=$!
pids+=($pusher)

: >"$keep/samples.tsv"
started=$(date +%s)
end=$((started + minutes * 60))
sent=0
next=$started
while [ "$(date +%s)" -lt "$end" ]; do
    sample
    sent=$((sent + 1))
    answer "$sent"
    next=$((next + 30))
    while [ "$(date +%s)" -lt "$next" ] && [ "$(date +%s)" -lt "$end" ]; do sleep 1; done
done
sample
kill "$pusher"
wait "$pusher" 2>/dev/null || true
pushed=$(cat "$work/pushed")

# Everything pushed is stored, everything sent reached the desk.
wait_for 30 sh -c "[ \$(sqlite3 -readonly '$store' \"select count(*) from local_messages where author_kind = 'support'\") -ge $pushed ]" || true
stored=$(sqlite3 -readonly "$store" "select count(*) from local_messages where author_kind = 'support'")
wait_for 30 sh -c "[ \$(curl -sf $D/admin/terminals/$terminal/messages | grep -o 'Касса: ответ [0-9]*' | sort -u | wc -l) -ge $sent ]" || true
delivered=$(curl -sf "$D/admin/terminals/$terminal/messages" | grep -o 'Касса: ответ [0-9]*' | sort -u | wc -l)
log >"$keep/program.log"

# A single sample can fall on a moment of change (a connection being replaced, a page being
# drawn): the start and the end are the medians of four samples (two minutes) each, the
# descriptors and threads their highest.
awk -v minutes="$minutes" -v pushed="$pushed" -v stored="$stored" -v sent="$sent" \
    -v delivered="$delivered" -F'\t' '
    function median(from, to, column,   n, i, j, v, x) {
        n = 0
        for (i = from; i <= to; i++) v[++n] = column == 2 ? rss[i] : 0
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
        return v[int((n + 1) / 2)]
    }
    function highest(from, to, column,   i, m) {
        m = 0
        for (i = from; i <= to; i++) { x = column == 3 ? fds[i] : threads[i]; if (x > m) m = x }
        return m
    }
    { t[NR] = $1; rss[NR] = $2; fds[NR] = $3; threads[NR] = $4
      if (settled == 0 && $1 >= 300) settled = NR }
    END {
        if (settled == 0) settled = NR
        last = settled + 3 < NR ? settled + 3 : NR
        first = NR - 3 > settled ? NR - 3 : settled
        r0 = median(settled, last, 2); r1 = median(first, NR, 2)
        f0 = highest(settled, last, 3); f1 = highest(first, NR, 3)
        h0 = highest(settled, last, 4); h1 = highest(first, NR, 4)
        printf "soak: %d min, support wrote %d (stored %d), the register sent %d (delivered %d)\n",
               minutes, pushed, stored, sent, delivered
        printf "at the start: resident %.1f MB, descriptors %d, threads %d\n", rss[1] / 1024, fds[1], threads[1]
        printf "after %d s: resident %.1f MB, descriptors %d, threads %d\n", t[settled], r0 / 1024, f0, h0
        printf "at the end (%d s): resident %.1f MB, descriptors %d, threads %d\n", t[NR], r1 / 1024, f1, h1
        printf "growth after the first 5 minutes: resident %+.2f %%, descriptors %+d, threads %+d\n",
               100 * (r1 - r0) / r0, f1 - f0, h1 - h0
    }' "$keep/samples.tsv"
