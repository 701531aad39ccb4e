#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Kestrava Help needs,
# plus the npm packages of the interop tests. Safe to run again: quiet when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake g++ ninja-build pkg-config clang-format git curl
    qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-websockets-dev
    qt6-httpserver-dev qt6-image-formats-plugins
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
    qml6-module-qtquick-dialogs qml6-module-qt-labs-platform qml6-module-qt-labs-folderlistmodel
    qml6-module-qttest
    qml6-module-qtquick-shapes qml6-module-qtqml qml6-module-qtqml-models
    qcoro-qt6-dev nlohmann-json3-dev libsqlite3-dev sqlite3 libwebp-dev webp
    xvfb xauth dbus-x11 libgl1-mesa-dri fonts-dejavu-core openssl nodejs imagemagick
    openbox trayer dunst xdotool x11-utils x11-xserver-utils dbus-daemon dbus-bin libxcb1-dev xclip
    python3 file
    # Text in screenshots (Russian and English) for the automatic marks; the capture's
    # end-to-end test watches the client's folders with inotifywait.
    libtesseract-dev tesseract-ocr tesseract-ocr-rus tesseract-ocr-eng inotify-tools
    stress-ng
)

# Reading the program's accessibility tree from outside: the AT-SPI bus and its Python client.
packages+=(at-spi2-core python3-pyatspi)

# A realtime service of two nodes for the fleet benchmark: soketi's Redis adapter and HAProxy.
packages+=(redis-server haproxy)

# The fuzz targets: clang with libFuzzer and the sanitizer runtimes (scripts/fuzz.sh).
packages+=(clang libclang-rt-14-dev)

# The Windows build checked on this machine: mingw-w64 cross-compiles the Win32 code and Wine runs
# it (about 1 GB and 45 s). Making the Debian package and proving it in a clean root: dpkg-dev,
# file, debootstrap. Measuring windows under Xvfb: x11-utils.
packages+=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev file debootstrap x11-utils)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "install-deps: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

# npm packages of the realtime interop tests, pinned by their lockfiles.
for dir in tools/desk/interop tests/core/realtime/soketi; do
    if [ -f "$dir/package-lock.json" ] && [ ! -d "$dir/node_modules" ]; then
        echo "install-deps: npm ci in $dir"
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    fi
done
