#!/usr/bin/env bash
# The real program under Xvfb with no server reachable: it must come up, write its log in the
# entry format with the start lines and pulses, and show a window (screenshots are kept as
# evidence under the build folder, not compared).
# Usage: startup.sh PROGRAM SCREENSHOT_DIR
set -euo pipefail
program=$1
shots=$2
mkdir -p "$shots"

export QT_QPA_PLATFORM=xcb
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep 2
import -window root "$shots/startup-early.png"
sleep 6
import -window root "$shots/startup.png"
kill -0 "$pid" # still running
kill "$pid"
wait "$pid" || true

log=$(ls "$ProgramData"/Kestrava/logs/help-*.log)
entry='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}([0-9]{3})? (INFO|WARN|ERROR) \[[a-z]+\] '
fail() { echo "FAIL: $*"; echo "--- log:"; cat "$log"; exit 1; }
head -1 "$log" | grep -Eq "${entry}журнал открыт: " || fail "first line"
grep -Eq "${entry}версия [0-9.]+\+[0-9]+, сервер http" "$log" || fail "version line"
grep -Eq "${entry}запуск интерфейса$" "$log" || fail "ui start line"
pulses=$(grep -Ec "${entry}кадров [0-9]+, медленных [0-9]+, худший [0-9]+ мс" "$log" || true)
[ "$pulses" -ge 1 ] || fail "no pulse line"
grep -Eq "INFO \[pulse\] кадров [1-9]" "$log" || fail "the window drew no frames"
echo "startup: log ok, $pulses pulse line(s), screenshots in $shots"
