#!/usr/bin/env bash
# Start-up and memory of the real program against a bare Qt Quick window measured in the same
# run, under Xvfb with a window manager, a tray host and a notification server:
#   exec → first frame of the pairing screen showing its code, vs exec → first frame of the bare
#   window;
#   exec → first frame of the chat showing its stored history of 10,000 messages, vs the bare
#   window;
#   resident memory with that chat open and idle, vs the bare window idle.
# Each figure is the median of RUNS starts; bench/run.sh puts them into its table.
# Usage: bench/startup.sh BUILD_DIR [RUNS]
# KESTRAVA_STARTUP_KEEP=DIR keeps the program's log and the memory maps (smaps) of the last idle
# chat and bare window there, for looking at where the time and the memory go.
set -euo pipefail
[ -n "${KESTRAVA_STARTUP_TRACE:-}" ] && set -x
if [ -z "${KESTRAVA_STARTUP_INNER:-}" ]; then
    build=$(realpath "$1")
    home=$(mktemp -d)
    exec env KESTRAVA_STARTUP_INNER=1 "$(dirname "$0")/../tests/support/isolated.sh" "$home" \
        xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$(realpath "$0")" "$build" "${2:-5}"
fi
build=$1
runs=$2
program=$build/src/host/kestrava_help
work=$(mktemp -d)
source "$(dirname "$0")/../tests/support/desktop.sh"
store="$XDG_DOCUMENTS_DIR/kestrava_chat.sqlite"
now_ms() { date +%s%3N; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# The time of the newest log line holding TEXT, in ms since the epoch (the log is in local time).
logged_ms() {
    log | grep -F "$1" | tail -1 | cut -d' ' -f1 |
        python3 -c 'import sys, datetime; print(int(datetime.datetime.fromisoformat(sys.stdin.read().strip()).timestamp() * 1000))'
}

# keep PID NAME: the memory maps of PID into $KESTRAVA_STARTUP_KEEP, when set.
keep() {
    [ -n "${KESTRAVA_STARTUP_KEEP:-}" ] || return 0
    mkdir -p "$KESTRAVA_STARTUP_KEEP"
    cat "/proc/$1/smaps" >"$KESTRAVA_STARTUP_KEEP/$2.smaps" 2>/dev/null || true
    cat "/proc/$1/smaps_rollup" >"$KESTRAVA_STARTUP_KEEP/$2.smaps_rollup" 2>/dev/null || true
}

# keep_start NAME T0: notes when a start began, to line it up with the log's times.
keep_start() {
    [ -n "${KESTRAVA_STARTUP_KEEP:-}" ] || return 0
    mkdir -p "$KESTRAVA_STARTUP_KEEP"
    echo "$1 $(date -d "@${2:0:-3}.${2: -3}" +%FT%T.%3N)" >>"$KESTRAVA_STARTUP_KEEP/starts.txt"
}

start_desktop
# The desk listens where the build's program looks for its server.
port=$(sed -nE 's#^KESTRAVA_SERVER_URL:[A-Z]*=http://127\.0\.0\.1:([0-9]+)$#\1#p' "$build/CMakeCache.txt")
start_signed_in_desk "$build/tools/desk/kestrava_desk" "${port:-18765}"
key=$(cat "$ProgramData/Kestrava/terminal.json")

bare_ms=()
bare_rss=()
for ((n = 0; n < runs; n++)); do
    t0=$(now_ms)
    "$build/bench/bare_window" >"$work/bare.out" &
    pid=$!
    wait_for 20 grep -q frame "$work/bare.out"
    bare_ms+=($(($(awk '{print $2}' "$work/bare.out") - t0)))
    sleep 3
    bare_rss+=($(rss_kb $pid))
    keep "$pid" bare
    kill $pid
    wait $pid 2>/dev/null || true
done

# exec → the pairing screen drawn with its code, with no key and no stored request. The screen
# may come up a frame earlier while the code is still being registered; that frame is noted
# apart ("card") and does not count.
pairing_ms=()
card_ms=()
for ((n = 0; n < runs; n++)); do
    rm -f "$ProgramData"/Kestrava/*.json
    t0=$(now_ms)
    "$program" &
    pid=$!
    keep_start pairing "$t0"
    wait_for 20 sh -c "[ \$(grep -c 'экран кода: кадр нарисован' '$ProgramData'/Kestrava/logs/help-*.log) -gt $n ]"
    pairing_ms+=($(($(logged_ms 'экран кода: кадр нарисован') - t0)))
    card_ms+=($(($(logged_ms 'кадр экрана: код привязки') - t0)))
    kill -KILL $pid
    wait $pid 2>/dev/null || true
done

# A history of 10,000 messages in the store: a first start binds it and stores a greeting (a
# store without messages would take only the newest page), support writes while the client is
# away, a second start fetches the backlog.
echo "$key" >"$ProgramData/Kestrava/terminal.json"
reply "Здравствуйте! Это поддержка." "Анна"
"$program" &
pid=$!
wait_for 20 sh -c "curl -sf $D/admin/realtime/sockets | grep -q 'private-terminal'"
kill -KILL $pid
wait $pid 2>/dev/null || true
support_backlog 10000 "Сообщение о кассе"
"$program" &
pid=$!
wait_for 120 sh -c "[ \$(sqlite3 -readonly '$store' 'select count(*) from local_messages') -ge 10000 ]"
sleep 2
kill -KILL $pid
wait $pid 2>/dev/null || true

# exec → the chat drawn with its stored conversation; the screen's first frame, which comes while
# the history is still being read, is noted apart ("screen").
chat_ms=()
chat_screen_ms=()
chat_rss=()
for ((n = 0; n < runs; n++)); do
    before=$(log | grep -c 'чат: переписка на экране' || true)
    t0=$(now_ms)
    "$program" &
    pid=$!
    keep_start chat "$t0"
    wait_for 30 sh -c "[ \$(cat '$ProgramData'/Kestrava/logs/help-*.log | grep -c 'чат: переписка на экране') -gt $before ]"
    chat_ms+=($(($(logged_ms 'чат: переписка на экране') - t0)))
    chat_screen_ms+=($(($(logged_ms 'кадр экрана: чат') - t0)))
    sleep 5
    chat_rss+=($(rss_kb $pid))
    keep "$pid" chat
    kill -KILL $pid
    wait $pid 2>/dev/null || true
done

b=$(printf '%s\n' "${bare_ms[@]}" | median)
p=$(printf '%s\n' "${pairing_ms[@]}" | median)
pc=$(printf '%s\n' "${card_ms[@]}" | median)
c=$(printf '%s\n' "${chat_ms[@]}" | median)
cs=$(printf '%s\n' "${chat_screen_ms[@]}" | median)
br=$(printf '%s\n' "${bare_rss[@]}" | median)
cr=$(printf '%s\n' "${chat_rss[@]}" | median)
[ -n "${KESTRAVA_STARTUP_KEEP:-}" ] && log >"$KESTRAVA_STARTUP_KEEP/program.log"
echo "bare window: first frame $b ms, resident $((br / 1024)) MB"
echo "pairing screen: first frame $p ms (with its code; the card alone: $pc ms)"
echo "chat of 10,000 messages: first frame $c ms (with its history; the screen alone: $cs ms), resident $((cr / 1024)) MB"
