#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows against the libraries of scripts/windows-toolchain.sh
# and lays out a folder that runs as it is: kestrava_help.exe, the DLLs it loads, Qt's plugins and
# the QML modules its screens import, a qt.conf that points Qt at them, nothing else.
#
#   scripts/build-windows.sh [BUILD_DIR] [CMAKE_ARGUMENTS…]
#
# BUILD_DIR defaults to build-windows; the folder is BUILD_DIR/kestrava-help. The server address
# defaults to the local desk (-DKESTRAVA_SERVER_URL=… picks another). KESTRAVA_WINDOWS_CACHE is the
# toolchain's cache folder, as for the toolchain script. The baseline window of the start-up
# benchmark is laid out beside it in BUILD_DIR/bare-window.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-windows}
shift || true
cache=${KESTRAVA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrava-windows}
prefix=$cache/prefix
jobs=${KESTRAVA_WINDOWS_JOBS:-8}
for built in qtbase qtdeclarative qtwebsockets qtimageformats qcoro libwebp sqlite nlohmann-json; do
    [ -f "$prefix/.built/$built" ] || {
        echo "build-windows: $built is not in $prefix; run scripts/windows-toolchain.sh first"
        exit 1
    }
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
start=$(date +%s)
export KESTRAVA_WINDOWS_PREFIX=$prefix

cmake -S "$repo" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$prefix" \
    -DKESTRAVA_BUILD_TESTS=OFF "$@" >"$build/configure.log" 2>&1 ||
    { tail -n 30 "$build/configure.log"; echo "build-windows: configuring failed, see $build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 ||
    { grep -m 20 -B2 -A8 'error' "$build/build.log" || tail -n 30 "$build/build.log"
      echo "build-windows: building failed, see $build/build.log"; exit 1; }

# Qt's setup puts every program and DLL at the top of the build folder.
built() {
    local file
    file=$(find "$build" -name "$1" -not -path '*/CMakeFiles/*' -not -path "$build/kestrava-help/*" \
        -not -path "$build/bare-window/*" -print -quit)
    [ -n "$file" ] || { echo "build-windows: $1 was not built"; exit 1; }
    echo "$file"
}
deploy=$repo/scripts/windows/deploy.sh
# Text recognition: the module (its Tesseract and Leptonica DLLs follow from its imports) and
# Debian's Russian and English language data (tesseract-ocr-rus, tesseract-ocr-eng) in
# "tessdata" beside the program. A prefix made without Tesseract gives a program that marks
# nothing by itself; the editor works as before.
extra=()
tessdata=${KESTRAVA_TESSDATA:-/usr/share/tesseract-ocr/5/tessdata}
if [ -f "$prefix/.built/tesseract" ]; then
    extra+=("$(built kestrava_ocr.dll)")
    for language in rus eng; do
        [ -f "$tessdata/$language.traineddata" ] || {
            echo "build-windows: $tessdata/$language.traineddata is missing (tesseract-ocr-$language)"
            exit 1
        }
    done
else
    echo "build-windows: no Tesseract in $prefix: pictures get no automatic marks"
fi
"$deploy" "$prefix" "$(built kestrava_help.exe)" "$build/kestrava-help" "$repo/src" \
    "$(built kestrava_app.dll)" "${extra[@]}"
if ((${#extra[@]})); then
    mkdir -p "$build/kestrava-help/tessdata"
    cp "$tessdata/rus.traineddata" "$tessdata/eng.traineddata" "$build/kestrava-help/tessdata/"
fi
"$deploy" "$prefix" "$(built bare_window.exe)" "$build/bare-window" ""
echo "build-windows: $build/kestrava-help ($(du -sh "$build/kestrava-help" | cut -f1)) in $(($(date +%s) - start)) s"
