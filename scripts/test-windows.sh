#!/usr/bin/env bash
# The Windows program under Wine: the end-to-end run (tests/windows/wine-e2e.sh), reading text
# through the deployed recognition module (tests/windows/wine-ocr.sh), the installer
# installed, started and removed (tests/windows/wine-msi.sh) and the start-up benchmark against a
# bare Qt Quick window of the same toolchain (tests/windows/wine-startup.sh), each on a virtual
# desktop of its own. Not part of scripts/test.sh: it needs the cross build.
#
#   scripts/test-windows.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR]
#
# WINDOWS_BUILD_DIR (default build-windows) is made by scripts/build-windows.sh; its server address
# must be http://127.0.0.1:PORT, where the desk of LINUX_BUILD_DIR (default build) is started.
# The Linux build's program writes the reference files. Screenshots go to
# WINDOWS_BUILD_DIR/wine-screenshots, logs and the benchmark table to WINDOWS_BUILD_DIR/wine-logs.
# KESTRAVA_WINE_STAGES picks stages (default "e2e ocr msi bench").
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
windows_build=$(cd "${1:-build-windows}" && pwd)
linux_build=$(cd "${2:-build}" && pwd)
stages=${KESTRAVA_WINE_STAGES:-e2e ocr msi bench}
program_dir=$windows_build/kestrava-help
desk=$linux_build/tools/desk/kestrava_desk
linux_program=$linux_build/src/host/kestrava_help
for needed in "$program_dir/kestrava_help.exe" "$windows_build/bare-window/bare_window.exe" \
    "$desk" "$linux_program"; do
    [ -e "$needed" ] || { echo "test-windows: $needed is missing (scripts/build-windows.sh, cmake --build)"; exit 1; }
done
port_of() {
    sed -n 's|^KESTRAVA_SERVER_URL:STRING=http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$1/CMakeCache.txt"
}
port=$(port_of "$windows_build")
linux_port=$(port_of "$linux_build")
[ -n "$port" ] && [ -n "$linux_port" ] ||
    { echo "test-windows: both builds must point at a desk on 127.0.0.1 (KESTRAVA_SERVER_URL)"; exit 1; }
[ "$port" != "$linux_port" ] ||
    { echo "test-windows: the two builds need desks on different ports (both use $port)"; exit 1; }

command -v wixl >/dev/null && command -v /usr/lib/wine/wine64 >/dev/null ||
    { echo "test-windows: wine64 or msitools missing: run scripts/windows-toolchain.sh"; exit 1; }
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
work=$windows_build/wine
logs=$windows_build/wine-logs
shots=$windows_build/wine-screenshots
mkdir -p "$work" "$logs" "$shots"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64

# The probe: a plain Win32 program that looks at the client's window and files from outside.
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -municode -static -I"$repo/src" \
    "$repo/tests/windows/winprobe.cpp" \
    "$repo"/src/platform/windows/win32/{OwnerOnlyFile,ZoneIdentifier,Utf8}.cpp \
    -o "$work/winprobe.exe" -ladvapi32 -lcomctl32 -luser32 -lole32 -luuid
# The recognition probe: the deployed module, loaded and asked to read as the program does.
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -municode -static -I"$repo/src" \
    "$repo/tests/windows/ocrprobe.cpp" -o "$work/ocrprobe.exe"

# A prefix booted once per build folder as Windows 10 with its display at 144 DPI (150 %); each
# stage runs in a fresh copy of it, so that nothing an earlier run installed or wrote is left.
template=$work/prefix-template
if [ ! -f "$template/.kestrava-ready" ]; then
    rm -rf "$template"
    started=$(date +%s)
    WINEPREFIX=$template "$repo/tests/support/xvfb.sh" sh -c "'$wine' wineboot -i >/dev/null 2>&1;
        '$wine' winecfg -v win10 >/dev/null 2>&1;
        '$wine' reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null;
        '$wineserver' -w"
    touch "$template/.kestrava-ready"
    echo "test-windows: Wine prefix booted in $(($(date +%s) - started)) s"
fi
fresh_prefix() {
    export WINEPREFIX=$work/prefix-$1
    rm -rf "$WINEPREFIX"
    cp -a "$template" "$WINEPREFIX"
}

status=0
run_stage() {
    local name=$1 started took
    shift
    started=$(date +%s)
    echo "test-windows: $name…"
    set +e
    "$repo/tests/support/xvfb.sh" -s "-screen 0 1920x1200x24" "$@" >"$logs/$name.log" 2>&1
    local code=$?
    set -e
    took=$(($(date +%s) - started))
    grep -E '^(wine gap|FAIL)' "$logs/$name.log" | sed "s/^/  /" || true
    if ((code)); then
        tail -n 40 "$logs/$name.log"
        echo "test-windows: $name FAILED after $took s, see $logs/$name.log"
        status=1
    else
        echo "test-windows: $name passed in $took s"
    fi
}
for stage in $stages; do
    case $stage in
    e2e)
        fresh_prefix e2e
        run_stage e2e "$repo/tests/windows/wine-e2e.sh" "$program_dir" "$desk" "$port" \
            "$work/winprobe.exe" "$shots" "$linux_program" "$linux_port"
        ;;
    msi)
        "$repo/scripts/windows/make-msi.sh" "$program_dir" "$windows_build/kestrava-help.msi"
        fresh_prefix msi
        run_stage msi "$repo/tests/windows/wine-msi.sh" "$windows_build/kestrava-help.msi" \
            "$work/winprobe.exe" "$shots"
        ;;
    ocr)
        fresh_prefix ocr
        run_stage ocr "$repo/tests/windows/wine-ocr.sh" "$program_dir" "$work/ocrprobe.exe" \
            "$work/ocr"
        ;;
    bench)
        fresh_prefix bench
        run_stage bench "$repo/tests/windows/wine-startup.sh" "$program_dir" \
            "$windows_build/bare-window" "$desk" "$port" "$logs/startup.md"
        [ -f "$logs/startup.md" ] && cat "$logs/startup.md"
        ;;
    *) echo "test-windows: unknown stage $stage"; exit 1 ;;
    esac
done
exit $status
