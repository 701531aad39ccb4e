#!/usr/bin/env bash
# isolated.sh HOME COMMAND [ARGS…]: runs COMMAND with every folder the client writes to moved
# into HOME, which is emptied first, and with Qt set up for offscreen rendering.
set -euo pipefail
home=$1
shift
rm -rf "$home"
mkdir -p "$home"/{tmp,runtime,ProgramData,LocalAppData,Documents,.local/share,.config,.cache}
chmod 700 "$home/runtime"
export HOME="$home" TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/runtime"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_DOCUMENTS_DIR="$home/Documents"
export ProgramData="$home/ProgramData" LOCALAPPDATA="$home/LocalAppData"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" QT_QUICK_CONTROLS_STYLE=Basic
export QT_QUICK_BACKEND="${QT_QUICK_BACKEND:-software}"
cd "$home"
exec "$@"
