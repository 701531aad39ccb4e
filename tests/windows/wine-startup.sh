#!/usr/bin/env bash
# Start-up under Wine against a bare Qt Quick window made by the same toolchain (bench/bare_window):
# from exec to the window shown on the X display, and the resident memory once idle, medians of
# five starts of each, alternated. The program shows its pairing screen (the desk runs, no key).
# Usage (inside xvfb-run, Wine prefix in $WINEPREFIX):
#   wine-startup.sh PROGRAM_DIR BARE_DIR DESK PORT OUT.md
set -euo pipefail
program_dir=$1
bare_dir=$2
desk=$3
port=$4
out=$5
runs=${KESTRAVA_BENCH_RUNS:-5}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 LC_ALL=C.UTF-8
export WINEQT_QUICK_BACKEND=software
drive=$WINEPREFIX/drive_c
user_dir=$(find "$drive/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; "$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT

openbox >/dev/null 2>&1 &
pids+=($!)
trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
    >/dev/null 2>&1 &
pids+=($!)
"$desk" --port "$port" --db "$work/desk.sqlite" >"$work/desk.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/api/v1/ping" >/dev/null && break; sleep 0.2; done
# The Wine server stays up between starts, as it does on a desktop that runs other programs.
"$wineserver" -p
"$wine" cmd /c exit >/dev/null 2>&1

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# measure EXE TITLE: prints "milliseconds-to-shown resident-kB".
measure() {
    rm -rf "$drive/ProgramData/Kestrava" "$user_dir/kestrava-help.lock" "$user_dir/Documents/kestrava_chat"*
    local started shown rss pid
    started=$(now_ms)
    "$wine" "$1" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "wine-startup: $1 ended early" >&2; exit 1; }
        sleep 0.01
    done
    shown=$(now_ms)
    sleep 4
    rss=$(sed -n 's/^VmRSS:\s*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$((shown - started)) $rss"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

: >"$work/app.txt"
: >"$work/bare.txt"
# One start of each first, not counted: the first start reads every DLL from disk.
measure "$program_dir/kestrava_help.exe" "Kestrava Help" >/dev/null
measure "$bare_dir/bare_window.exe" bare >/dev/null
for _ in $(seq "$runs"); do
    measure "$program_dir/kestrava_help.exe" "Kestrava Help" >>"$work/app.txt"
    measure "$bare_dir/bare_window.exe" bare >>"$work/bare.txt"
done
app_ms=$(cut -d' ' -f1 "$work/app.txt" | median)
bare_ms=$(cut -d' ' -f1 "$work/bare.txt" | median)
app_kb=$(cut -d' ' -f2 "$work/app.txt" | median)
bare_kb=$(cut -d' ' -f2 "$work/bare.txt" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f×", a / b }'; }
{
    echo "| Figure (Wine, medians of $runs) | Ours | Baseline | Ratio |"
    echo "|---|---|---|---|"
    echo "| exec → window shown, pairing screen, vs bare Qt Quick window | $app_ms ms | $bare_ms ms | $(ratio "$app_ms" "$bare_ms") |"
    echo "| resident memory, pairing screen idle, vs bare Qt Quick window | $((app_kb / 1024)) MB | $((bare_kb / 1024)) MB | $(ratio "$app_kb" "$bare_kb") |"
} | tee "$out"
echo "starts (ms, kB): ours $(tr '\n' ';' <"$work/app.txt") bare $(tr '\n' ';' <"$work/bare.txt")"
