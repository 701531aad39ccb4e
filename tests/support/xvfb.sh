#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, like `xvfb-run -a -s ARGS COMMAND...`.
#
#     tests/support/xvfb.sh [-s "SERVER ARGS"] COMMAND...
#
# xvfb-run -a looks for a display number without a lock file and only then starts the server on
# it, so two started at the same moment (ctest -j runs several desktop tests together) can choose
# the same number, and one of them fails with the other's display. Here the number is claimed
# first: its lock file is created only if it does not exist yet, so of two scripts after the same
# number one gets it and the other tries the next. (Xvfb run with -displayfd takes no lock of its
# own, and a second server on a taken number would steal the first one's socket path.)
# The command sees DISPLAY and an XAUTHORITY with this display's cookie only; it runs once the
# server accepts connections (-displayfd), and the server and the lock go when the command ends.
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
lock=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    [ -z "$lock" ] || rm -f "$lock"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export XAUTHORITY=$work/Xauthority
: >"$XAUTHORITY"
cookie=$(mcookie)
for number in $(seq 99 399); do
    # A socket left there belongs to a server that runs, or to one killed without cleaning up.
    [ -e "/tmp/.X11-unix/X$number" ] && continue
    # The lock as an X server writes it: the pid (ours, alive as long as the server) in 10 columns.
    (set -o noclobber && printf '%10d\n' $$ >"/tmp/.X$number-lock") 2>/dev/null || continue
    lock=/tmp/.X$number-lock
    : >"$work/ready"
    xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
    # -noreset: without it the server starts over whenever its last client leaves, and a client
    # that connects meanwhile is turned away.
    Xvfb ":$number" -auth "$XAUTHORITY" -nolisten tcp -noreset "${server_args[@]}" -displayfd 3 \
        3>"$work/ready" 2>"$work/server.log" &
    server=$!
    # The server writes its number once it listens, or exits when it cannot.
    while kill -0 "$server" 2>/dev/null && ! [ -s "$work/ready" ]; do
        sleep 0.02
    done
    if [ -s "$work/ready" ]; then
        export DISPLAY=:$(head -1 "$work/ready")
        set +e
        "$@"
        code=$?
        set -e
        # What the server said is the first thing to read when a desktop test fails.
        if ((code != 0)) && [ -s "$work/server.log" ]; then
            echo "xvfb.sh: the X server on $DISPLAY said:" >&2
            cat "$work/server.log" >&2
        fi
        exit "$code"
    fi
    wait "$server" 2>/dev/null || true
    server=
    rm -f "$lock"
    lock=
done
echo "xvfb.sh: no free X display (last server said: $(tail -1 "$work/server.log"))" >&2
exit 1
