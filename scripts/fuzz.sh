#!/usr/bin/env bash
# Builds the libFuzzer targets of every decoder of outside input (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own) and runs each for SECONDS seconds
# (default 3). Inputs that found new paths are kept in BUILD/fuzz-corpus/<target>; a crash stops
# the run and leaves its input in BUILD/fuzz-findings/<target>/ (rerun it with the target's binary
# and that file as its argument).
#
#     scripts/fuzz.sh          # the short run of the test command
#     scripts/fuzz.sh 600      # ten minutes per target
#     scripts/fuzz.sh 60 http_answer terminal_files   # only these targets
#
# Inputs may grow to KESTRAVA_FUZZ_MAX_LEN bytes (1 MiB): enough for an answer nested a few hundred
# thousand levels deep, the kind of input that only hurts once it is large.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-3}
max_len=${KESTRAVA_FUZZ_MAX_LEN:-1048576}
shift || true
build=${KESTRAVA_FUZZ_BUILD_DIR:-build-fuzz}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRAVA_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

targets=("$@")
if ((${#targets[@]} == 0)); then
    for seeds in fuzz/corpus/*/; do
        targets+=("$(basename "$seeds")")
    done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$target"
    findings="$build/fuzz-findings/$target"
    mkdir -p "$corpus" "$findings"
    echo "fuzz: $target for ${seconds} s"
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1; then
        tail -n 60 "$build/fuzz-$target.log"
        echo "fuzz: $target FAILED (input in $findings/)" >&2
        exit 1
    fi
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/fuzz-$target.log" |
        tr '\n' ' ' | sed "s/^/fuzz: $target /"
    echo
done
