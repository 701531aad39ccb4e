#!/usr/bin/env bash
# The system-wide shortcut pressed → the picture editor's first frame on the screen, with the real
# program under Xvfb with a window manager (its window shown, so it leaves the screen first and
# comes back with the editor), against a bare grab of the same screen measured in the same run.
# Each round cancels the editor with Esc before the next press. Prints the medians; bench/run.sh
# puts them into its table.
# Usage: bench/capture.sh BUILD_DIR [RUNS (9)]
set -euo pipefail
if [ -z "${KESTRAVA_CAPTURE_INNER:-}" ]; then
    build=$(realpath "$1")
    home=$(mktemp -d)
    exec env KESTRAVA_CAPTURE_INNER=1 "$(dirname "$0")/../tests/support/isolated.sh" "$home" \
        xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$(realpath "$0")" "$build" "${2:-9}"
fi
build=$1
runs=$2
program=$build/src/host/kestrava_help
work=$(mktemp -d)
source "$(dirname "$0")/../tests/support/desktop.sh"
now_ms() { date +%s%3N; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
logged_ms() {
    log | grep -F "$1" | tail -1 | cut -d' ' -f1 |
        python3 -c 'import sys, datetime; print(int(datetime.datetime.fromisoformat(sys.stdin.read().strip()).timestamp() * 1000))'
}
at_least() { [ "$(log_count "$1")" -ge "$2" ]; }
fail() {
    echo "capture bench: $*" >&2
    exit 1
}

start_desktop || fail "no desktop"
port=$(sed -nE 's#^KESTRAVA_SERVER_URL:[A-Z]*=http://127\.0\.0\.1:([0-9]+)$#\1#p' "$build/CMakeCache.txt")
start_signed_in_desk "$build/tools/desk/kestrava_desk" "${port:-18765}" || fail "no desk"

"$build/bench/bare_grab" "$runs" | tee "$work/bare.txt"
bare=$(sed -nE 's/.*median ([0-9.]+) ms.*/\1/p' "$work/bare.txt")

"$program" &
pids+=($!)
wait_for 20 log_has "экран: чат" || fail "the chat did not open"
wait_for 10 log_has "снимок экрана по клавишам" || fail "no shortcut"
keys=$(log | sed -n 's/.*снимок экрана по клавишам //p' | tail -1 | sed 's/Ctrl/ctrl/; s/Shift/shift/; s/Alt/alt/')
shown=()
own=()
for ((n = 1; n <= runs; n++)); do
    t0=$(now_ms)
    xdotool key --clearmodifiers "$keys"
    wait_for 20 at_least "редактор снимка на экране через" "$n" || fail "no editor in round $n"
    shown+=($(($(logged_ms "редактор снимка на экране через") - t0)))
    own+=($(log | sed -nE 's/.*редактор снимка на экране через ([0-9]+) мс.*/\1/p' | tail -1))
    xdotool key Escape
    wait_for 10 at_least "снимок отменён" "$n" || fail "the editor did not close in round $n"
done
# Where the time goes: the window off the screen and the screen grabbed, of the whole.
taken=$(log | sed -nE 's/.*снимок сделан: экранов [0-9]+, ([0-9]+) мс.*/\1/p' | tail -n "$runs" | median)
echo "of which: window off the screen and the screen grabbed, editor made: median $taken ms"
ours=$(printf '%s\n' "${shown[@]}" | median)
inside=$(printf '%s\n' "${own[@]}" | median)
# From the key event the program received to the editor's first frame, by the program's own
# clock; from outside, the same plus starting xdotool and date.
echo "shortcut key event → editor shown, 1920x1080: median $inside ms of $runs"
echo "xdotool started → editor shown (from outside): median $ours ms of $runs"
echo "bare grab of the same screen: median $bare ms"
awk -v o="$inside" -v b="$bare" 'BEGIN { printf "ratio %.2f (aim <= 2)\n", o / b }'
