#!/usr/bin/env bash
# Builds everything with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (g++, in a
# build folder of its own) and runs the whole test suite on it: unit, component and QML tests, the
# desk, the end-to-end runs of the real program under Xvfb and the format checks. The benchmarks
# are not tests and are left out of this build. Not part of scripts/test.sh: the build and the run
# take several times as long as the normal ones.
#
#     scripts/sanitize.sh                  # build-asan/, every test
#     scripts/sanitize.sh build-asan -R e2e_   # extra arguments go to ctest
#     KESTRAVA_SANITIZE_SERVER_URL=http://127.0.0.1:18785 scripts/sanitize.sh   # beside a test run
#
# Every process the tests start (test binaries, the desk, the real program started by the
# end-to-end scripts, which stop it with a signal and do not look at its exit code) writes its
# sanitizer reports into BUILD/sanitizer-reports/; the run fails when any report there names a
# finding, even if ctest passed. Leaks inside system libraries are suppressed by
# scripts/sanitizers/lsan.supp (each entry says why); our own frames are never suppressed.
# The whole output goes to BUILD/sanitize.log; the last line is the summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${1:-build-asan}
shift || true
mkdir -p "$build"
build=$(cd "$build" && pwd)
log="$build/sanitize.log"
reports="$build/sanitizer-reports"
jobs=${KESTRAVA_SANITIZE_JOBS:-$(nproc)}
# Instrumented code runs two to five times slower; the tests' own time limits are scaled by this.
timeout_factor=${KESTRAVA_SANITIZE_TIMEOUT_FACTOR:-3}
# Every wait for an event inside the tests too (4 is their own default: tests/support/TestTime.h).
export KESTRAVA_TEST_TIME_FACTOR=$((4 * timeout_factor))
# The desk's port for the build's program; another one lets this run beside a normal test run.
server_url=${KESTRAVA_SANITIZE_SERVER_URL:-http://127.0.0.1:18765}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# g++ builds the shipped program, so its coroutine frames (and its known coroutine bugs) are the
# ones checked here. -O1 keeps the reports' stacks readable at a bearable speed;
# -fno-sanitize-recover makes undefined behaviour stop the process like a memory error does.
sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

exec > >(tee "$log") 2>&1
echo "sanitize: $(date -u +%FT%TZ) building in $build"
# Every program is linked with this object: it points UBSan's reports at files too (see inside).
report_path_object="$build/ubsan-report-path.o"
gcc -O1 -g -c scripts/sanitizers/ubsan-report-path.c -o "$report_path_object"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=g++ "${launcher[@]}" \
    -DKESTRAVA_SERVER_URL="$server_url" -DKESTRAVA_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="$sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers $report_path_object" \
    -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j"$jobs"

# Options for every instrumented process; reports go to files named PREFIX.PID in the folder
# given (ASan and LSan "report", UBSan "ubsan", so neither runtime overwrites the other's file).
# libubsan also hands its log_path to ASan's runtime at start-up, so both must name the same one.
sanitizer_options() {
    local common="halt_on_error=1:print_stacktrace=1:log_path=$1/report"
    export ASAN_OPTIONS="$common:detect_leaks=1:abort_on_error=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=1"
    export UBSAN_OPTIONS="$common"
    export KESTRAVA_UBSAN_LOG_PATH="$1/ubsan"
}

# A run that lost its reports would look clean: first prove that a program built the same way
# leaves a leak and an undefined operation in files of the folder it is given.
canary="$build/sanitizer-canary"
rm -rf "$canary"
mkdir -p "$canary/reports"
g++ -O1 -g $sanitizers scripts/sanitizers/canary.cpp "$report_path_object" -o "$canary/canary"
(
    sanitizer_options "$canary/reports"
    "$canary/canary" leak || true
    "$canary/canary" undefined || true
)
grep -qs 'ERROR: LeakSanitizer' "$canary"/reports/report.* ||
    { echo "sanitize: FAILED — a leak of the canary left no report in $canary/reports"; exit 1; }
grep -qs 'runtime error:' "$canary"/reports/ubsan.* ||
    { echo "sanitize: FAILED — undefined behaviour of the canary left no report in $canary/reports"; exit 1; }

rm -rf "$reports"
mkdir -p "$reports"
sanitizer_options "$reports"

# ctest has no time-out multiplier: scale the limits written into the generated test files
# (configure rewrites them; the mark keeps a second run without one from scaling twice);
# --timeout covers the tests that set none.
find "$build" -name CTestTestfile.cmake -print0 | while IFS= read -r -d '' file; do
    grep -q '^# time-outs scaled' "$file" && continue
    perl -pi -e "s/ TIMEOUT \"(\\d+)\"/' TIMEOUT \"' . (\$1 * $timeout_factor) . '\"'/ge" "$file"
    echo "# time-outs scaled by $timeout_factor for the sanitizer build" >>"$file"
done
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout $((120 * timeout_factor)) "$@" ||
    status=$?

# A program a test stopped without waiting for it (the desk at the end of an end-to-end script)
# may still be checking for leaks: give the build's programs up to 30 s to be gone.
for _ in $(seq 60); do
    [ -z "$(find /proc -maxdepth 2 -name exe -lname "$build/*" 2>/dev/null | head -1)" ] && break
    sleep 0.5
done

# A report names a finding; a file with only "Suppressions used" records suppressed leaks.
findings=0
for report in "$reports"/*; do
    [ -e "$report" ] || continue
    if grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' \
        "$report"; then
        findings=$((findings + 1))
        echo "--- finding: $report"
        cat "$report"
    fi
done
# Under "Suppressions used:" LeakSanitizer lists "count bytes pattern", the pattern without "leak:".
suppressed=$(cat "$reports"/report.* 2>/dev/null | grep -E '^ *[0-9]+ +[0-9]+ +[^ ]+$' |
    awk '{count[$3] += $1} END {for (s in count) printf "%s×%d ", s, count[s]}' || true)
[ -n "$suppressed" ] && echo "sanitize: suppressed leaks (system libraries): $suppressed"

if ((status == 0 && findings == 0)); then
    echo "sanitize: clean — every test passed, no sanitizer finding (log: $log)"
else
    echo "sanitize: FAILED — ctest exit $status, $findings sanitizer report(s) in $reports (log: $log)"
    exit 1
fi
