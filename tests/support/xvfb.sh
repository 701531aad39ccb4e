#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, like `xvfb-run -a -s ARGS COMMAND...`.
#
#     tests/support/xvfb.sh [-s "SERVER ARGS"] COMMAND...
#
# xvfb-run -a looks for a display number without a lock file and only then starts the server on
# it, so two started at the same moment (ctest -j runs several desktop tests together) can choose
# the same number, and one of them fails with the other's display. Here the server claims the
# number itself: Xvfb refuses a display whose lock another server holds, and the next is tried.
# The command sees DISPLAY and an XAUTHORITY with this display's cookie only; it runs once the
# server accepts connections (-displayfd), and the server goes when the command ends.
set -euo pipefail

server_args=()
if [ "${1:-}" = -s ]; then
    read -ra server_args <<<"$2"
    shift 2
fi
(($# > 0)) || {
    echo "usage: xvfb.sh [-s \"SERVER ARGS\"] COMMAND..." >&2
    exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX")
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export XAUTHORITY=$work/Xauthority
: >"$XAUTHORITY"
cookie=$(mcookie)
for number in $(seq 99 399); do
    [ -e "/tmp/.X$number-lock" ] && continue
    : >"$work/ready"
    xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
    Xvfb ":$number" -auth "$XAUTHORITY" -nolisten tcp "${server_args[@]}" -displayfd 3 \
        3>"$work/ready" 2>"$work/server.log" &
    server=$!
    # The server writes its number once it listens, or exits when the display was taken.
    while kill -0 "$server" 2>/dev/null && ! [ -s "$work/ready" ]; do
        sleep 0.02
    done
    if [ -s "$work/ready" ]; then
        export DISPLAY=:$number
        set +e
        "$@"
        code=$?
        set -e
        exit "$code"
    fi
    wait "$server" 2>/dev/null || true
    server=
done
echo "xvfb.sh: no free X display (last server said: $(tail -1 "$work/server.log"))" >&2
exit 1
