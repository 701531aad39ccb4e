#!/usr/bin/env bash
# Every benchmark of the client in one run, each figure beside its baseline measured in the same
# run, printed as one Markdown table: figure, ours, baseline, ratio, aim, met.
#
#   bench/run.sh [BUILD_DIR (build-bench)]
#
# Configures a Release build of its own in BUILD_DIR, builds the benchmarks, the program and the
# desk, runs each benchmark in a fresh private home (tests/support/isolated.sh) and keeps every
# benchmark's full output in BUILD_DIR/bench-logs. KESTRAVA_BENCH_QUICK=1 runs fewer rounds and a
# smaller upload (for a quick look; the figures are noisier); KESTRAVA_BENCH_BUILD_TYPE picks
# another build type than Release; KESTRAVA_BENCH_CHURN_SECONDS sets the length of each realtime
# churn mode (300 s, 20 s when quick); KESTRAVA_BENCH_PORT the loopback port the measured program
# is built to find its desk on (18765); KESTRAVA_BENCH_FLEET the registers of the fleet restart
# (10,000, 2,000 when quick); KESTRAVA_BENCH_CLUSTER the registers of the two-node cluster (2,000,
# 500 when quick; HAProxy holds at most 9,000 connections within this machine's 20,000
# descriptors); KESTRAVA_BENCH_SOAK_MINUTES the length of the day at the register (10, 8 when
# quick: its growth is measured from two minutes after the first five on, so a shorter run shows
# none; bench/soak.sh BUILD_DIR 60 runs the full hour). Not part of the test suite.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
logs="$build/bench-logs"
jobs=${KESTRAVA_BENCH_JOBS:-$(nproc)}
quick=${KESTRAVA_BENCH_QUICK:-}
build_type=${KESTRAVA_BENCH_BUILD_TYPE:-Release}
port=${KESTRAVA_BENCH_PORT:-18765}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
mkdir -p "$logs"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

fail() {
    echo "bench/run.sh: $1 (see $2)" >&2
    exit 1
}

echo "configuring and building a $build_type build in $build ..." >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${launcher[@]}" \
    -DKESTRAVA_SERVER_URL=http://127.0.0.1:$port >"$logs/configure.log" 2>&1 ||
    fail "the $build_type configuration failed" "$logs/configure.log"
cmake --build "$build" -j"$jobs" --target chat_store_bench chat_screen_bench shrink_bench \
    sync_bench upload_bench realtime_latency_bench churn_bench picture_memory_bench bare_window \
    fleet_bench ocr_bench bare_grab search_bench \
    kestrava_help kestrava_desk \
    >"$logs/build.log" 2>&1 || fail "the build failed" "$logs/build.log"

# run NAME COMMAND...: runs one benchmark in a fresh home; its output goes to bench-logs/NAME.log.
run() {
    local name=$1
    shift
    echo "running $name ..." >&2
    if ! "$root/tests/support/isolated.sh" "$build/bench-home/$name" "$@" >"$logs/$name.log" 2>&1; then
        echo "  $name failed (see $logs/$name.log)" >&2
    fi
}
# pick NAME REGEX [GROUP]: the number captured by the first line of NAME's log matching REGEX
# (an extended regex whose parenthesised groups hold the numbers), empty when none did.
pick() {
    sed -nE "s#.*$2.*#\\${3:-1}#p" "$logs/$1.log" | head -1
}

if [ -n "$quick" ]; then
    screen_runs=2 sync_args=(3000 1) upload_args=(64 1) realtime_args=(200) startup_runs=3
    ocr_runs=2 capture_runs=3
    picture_runs=1
    churn_seconds=${KESTRAVA_BENCH_CHURN_SECONDS:-20}
    fleet_registers=${KESTRAVA_BENCH_FLEET:-2000} cluster_registers=${KESTRAVA_BENCH_CLUSTER:-500}
    soak_minutes=${KESTRAVA_BENCH_SOAK_MINUTES:-8}
else
    churn_seconds=${KESTRAVA_BENCH_CHURN_SECONDS:-300}
    screen_runs=5 sync_args=() upload_args=() realtime_args=() picture_runs=3
    fleet_registers=${KESTRAVA_BENCH_FLEET:-10000} cluster_registers=${KESTRAVA_BENCH_CLUSTER:-2000}
    soak_minutes=${KESTRAVA_BENCH_SOAK_MINUTES:-10}
