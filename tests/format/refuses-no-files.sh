#!/usr/bin/env bash
# refuses-no-files.sh CHECK TOOL EMPTY_DIR: a format check that finds nothing to check has proven
# nothing, so CHECK (run with TOOL, in or on EMPTY_DIR) must fail and say that it found no files.
set -uo pipefail
check=$1
tool=$2
empty=$3
if output=$(cd "$empty" && "$check" "$tool" "$empty" 2>&1); then
    echo "$check passed with nothing to check: $output"
    exit 1
fi
if ! grep -q "no files" <<<"$output"; then
    echo "$check failed for another reason: $output"
    exit 1
fi
