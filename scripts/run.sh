#!/usr/bin/env bash
# Sets everything up, starts the local support desk with its scripted agent on loopback and the
# client built against it. Ends the desk when the client exits.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

port=${KESTRAVA_DESK_PORT:-8765}
build=${KESTRAVA_BUILD_DIR:-build-demo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRAVA_SERVER_URL="http://127.0.0.1:$port" >/dev/null
cmake --build "$build" -j"$(nproc)"

desk="$build/tools/desk/kestrava_desk"
if [ -x "$desk" ]; then
    "$desk" --port "$port" --agent &
    desk_pid=$!
    trap 'kill "$desk_pid" 2>/dev/null || true' EXIT
fi
"$build/src/host/kestrava_help" "$@"
