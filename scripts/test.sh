#!/usr/bin/env bash
# Sets everything up, builds Kestrava Help and runs the whole test suite (format checks included).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

build=${KESTRAVA_BUILD_DIR:-build}
# The end-to-end tests start the local desk on this loopback port for the client under test.
port=${KESTRAVA_TEST_PORT:-18765}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRAVA_SERVER_URL="http://127.0.0.1:$port" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
# The decoders of outside input under libFuzzer for a few seconds each (clang, its own build).
./scripts/fuzz.sh 3
