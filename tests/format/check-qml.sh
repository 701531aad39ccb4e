#!/usr/bin/env bash
# Lints every tracked QML file against the built module, so unknown types and properties fail.
set -euo pipefail
qmllint=$1
imports=$2
files=$(git ls-files -- '*.qml' 2>/dev/null || find src tools -name '*.qml')
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
"$qmllint" -I "$imports" --max-warnings 0 $files
