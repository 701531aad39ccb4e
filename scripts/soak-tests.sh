#!/usr/bin/env bash
# Runs the test command (scripts/test.sh) RUNS times in a row on a busy two-core machine: the runs
# and stress-ng's CPU hogs share the same two cores (taskset), the way CI may find a small machine
# that is doing other work. Nothing is retried: every failing test of every run is reported with
# its run number, and the script fails when any run did.
#
#     scripts/soak-tests.sh            # 10 runs on cores 0 and 1
#     scripts/soak-tests.sh 3          # 3 runs
#     KESTRAVA_SOAK_CORES=4,5 KESTRAVA_SOAK_HOGS=4 scripts/soak-tests.sh 10
#
# The build folder is build-soak (KESTRAVA_BUILD_DIR), so a normal build is left alone, and the
# programs under test look for their desk on KESTRAVA_TEST_PORT (default 18865). Each run's whole
# output is kept in build-soak/soak-logs/run-N.log. Before the first run the tree is built once on
# the same cores without the load (the build is not what is soaked).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-10}
cores=${KESTRAVA_SOAK_CORES:-0,1}
hogs=${KESTRAVA_SOAK_HOGS:-$(($(tr ',' '\n' <<<"$cores" | wc -l) * 2))}
export KESTRAVA_BUILD_DIR=${KESTRAVA_BUILD_DIR:-build-soak}
export KESTRAVA_TEST_PORT=${KESTRAVA_TEST_PORT:-18865}
export KESTRAVA_FUZZ_BUILD_DIR=${KESTRAVA_FUZZ_BUILD_DIR:-build-soak-fuzz}
logs="$KESTRAVA_BUILD_DIR/soak-logs"

./scripts/install-deps.sh
command -v stress-ng >/dev/null || {
    echo "soak: stress-ng is missing (apt-get install stress-ng)" >&2
    exit 2
}
mkdir -p "$logs"

echo "soak: building once on cores $cores (log $logs/build.log)"
if ! taskset -c "$cores" ./scripts/test.sh -N >"$logs/build.log" 2>&1; then
    echo "soak: the build failed, see $logs/build.log" >&2
    exit 2
fi

stress-ng --cpu "$hogs" --taskset "$cores" --timeout 0 --quiet &
hog=$!
trap 'kill "$hog" 2>/dev/null; wait "$hog" 2>/dev/null || true' EXIT
echo "soak: $runs runs on cores $cores beside $hogs stress-ng CPU hogs"

failed_runs=0
for ((run = 1; run <= runs; ++run)); do
    log="$logs/run-$run.log"
    start=$SECONDS
    if taskset -c "$cores" ./scripts/test.sh >"$log" 2>&1; then
        echo "soak: run $run passed in $((SECONDS - start)) s"
        continue
    fi
    failed_runs=$((failed_runs + 1))
    echo "soak: run $run FAILED after $((SECONDS - start)) s ($log):"
    # ctest's list of failed tests, then any fuzz target that stopped on a finding.
    sed -n '/The following tests FAILED:/,/^Errors while running CTest/p' "$log" |
        grep -E '^\s+[0-9]+ - ' | sed 's/^\s*/    /' || true
    grep -E '^fuzz: .*(crash|finding|failed)' "$log" | sed 's/^/    /' || true
    grep -E '^(FAIL!|   Loc:)' "$log" | head -20 | sed 's/^/      /' || true
done

echo "soak: $((runs - failed_runs)) of $runs runs passed"
((failed_runs == 0))
