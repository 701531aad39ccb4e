#!/usr/bin/env bash
# Lints the QML module as built (the copies beside its qmldir, so the module's own C++ types and
# sibling files resolve): unknown types, properties and signal handlers fail the run.
set -euo pipefail
qmllint=$1
imports=$2
shopt -s nullglob
files=("$imports"/Kestrava/Help/*.qml)
if ((${#files[@]} == 0)); then
    echo "check-qml.sh: no files to check in $imports/Kestrava/Help" >&2
    exit 1
fi
"$qmllint" -I "$imports" "${files[@]}"
