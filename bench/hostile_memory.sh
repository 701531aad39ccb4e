#!/usr/bin/env bash
# Resident memory of the real program once the desk has served what a broken or hostile server
# could send: 20,000 quick messages, and a page of 236,000 messages (16 MB) where 100 were asked
# for. The baseline of this run: the same program idle over the same ordinary conversation. The
# real program and the desk under Xvfb with openbox, trayer and dunst; the figure of each start is
# the median of five samples once the program has logged what it was sent and has settled.
# Usage: bench/hostile_memory.sh BUILD_DIR
set -euo pipefail
if [ -z "${KESTRAVA_HOSTILE_INNER:-}" ]; then
    build=$(realpath "$1")
    home=$(mktemp -d)
    exec env KESTRAVA_HOSTILE_INNER=1 "$(dirname "$0")/../tests/support/isolated.sh" "$home" \
        xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$(realpath "$0")" "$build"
fi
build=$1
work=$(mktemp -d)
source "$(dirname "$0")/../tests/support/desktop.sh"
start_desktop
port=$(sed -nE 's#^KESTRAVA_SERVER_URL:[A-Z]*=http://127\.0\.0\.1:([0-9]+)$#\1#p' "$build/CMakeCache.txt")
start_signed_in_desk "$build/tools/desk/kestrava_desk" "${port:-18765}"

# An ordinary conversation: 200 answers and a few quick messages.
python3 - "$work/ordinary.json" "$work/quick.json" <<'PY'
import json, sys
json.dump({"messages": [{"body": "Ответ %d" % i} for i in range(200)]}, open(sys.argv[1], "w"))
json.dump({"items": [{"code": "q%d" % i, "title": "Вопрос %d" % i, "body": "Текст %d" % i}
                     for i in range(5)]}, open(sys.argv[2], "w"))
PY
curl -sf -X POST "$D/admin/terminals/$terminal/messages/bulk" --data-binary "@$work/ordinary.json" >/dev/null
curl -sf -X PUT "$D/admin/quick-messages" --data-binary "@$work/quick.json" >/dev/null

rss() { awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$1/status"; }

# grown NEEDLE BEFORE: whether the log holds NEEDLE more often than BEFORE times.
grown() { [ "$(log_count "$1")" -gt "$2" ]; }

# measure NEEDLE…: starts the program, waits until its log has each NEEDLE once more than before
# (what this start is expected to fetch or refuse) and the program has settled, answers the
# median of five samples of its resident memory in MB.
measure() {
    local client needle samples=() counts=()
    for needle in "$@"; do counts+=("$(log_count "$needle")"); done
    "$build/src/host/kestrava_help" &
    client=$!
    local i=0
    for needle in "$@"; do
        wait_for 60 grown "$needle" "${counts[$i]}" ||
            { echo "the program never logged: $needle" >&2; log | grep -v pulse | tail -n 30 >&2; kill "$client"; return 1; }
        i=$((i + 1))
    done
    # The heap is handed back a second after the last burst of work; the frames of the first
    # screens settle within a few more.
    sleep 8
    for _ in 1 2 3 4 5; do
        samples+=("$(rss "$client")")
        sleep 1
    done
    kill "$client"
    wait "$client" 2>/dev/null || true
    printf '%s\n' "${samples[@]}" | sort -n | sed -n 3p
}

measure "GET /quick-messages" >/dev/null # the first start fills the store; both measured starts read it
idle=$(measure "GET /quick-messages")

# What the hostile server serves from now on.
python3 - "$work/quick.json" "$work/fault.json" <<'PY'
import json, sys
json.dump({"items": [{"code": "q%d" % i, "title": "Вопрос %d" % i, "body": "Текст быстрого сообщения %d" % i}
                     for i in range(20000)]}, open(sys.argv[1], "w"))
# As small as a message can be, so that the page stays just below what the client reads at all.
page = ",".join('{"id":"%05x","author_kind":"system","created_at":"2024-03-01T10:00Z"}' % i
                for i in range(236000))
body = '{"data":[' + page + ']}'
assert len(body) < 16 * 1024 * 1024, len(body)
json.dump({"method": "GET", "path": "/messages", "count": 1000, "body": body},
          open(sys.argv[2], "w"))
PY
# The chat asks for its quick messages once its sync has gone through, and a refused page stops
# that sync: one start takes the quick messages, the next the page (over the 100 quick messages
# the first one kept).
curl -sf -X PUT "$D/admin/quick-messages" --data-binary "@$work/quick.json" >/dev/null
quick=$(measure "GET /quick-messages")
curl -sf -X POST "$D/admin/faults" --data-binary "@$work/fault.json" >/dev/null
page=$(measure "страницу в неверном виде")
hostile=$((quick > page ? quick : page))

echo "idle over 200 messages and 5 quick messages: resident $idle MB"
echo "after 20,000 quick messages: resident $quick MB"
echo "after a 236,000-message page where 100 were asked for: resident $page MB"
echo "after 20,000 quick messages and a 236,000-message page: resident $hostile MB (the larger)"
awk -v h="$hostile" -v i="$idle" 'BEGIN { printf "ratio hostile/idle: %.2f\n", h / i }'
