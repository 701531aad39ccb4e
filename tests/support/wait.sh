# Sourced by the scripts that wait for the real program from outside.

# wait_for SECONDS COMMAND…: retries COMMAND every 0.2 s.
# SECONDS is what an idle machine needs; like every wait of the tests it is multiplied by
# KESTRAVA_TEST_TIME_FACTOR (4 when unset).
wait_for() {
    local limit i
    limit=$(awk -v s="$1" -v f="${KESTRAVA_TEST_TIME_FACTOR:-4}" 'BEGIN { print int(s * 5 * f) }')
    shift
    for ((i = 0; i < limit; i++)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.2
    done
    return 1
}
