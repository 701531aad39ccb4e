#!/usr/bin/env bash
# A hundred (or RUNS) random kills of the real program, with the checks of the end-to-end test
# e2e_killpoints after each restart. Usage: bench/killpoints.sh BUILD_DIR [RUNS] [SEED]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-100}
seed=${3:-$RANDOM}
here=$(cd "$(dirname "$0")/.." && pwd)
# The desk listens where the build's program looks for its server.
port=$(sed -nE 's#^KESTRAVA_SERVER_URL:[A-Z]*=http://127\.0\.0\.1:([0-9]+)$#\1#p' "$build/CMakeCache.txt")
echo "killpoints: $runs runs, seed $seed, desk on port ${port:-18765}"
exec env KESTRAVA_DESK_PORT="${port:-18765}" "$here/tests/support/isolated.sh" "$build/bench/home-killpoints" \
    xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
    "$here/tests/e2e/killpoints.sh" "$build/src/host/kestrava_help" \
    "$build/tools/desk/kestrava_desk" "$runs" "$seed"