fi

run chat_screen env QT_QPA_PLATFORM=offscreen "$build/bench/chat_screen_bench" "$screen_runs"
run picture_memory env QT_QPA_PLATFORM=offscreen "$build/bench/picture_memory_bench" "$picture_runs"
run chat_store "$build/bench/chat_store_bench"
run search "$build/bench/search_bench"
run sync "$build/bench/sync_bench" "${sync_args[@]}"
run realtime "$build/bench/realtime_latency_bench" "${realtime_args[@]}"
run shrink "$build/bench/shrink_bench"
run ocr env QT_QPA_PLATFORM=offscreen "$build/bench/ocr_bench" "${ocr_runs:-5}"
run upload "$build/bench/upload_bench" "${upload_args[@]}"
echo "  (realtime churn takes 3 × $churn_seconds s)" >&2
run churn "$build/bench/churn_bench" "$churn_seconds"
echo "  (the fleet restart takes some 8 minutes)" >&2
run fleet "$build/bench/fleet_bench" "$fleet_registers"
echo "  (the cluster: two soketi nodes sharing Redis behind HAProxy, one killed)" >&2
run cluster "$build/bench/fleet_bench" --cluster "$cluster_registers"
echo "running idle_tray (two quiet minutes) ..." >&2
# The real program talks to the desk on the port it was built for; wait a while for another run
# of the desk (a test, another benchmark) to let it go.
idle_note="not measured (run failed)"
for _ in $(seq 1 90); do
    ss -ltn 2>/dev/null | grep -q ":$port " || break
    sleep 2
done
if ss -ltn 2>/dev/null | grep -q ":$port "; then
    idle_note="not measured (port $port stayed in use)"
    echo "  idle_tray skipped: port $port stayed in use" | tee "$logs/idle_tray.log" >&2
else
    "$root/bench/idle_tray.sh" "$build" >"$logs/idle_tray.log" 2>&1 ||
        echo "  idle_tray failed (see $logs/idle_tray.log)" >&2
    echo "running soak (a day at the register, $soak_minutes minutes) ..." >&2
    "$root/bench/soak.sh" "$build" "$soak_minutes" "$logs/soak" >"$logs/soak.log" 2>&1 ||
        echo "  soak failed (see $logs/soak.log)" >&2
    echo "running startup (against a bare Qt Quick window) ..." >&2
    "$root/bench/startup.sh" "$build" "${startup_runs:-5}" >"$logs/startup.log" 2>&1 ||
        echo "  startup failed (see $logs/startup.log)" >&2
    echo "running hostile_memory (a server that sends far more than asked for) ..." >&2
    "$root/bench/hostile_memory.sh" "$build" >"$logs/hostile_memory.log" 2>&1 ||
        echo "  hostile_memory failed (see $logs/hostile_memory.log)" >&2
    echo "running capture (the shortcut → the picture editor, against a bare grab) ..." >&2
    "$root/bench/capture.sh" "$build" "${capture_runs:-9}" >"$logs/capture.log" 2>&1 ||
        echo "  capture failed (see $logs/capture.log)" >&2
fi

# row FIGURE OURS BASELINE UNIT AIM_OP AIM [RATIO]: one line of the table; the ratio is ours over
# the baseline unless given, and the aim is met when the ratio is AIM_OP (<= or >=) AIM.
row() {
    awk -v figure="$1" -v ours="$2" -v base="$3" -v unit="$4" -v op="$5" -v aim="$6" \
        -v given="${7:-}" 'BEGIN {
        sign = (op == "<=") ? "≤" : "≥"
        if (ours == "" || base == "" || (given == "" && base + 0 == 0)) {
            printf "| %s | — | — | — | %s %s× | not measured (run failed) |\n", figure, sign, aim
            exit
        }
        ratio = given != "" ? given + 0 : ours / base
        met = (op == "<=") ? ratio <= aim + 1e-9 : ratio >= aim - 1e-9
        printf "| %s | %s %s | %s %s | %.2f× | %s %s× | %s |\n", figure, ours, unit, base, unit,
               ratio, sign, aim, met ? "met" : "not met"
    }'
}

