#!/usr/bin/env bash
# The real program at a 150 % scale factor: its window must measure 1536 × 1080 pixels
# (1024 × 720 logical). A screenshot is kept as evidence.
# Usage: scale.sh PROGRAM SCREENSHOT_DIR
set -euo pipefail
program=$1
shots=$2
mkdir -p "$shots"

export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
geometry=""
# 15 s on an idle machine, scaled like every wait of the tests.
tries=$(awk -v f="${KESTRAVA_TEST_TIME_FACTOR:-4}" 'BEGIN { print int(60 * f) }')
for _ in $(seq 1 "$tries"); do
    sleep 0.25
    # The first window titled "Kestrava Help" that is mapped, as "WIDTHxHEIGHT".
    geometry=$(xwininfo -root -tree 2>/dev/null |
        sed -nE 's/.*"Kestrava Help".* ([0-9]+x[0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+$/\1/p' |
        head -1)
    [ -n "$geometry" ] && [ "$geometry" != "1x1" ] && break
done
sleep 1
import -window root "$shots/scale-150.png" || true
kill -0 "$pid"
echo "window at QT_SCALE_FACTOR=1.5: ${geometry:-not found}"
[ "$geometry" = "1536x1080" ]
