#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it.
set -euo pipefail
clang_format=$1
files=$(git ls-files -- '*.h' '*.cpp' 2>/dev/null || find src tests tools bench -name '*.h' -o -name '*.cpp')
if [ -z "$files" ]; then
    echo "check-cpp.sh: no files to check under $(pwd)" >&2
    exit 1
fi
# shellcheck disable=SC2086
"$clang_format" --dry-run --Werror $files