echo
echo "| Figure | Ours | Baseline | Ratio | Aim | Met |"
echo "|---|---|---|---|---|---|"
row "open chat: 10,000 vs 10 messages" \
    "$(pick chat_screen '10,000 messages: +([0-9.]+) ms$')" \
    "$(pick chat_screen '^  10 messages: +([0-9.]+) ms$')" ms "<=" 1.2
pushed_big=$(sed -n '/^pushed message/,/ratio/p' "$logs/chat_screen.log" |
    sed -nE 's/.*10,000 messages: +([0-9.]+) ms.*/\1/p' | head -1)
pushed_small=$(sed -n '/^pushed message/,/ratio/p' "$logs/chat_screen.log" |
    sed -nE 's/^  10 messages: +([0-9.]+) ms.*/\1/p' | head -1)
row "pushed message → frame: 10,000 vs 10 messages" "$pushed_big" "$pushed_small" ms "<=" 1.5
row "resident memory, 200 messages with 4000 × 3000 pictures scrolled through, vs 200 text messages" \
    "$(pick picture_memory '^median of .*pictures ([0-9.]+) MB')" \
    "$(pick picture_memory '^median of .*: text ([0-9.]+) MB after scrolling')" MB "<=" 1.5
row "first sync of a backlog vs the wire alone" \
    "$(pick sync '^sync +([0-9]+) messages/s')" "$(pick sync '^wire +([0-9]+) messages/s')" \
    "msg/s" ">=" 0.7
row "search over 100,000 stored messages vs the same FTS5 query raw (6 typical queries)" \
    "$(pick search 'sum of the medians: store ([0-9.]+) ms')" \
    "$(pick search 'sum of the medians: store [0-9.]+ ms, raw ([0-9.]+) ms')" ms "<=" 1.5
row "a typical search («не печатает», newest 200 of 100,000) vs the same query raw" \
    "$(pick search 'search «не печатает»: store median ([0-9.]+) ms')" \
    "$(pick search 'search «не печатает»: .*raw median ([0-9.]+) ms')" ms "<=" 1.5
row "feed opened 50,000 messages back vs the feed at the newest" \
    "$(pick search 'back: median ([0-9.]+) ms')" \
    "$(pick search 'at the newest: median ([0-9.]+) ms')" ms "<=" 1.3
row "message index schema step over 100,000 messages vs inserting them raw" \
    "$(pick search 'schema step over [0-9]+ messages: ([0-9.]+) ms')" \
    "$(pick search 'raw insert of them: ([0-9.]+) ms')" ms "<=" 1.5
row "store size with the message index vs without" \
    "$(pick search 'with the index: ([0-9.]+) MB')" \
    "$(pick search 'without: ([0-9.]+) MB')" MB "<=" 2.5
row "storing server messages vs raw SQLite" \
    "$(pick chat_store 'store, 100 per page, savepoints: +([0-9]+) messages/s')" \
    "$(pick chat_store 'raw SQLite, one transaction: +([0-9]+) messages/s')" "msg/s" ">=" 0.25
row "pushed event → row stored, median vs pusher-js callback" \
    "$(pick realtime 'client \(row stored\) +median +([0-9.]+)')" \
    "$(pick realtime 'pusher-js \(event callback\) +median +([0-9.]+)')" ms "<=" 1.3
row "screenshot to lossless WebP vs cwebp -lossless (time)" \
    "$(pick shrink 'client shrink .*median ([0-9.]+) ms')" \
    "$(pick shrink 'cwebp -lossless .*median ([0-9.]+) ms')" ms "<=" 1.5
row "screenshot to lossless WebP vs cwebp -lossless (size)" \
    "$(pick shrink 'client shrink .*ms, ([0-9]+) bytes')" \
    "$(pick shrink 'cwebp -lossless .*ms, ([0-9]+) bytes')" bytes "<=" 1.05
row "private text found on a 1920 × 1080 screenshot vs the tesseract command (same settings)" \
    "$(pick ocr '^client search .*median ([0-9.]+) ms')" \
    "$(pick ocr '^tesseract command.*median ([0-9.]+) ms')" ms "<=" 1.2
