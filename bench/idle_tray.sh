#!/usr/bin/env bash
# Idle cost of the resident client: CPU time and frames drawn over a quiet minute with the window
# hidden in the tray, against the same minute with the window shown (the baseline of this run).
# The real program and the desk under Xvfb with openbox, trayer and dunst.
# Usage: bench/idle_tray.sh BUILD_DIR [SECONDS]
set -euo pipefail
if [ -z "${KESTRAVA_IDLE_INNER:-}" ]; then
    build=$(realpath "$1")
    home=$(mktemp -d)
    exec env KESTRAVA_IDLE_INNER=1 "$(dirname "$0")/../tests/support/isolated.sh" "$home" \
        xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$(realpath "$0")" "$build" "${2:-60}"
fi
build=$1
seconds=$2
work=$(mktemp -d)
source "$(dirname "$0")/../tests/support/desktop.sh"
start_desktop
# The desk listens where the build's program looks for its server.
port=$(sed -nE 's#^KESTRAVA_SERVER_URL:[A-Z]*=http://127\.0\.0\.1:([0-9]+)$#\1#p' "$build/CMakeCache.txt")
start_signed_in_desk "$build/tools/desk/kestrava_desk" "${port:-18765}"

"$build/src/host/kestrava_help" &
client=$!
pids+=($client)
wait_for 20 sh -c "curl -sf $D/admin/realtime/sockets | grep -q 'private-terminal'"
sleep 5 # let the first sync and the first frames settle

ticks() { awk '{print $14 + $15}' "/proc/$client/stat"; }
# Frames reported by the pulses so far; none yet (the first pulse comes 5 s after start) is 0,
# not a failed pipeline that would end the script.
frames() { log | { grep -Eo 'кадров [0-9]+' || true; } | awk '{s += $2} END {print s + 0}'; }
hz=$(getconf CLK_TCK)

pulses() { log | grep -c 'INFO \[pulse\]' || true; }

measure() {
    local t0 f0 t1 f1 p
    # Starts right after a pulse, so that the frames drawn just before (showing or hiding the
    # window) are in a pulse that is not counted.
    p=$(pulses)
    wait_for 10 sh -c "[ \$(cat '$ProgramData'/Kestrava/logs/help-*.log | grep -c 'INFO \[pulse\]') -gt $p ]"
    t0=$(ticks)
    f0=$(frames)
    sleep "$seconds"
    sleep 5.5 # the pulse that covers the end of the minute
    t1=$(ticks)
    f1=$(frames)
    cpu_ms=$(((t1 - t0) * 1000 / hz))
    drawn=$((f1 - f0))
}

measure
visible_cpu=$cpu_ms
visible_frames=$drawn

win=$(xdotool search --onlyvisible --name '^Kestrava Help$' | head -1)
xdotool windowactivate --sync "$win"
xdotool key --clearmodifiers alt+F4
sleep 2
measure
hidden_cpu=$cpu_ms
hidden_frames=$drawn

span=$((seconds * 1000 + 5500))
awk -v vc="$visible_cpu" -v vf="$visible_frames" -v hc="$hidden_cpu" -v hf="$hidden_frames" \
    -v span="$span" 'BEGIN {
    printf "shown, idle:     CPU %5d ms in %d ms = %.3f %% of one core, frames %d\n", vc, span, 100 * vc / span, vf
    printf "hidden in tray:  CPU %5d ms in %d ms = %.3f %% of one core, frames %d\n", hc, span, 100 * hc / span, hf
    printf "ratio hidden/shown CPU: %s\n", (vc > 0 ? sprintf("%.2f", hc / vc) : "n/a")
}'
