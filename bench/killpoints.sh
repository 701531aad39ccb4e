#!/usr/bin/env bash
# A hundred (or RUNS) random kills of the real program, with the checks of the end-to-end test
# e2e_killpoints after each restart. Usage: bench/killpoints.sh BUILD_DIR [RUNS] [SEED]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-100}
seed=${3:-$RANDOM}
here=$(cd "$(dirname "$0")/.." && pwd)
echo "killpoints: $runs runs, seed $seed"
exec "$here/tests/support/isolated.sh" "$build/bench/home-killpoints" \
    xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
    "$here/tests/e2e/killpoints.sh" "$build/src/host/kestrava_help" \
    "$build/tools/desk/kestrava_desk" "$runs" "$seed"