row "shortcut key event → picture editor shown, 1920 × 1080, vs a bare grab of the screen" \
    "$(pick capture '^shortcut key event .*median ([0-9.]+) ms')" \
    "$(pick capture '^bare grab of the same screen: median ([0-9.]+) ms')" ms "<=" 2
row "file upload vs curl -T (throughput)" \
    "$(pick upload 'uploadAll ([0-9.]+) MiB/s, putFile')" \
    "$(pick upload 'curl -T ([0-9.]+) MiB/s')" "MiB/s" ">=" 0.5
# Idle in the tray has an absolute aim; the shown window is the baseline beside it.
hidden=$(pick idle_tray 'hidden in tray: .*= ([0-9.]+) % of one core')
hidden_frames=$(pick idle_tray 'hidden in tray: .*frames ([0-9]+)')
shown=$(pick idle_tray 'shown, idle: .*= ([0-9.]+) % of one core')
if [ -n "$hidden" ] && [ -n "$shown" ]; then
    met=$(awk -v c="$hidden" -v f="$hidden_frames" 'BEGIN { print (c <= 0.1 && f == 0) ? "met" : "not met" }')
    echo "| idle CPU, window hidden in the tray, 60 s | $hidden % of a core, $hidden_frames frames | $shown % (window shown) | — | ≤ 0.1 %, no frames | $met |"
else
    echo "| idle CPU, window hidden in the tray, 60 s | — | — | — | ≤ 0.1 %, no frames | $idle_note |"
fi
# Realtime churn has an absolute aim; the healthy idle connection is the baseline beside it.
churn_base=$(pick churn '^baseline.*= ([0-9.]+) % of one core')
for mode in "every connection dropped" "every authorisation refused"; do
    cpu=$(pick churn "^$mode: .*= ([0-9.]+) % of one core")
    tries=$(pick churn "^$mode: .*connection attempts ([0-9]+)")
    auths=$(pick churn "^$mode: .*authorisations ([0-9]+)")
    if [ -n "$cpu" ] && [ -n "$churn_base" ]; then
        met=$(awk -v c="$cpu" 'BEGIN { print (c <= 1) ? "met" : "not met" }')
        echo "| realtime CPU, $mode, $churn_seconds s | $cpu % of a core, $tries connections, $auths authorisations | $churn_base % (healthy, idle) | — | ≤ 1 % | $met |"
    else
        echo "| realtime CPU, $mode, $churn_seconds s | — | — | — | ≤ 1 % | not measured (run failed) |"
    fi
