#!/usr/bin/env bash
# Cross-compiles the host's Win32 files with a test program and runs it under Wine on a headless
# X server. The Wine prefix lives in the work folder and is booted once (about 10 s); its display
# is set to 144 DPI so the window's scaling is checked at 150 %.
# The Win32 objects come from the cross-compile test (its work folder's obj/).
# Usage: wine-test.sh SOURCE_DIR WORK_DIR CROSS_COMPILE_WORK_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
cross=$3
mkdir -p "$work"
work=$(cd "$work" && pwd)

cxx=x86_64-w64-mingw32-g++-posix
windres=x86_64-w64-mingw32-windres
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
command -v ccache >/dev/null && cxx="ccache $cxx"

# The version block comes from the host's own template, filled in as CMake would for 1.0.0+25.
sed -e 's|@KESTRAVA_ICON_FILE@|'"$src"'/assets/tray/app_icon.ico|' \
    -e 's|@PROJECT_VERSION_MAJOR@|1|; s|@PROJECT_VERSION_MINOR@|0|; s|@PROJECT_VERSION_PATCH@|0|' \
    -e 's|@KESTRAVA_BUILD_NUMBER_INT@|25|g; s|@PROJECT_VERSION@|1.0.0|g; s|@KESTRAVA_BUILD_NUMBER@|25|g' \
    "$src/src/host/resources.rc.in" >"$work/resources.rc"
grep -q @ "$work/resources.rc" && { echo "resources.rc: a placeholder was left"; exit 1; }
$windres -I "$src/src/host" "$work/resources.rc" -O coff -o "$work/resources.o"
$windres -I "$src/src/host" "$src/src/host/manifest.rc" -O coff -o "$work/manifest.o"

objects=("$work/resources.o" "$work/manifest.o" "$work/tst_win32.o")
$cxx -std=c++20 -Wall -Wextra -Werror -I"$src/src" -c "$src/tests/windows/tst_win32.cpp" \
    -o "$work/tst_win32.o"
for file in "$src"/src/platform/windows/win32/*.cpp; do
    object="$cross/obj/$(realpath --relative-to="$src" "$file" | tr / _).o"
    [ -f "$object" ] || { echo "missing $object: run the cross-compile test first"; exit 1; }
    objects+=("$object")
done
$cxx -municode -static -o "$work/tst_win32.exe" "${objects[@]}" \
    -ldwmapi -lshcore -lversion -lole32 -ladvapi32
echo "cross-compiled $work/tst_win32.exe"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
if [ ! -f "$WINEPREFIX/.kestrava-ready" ]; then
    rm -rf "$WINEPREFIX"
    start=$(date +%s)
    "$src/tests/support/xvfb.sh" sh -c "'$wine' wineboot -i >/dev/null 2>&1;
        '$wine' winecfg -v win10 >/dev/null 2>&1;
        '$wine' reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null;
        '$wineserver' -w"
    touch "$WINEPREFIX/.kestrava-ready"
    echo "wine prefix booted in $(($(date +%s) - start)) s"
fi

start=$(date +%s)
set +e
"$src/tests/support/xvfb.sh" -s "-screen 0 1920x1200x24" sh -c "'$wine' '$work/tst_win32.exe'; code=\$?; '$wineserver' -k; exit \$code"
code=$?
set -e
echo "test program ran in $(($(date +%s) - start)) s, exit code $code"
exit $code
