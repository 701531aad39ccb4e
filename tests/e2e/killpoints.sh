#!/usr/bin/env bash
# Kills the real program (SIGKILL) at random moments of its work and checks after each restart
# that nothing was lost or doubled: the store opens, every message the store took arrives at the
# desk exactly once (or still waits in the outbox), no file stays "uploading" and the desk never
# holds a message twice. Phases: the store's first open, its migration from an older layout,
# building the message index of a store from the layout before it, staging a pasted screenshot,
# its upload, sending a message, a sync of a support backlog.
# Usage (inside xvfb-run and dbus-run-session): killpoints.sh PROGRAM DESK RUNS [SEED]
set -Eeuo pipefail
program=$1
desk=$2
runs=$3
RANDOM=${4:-$$}
work=$(mktemp -d)
# shellcheck source=../support/desktop.sh
source "$(dirname "$0")/../support/desktop.sh"
store="$XDG_DOCUMENTS_DIR/kestrava_chat.sqlite"
client=""

fail() {
    echo "FAIL (run ${run:-none yet}, phase ${phase:-none yet}): $*"
    echo "--- log:"; log | tail -60
    echo "--- windows:"; xdotool search --name 'Kestrava' getwindowname %@ 2>&1 || true
    import -window root "$PWD/killpoints-failure.png" 2>/dev/null || true
    exit 1
}
sql() { sqlite3 -readonly "$store" "$1"; }
# The screen the running copy shows last (lines of earlier runs in the same log are skipped).
since=0
screen_is() {
    [ "$(log | tail -n +$((since + 1)) | grep -F 'экран: ' | tail -1 | sed 's/.*экран: //')" = "$1" ]
}
window() { client_window; }
start_client() {
    since=$( (log || true) | wc -l)
    "$program" & client=$!
    pids+=($client)
}
kill_client() {
    kill -KILL "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
}
chat_ready() {
    wait_for 30 screen_is "чат" || fail "the chat did not open"
    wait_for 10 window || fail "the window did not show"
    wait_for 20 sh -c "curl -sf $D/admin/realtime/sockets | grep -q 'private-terminal'" ||
        fail "the chat did not subscribe"
}
to_composer() {
    local win
    wait_for 10 window || fail "no window to type into"
    win=$(window)
    xdotool windowactivate --sync "$win"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove --window "$win" 300 $((HEIGHT - 32)) click 1
}
# A random pause of 0 to $1 milliseconds.
pause() { sleep "$(printf '0.%03d' $((RANDOM % $1)))"; }
outbox_drained() {
    [ "$(sql "select count(*) from local_messages where status in ('queued', 'sending')")" -eq 0 ] &&
        [ "$(sql "select count(*) from local_attachments where status in ('pending', 'uploading')")" -eq 0 ]
}
desk_bodies() {
    curl -sf "$D/admin/terminals/$terminal/messages" |
        python3 -c 'import json,sys; [print(m["body"] or "") for m in json.load(sys.stdin)["data"] if m["author_kind"] == "terminal"]'
}

trap 'fail "line $LINENO failed"' ERR
start_desktop || fail "the desktop did not come up"
start_signed_in_desk "$desk" || fail "the desk did not start"
convert -size 1400x900 -seed 11 plasma:green-white -depth 8 "PNG24:$work/shot.png"
declare -A kills=()
run=0
phase="start"
start_client
chat_ready

for ((run = 1; run <= runs; run++)); do
    phases=(first-open migration search-index staging upload send sync)
    phase=${phases[$((RANDOM % ${#phases[@]}))]}
    body="Сообщение $run"
    case $phase in
    first-open)
        kill_client
        rm -f "$store" "$store-wal" "$store-shm"
        start_client
        pause 600
        ;;
    migration)
        # The store as the previous release left it: no quick-message column, one version lower.
        kill_client
        kept=$(sql "select count(*) from local_messages")
        sqlite3 "$store" "alter table local_messages drop column quick_code; pragma user_version = 4"
        start_client
        pause 600
        ;;
    search-index)
        # The store as the release before the message index left it.
        kill_client
        kept=$(sql "select count(*) from local_messages")
        sqlite3 "$store" "begin; $(for t in message_added message_changed message_removed \
            file_added file_changed file_removed; do printf 'drop trigger search_%s; ' "$t"; done)
            drop table search_index; drop table search_text; pragma user_version = 5; commit"
        start_client
        pause 600
        ;;
    staging | upload)
        xclip -selection clipboard -t image/png -i "$work/shot.png"
        [ "$phase" = upload ] &&
            curl -sf -X POST "$D/admin/faults" -d '{"path": "/storage/uploads/*", "delay_ms": 1500}' >/dev/null
        to_composer
        xdotool key --clearmodifiers ctrl+v
        sleep 0.3
        xdotool type --delay 60 "$run"
        xdotool key Return
        body="$run"
        [ "$phase" = upload ] && pause 1500 || pause 400
        ;;
    send)
        to_composer
        xdotool type --delay 60 "$body"
        xdotool key Return
        pause 300
        ;;
    sync)
        curl -sf -X POST "$D/admin/terminals/$terminal/messages/bulk" -d "$(python3 -c '
import json, sys
print(json.dumps({"messages": [{"body": f"Ответ {sys.argv[1]}.{i}"} for i in range(300)]}))' "$run")" >/dev/null
        pause 500
        ;;
    esac
    kill_client
    kills[$phase]=$((${kills[$phase]:-0} + 1))
    curl -sf -X DELETE "$D/admin/faults" >/dev/null
    start_client
    chat_ready
    wait_for 30 outbox_drained || fail "the outbox did not drain after the restart"
    sql "pragma integrity_check" | grep -qx ok || fail "the store is damaged"
    if [ "$phase" = migration ] || [ "$phase" = search-index ]; then
        [ "$(sql "pragma user_version")" -eq 6 ] || fail "the store was not migrated"
        [ "$(sql "select count(*) from local_messages")" -ge "$kept" ] ||
            fail "the migration lost messages"
    fi
    # One read, so that a write of the running client cannot come between the two counts.
    [ "$(sql "select (select count(*) from search_text) =
        (select count(*) from local_messages where deleted = 0)")" -eq 1 ] ||
        fail "the message index misses stored messages"
    # Every message at the desk once; every message the store took has arrived.
    dupes=$(desk_bodies | sort | uniq -d)
    [ -z "$dupes" ] || fail "the desk holds twice: $dupes"
    missing=$(sql "select body from local_messages where author_kind = 'terminal' and server_seq is null and status != 'failed'")
    [ -z "$missing" ] || fail "stored but never arrived: $missing"
    failed=$(sql "select count(*) from local_messages where status = 'failed'")
    [ "$failed" -eq 0 ] || fail "$failed message(s) failed"
done
kill_client
summary=""
for p in "${!kills[@]}"; do summary+="$p ${kills[$p]}, "; done
sent=$(desk_bodies | wc -l)
echo "killpoints: $runs runs, kills by phase: ${summary%, }; $sent messages at the desk, lost 0, duplicated 0"
