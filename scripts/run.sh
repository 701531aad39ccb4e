#!/usr/bin/env bash
# Sets everything up, starts the local support desk with its scripted agent on loopback and the
# client built against it. With a display, the client opens on it and the desk ends when the
# client exits. Without one, the same runs on a virtual desktop (Xvfb), photographs each stage
# into a folder and ends by itself.
set -uo pipefail
cd "$(dirname "$0")/.."

port=${KESTRAVA_DESK_PORT:-8765}
build=${KESTRAVA_BUILD_DIR:-build-demo}
shots=${KESTRAVA_DEMO_SHOTS:-$PWD/$build/demo-screenshots}
say() { echo "run: $*"; }

if ! ./scripts/install-deps.sh >/tmp/kestrava-install.log 2>&1; then
    say "installing the packages failed, see /tmp/kestrava-install.log"
    exit 1
fi
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    say "port $port is in use; choose another with KESTRAVA_DESK_PORT=NNNN"
    exit 1
fi
mkdir -p "$build"
say "building into $build (a few minutes the first time)"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTRAVA_SERVER_URL="http://127.0.0.1:$port" -DKESTRAVA_BUILD_TESTS=OFF \
        -DKESTRAVA_BUILD_BENCH=OFF &&
        cmake --build "$build" -j"$(nproc)" --target kestrava_help kestrava_desk; } >"$build/build.log" 2>&1; then
    say "the build failed, see $build/build.log"
    exit 1
fi
program=$PWD/$build/src/host/kestrava_help
desk=$PWD/$build/tools/desk/kestrava_desk

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # The virtual desktop's programs (the bus, the window manager, the notification server, the
    # client itself) say their own things on the way; they go to a log, and only the stages show.
    desktop_log=$PWD/$build/demo-desktop.log
    say "no display: running the demo on a virtual one, screenshots in $shots"
    home=$(mktemp -d)
    if ! ./tests/support/isolated.sh "$home" xvfb-run -a -s "-screen 0 1280x800x24" \
        dbus-run-session -- "$PWD/scripts/demo-stages.sh" "$program" "$desk" "$port" "$shots" \
        2>"$desktop_log"; then
        say "the demo stopped, see $desktop_log"
        exit 1
    fi
    exit 0
fi

"$desk" --port "$port" --agent >"$build/desk.log" 2>&1 &
desk_pid=$!
trap 'kill "$desk_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    curl -sf "http://127.0.0.1:$port/api/v1/ping" >/dev/null && break
    kill -0 "$desk_pid" 2>/dev/null || { say "the desk did not start, see $build/desk.log"; exit 1; }
    sleep 0.2
done
say "the desk's agent binds the pairing code by itself in a few seconds"
"$program" "$@"