done
# The fleet restart has absolute aims; the old rules of the same run are the baseline beside them.
fleet_row() { # FIGURE REGEX UNIT AIM_OP AIM
    local ours today met
    ours=$(pick fleet "^$1, ours: .*$2")
    today=$(pick fleet "^$1, today: .*$2")
    if [ -z "$ours" ]; then
        echo "| $3 | — | — | — | $4 $5 | not measured (run failed) |"
        return
    fi
    met=$(awk -v v="$ours" -v op="$4" -v aim="$5" 'BEGIN { print ((op == "≤") ? v <= aim : v >= aim) ? "met" : "not met" }')
    echo "| $3 | $ours $6 | ${today:-—} $6 (old rules) | — | $4 $5 $6 | $met |"
}
fleet_row restart '99 % after ([0-9.]+) s' "fleet of $fleet_registers through a soketi restart: 99 % connected again" "≤" 90 s
fleet_row restart 'reconnections ([0-9.]+) %' "fleet restart: peak second's share of reconnections" "≤" 10 %
fleet_row restart 'authorisations ([0-9.]+) %' "fleet restart: peak second's share of channel authorisations" "≤" 5 %
fleet_row restart 'catch-up syncs ([0-9.]+) %' "fleet restart: peak second's share of catch-up syncs" "≤" 2 %
fleet_row "blink 3 s" 'connected again ([0-9.]+) s' "a register's own 3 s blink: connected again after the network came back" "≤" 5 s
fleet_row "blink 3 s" 'caught up ([0-9.]+) s' "a register's own 3 s blink: caught up after the network came back" "≤" 10 s
cpu_ours=$(pick fleet '^restart, ours: .*client CPU ([0-9.]+) ms per connection')
cpu_today=$(pick fleet '^restart, today: .*client CPU ([0-9.]+) ms per connection')
echo "| fleet restart: client CPU per connection | ${cpu_ours:-—} ms | ${cpu_today:-—} ms (old rules) | — | — | — |"
# The cluster: everything sent while a node was down arrives; its clients come back within their
# back-off.
cluster_reached=$(pick cluster 'node A reached ([0-9]+) of')
cluster_lost=$(pick cluster 'lost ([0-9]+)$')
cluster_outside=$(pick cluster 'attempts, ([0-9]+) planned a delay outside')
if [ -n "$cluster_lost" ]; then
    met=$(awk -v r="$cluster_reached" -v n="$cluster_registers" -v l="$cluster_lost" -v o="$cluster_outside" 'BEGIN { print (r == n && l == 0 && o == 0) ? "met" : "not met" }')
    echo "| cluster of $cluster_registers, two soketi nodes behind HAProxy: an event through node A reaches | $cluster_reached of $cluster_registers | — | — | all | $met |"
    echo "| cluster: node B killed, its clients connected again through node A | $(pick cluster 'node B killed: ([0-9]+ of its [0-9]+) clients') clients, 99 % after $(pick cluster ' 99 % after ([0-9.]+) s') s, delays outside the back-off $cluster_outside | — | — | within the back-off | $met |"
    echo "| cluster: messages sent while node B was down, lost | $cluster_lost of $(pick cluster 'sent meanwhile ([0-9]+)') (pushed $(pick cluster 'pushed ([0-9]+), by'), by the catch-up sync $(pick cluster 'catch-up sync ([0-9]+)')) | — | — | 0 | $met |"
else
    echo "| cluster of $cluster_registers, two soketi nodes behind HAProxy | — | — | — | lost 0 | not measured (run failed) |"
fi
# A day at the register: absolute aims after the first 5 minutes.
growth=$(pick soak '^growth.*resident ([-+0-9.]+) %')
fds=$(pick soak '^growth.*descriptors ([-+0-9]+), threads')
threads=$(pick soak '^growth.*threads ([-+0-9]+)$')
if [ -n "$growth" ]; then
    met=$(awk -v g="$growth" -v f="$fds" -v t="$threads" 'BEGIN { print (g < 5 && f <= 0 && t <= 0) ? "met" : "not met" }')
    echo "| a day at the register ($soak_minutes min, hidden in the tray): growth after the first 5 min | resident $growth %, descriptors $fds, threads $threads | $(pick soak '^after [0-9]+ s: (resident .*)') | — | < 5 %, +0, +0 | $met |"
else
    echo "| a day at the register ($soak_minutes min): growth after the first 5 min | — | — | — | < 5 %, +0, +0 | not measured (run failed) |"
fi
row "exec → window shown, pairing screen, vs bare window" \
    "$(pick startup 'pairing screen: first frame ([0-9]+) ms')" \
    "$(pick startup 'bare window: first frame ([0-9]+) ms')" ms "<=" 1.2
row "exec → chat with 10,000 messages shown, vs bare window" \
    "$(pick startup 'chat of 10,000 messages: first frame ([0-9]+) ms')" \
    "$(pick startup 'bare window: first frame ([0-9]+) ms')" ms "<=" 1.5
row "resident memory, chat of 10,000 messages open, idle, vs bare window" \
    "$(pick startup 'chat of 10,000 messages: .*resident ([0-9]+) MB')" \
    "$(pick startup 'bare window: .*resident ([0-9]+) MB')" MB "<=" 1.5
row "resident memory after 20,000 quick messages and a 236,000-message page, vs idle" \
    "$(pick hostile_memory '236,000-message page: resident ([0-9]+) MB')" \
    "$(pick hostile_memory '^idle over .*: resident ([0-9]+) MB')" MB "<=" 1.5
echo
echo "Build: $build_type. Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(. /etc/os-release && echo "$PRETTY_NAME"); load average before the run: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg). Full outputs: $logs"
