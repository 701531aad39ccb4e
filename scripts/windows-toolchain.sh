#!/usr/bin/env bash
# Builds the Windows libraries the program needs, once, from Debian's own source packages, with
# Debian's mingw-w64 and this machine's Qt 6.4.2 tools: Qt (base with the Schannel TLS backend,
# declarative, websockets, imageformats), QCoro, SQLite with FTS5, libwebp, nlohmann-json, and
# Leptonica with Tesseract for reading text in screenshots.
# Everything goes into a cache folder outside the clone; a library already built is skipped.
#
#   scripts/windows-toolchain.sh            build what is missing
#   KESTRAVA_WINDOWS_CACHE=DIR …            another cache folder
#   KESTRAVA_WINDOWS_JOBS=N …               parallel jobs (default 8)
#   KESTRAVA_WINDOWS_OCR=0 …                leave Tesseract and Leptonica out
#
# The cache holds src/ (the unpacked sources), build/, logs/ (one log per library) and prefix/
# (what scripts/build-windows.sh builds against). Each library's wall time is printed and kept in
# logs/times.txt.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${KESTRAVA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrava-windows}
jobs=${KESTRAVA_WINDOWS_JOBS:-8}
ocr=${KESTRAVA_WINDOWS_OCR:-1}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
src=$cache/src
build=$cache/build
logs=$cache/logs
prefix=$cache/prefix
mkdir -p "$src" "$build" "$logs" "$prefix/.built"
echo "windows-toolchain: cache $cache, prefix $prefix, $jobs jobs"

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# --- host packages: the cross compilers, Qt's host tools, source packages, the MSI tools -------
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-tools cmake ninja-build pkg-config dpkg-dev tcl
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qt6-websockets-dev qt6-shadertools-dev qt6-shader-baker
    wine64 msitools wixl xvfb xauth openbox trayer xdotool x11-utils imagemagick)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sources_file=/etc/apt/sources.list.d/kestrava-deb-src.sources
need_update=0
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "windows-toolchain: adding the bookworm source entries ($sources_file)"
    "${sudo_cmd[@]}" tee "$sources_file" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    need_update=1
fi
if ((${#missing[@]})) || ((need_update)); then
    "${sudo_cmd[@]}" apt-get update -qq
fi
if ((${#missing[@]})); then
    echo "windows-toolchain: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >"$logs/apt.log" 2>&1 ||
        { echo "windows-toolchain: installing packages failed, see $logs/apt.log"; exit 1; }
fi

# The toolchain file lives with the prefix, so that the installed Qt keeps working when the clone
# moves or goes away (Qt's own toolchain file chains to it by path).
cp "$repo/cmake/mingw-w64.cmake" "$cache/mingw-w64.cmake"
export KESTRAVA_WINDOWS_PREFIX=$prefix

# --- sources -------------------------------------------------------------------------------
# unpacked NAME: the folder apt-get source made for the source package NAME (patches applied).
unpacked() {
    find "$src" -maxdepth 1 -type d -name "$1-[0-9]*" | sort | tail -1
}
fetch() {
    local package=$1
    [ -n "$(unpacked "$package")" ] && return 0
    echo "windows-toolchain: apt-get source $package"
    (cd "$src" && apt-get source -qq "$package" >>"$logs/sources.log" 2>&1) ||
        { echo "windows-toolchain: apt-get source $package failed, see $logs/sources.log"; exit 1; }
}

# --- one library at a time ------------------------------------------------------------------
# step NAME FUNCTION: runs FUNCTION unless NAME was built, logs into logs/NAME.log, times it.
total_start=$(date +%s)
step() {
    local name=$1 function=$2
    if [ -f "$prefix/.built/$name" ]; then
        echo "windows-toolchain: $name already built"
        return 0
    fi
    local log="$logs/$name.log" start
    start=$(date +%s)
    echo "windows-toolchain: building $name (log $log)"
    # In a subshell of its own, so that the first failing command ends the library's build.
    set +e
    (
        set -ex
        "$function"
    ) >"$log" 2>&1
    local status=$?
    set -e
    if ((status)); then
        tail -n 25 "$log"
        echo "windows-toolchain: $name failed after $(($(date +%s) - start)) s, see $log"
        exit 1
    fi
    local took=$(($(date +%s) - start))
    touch "$prefix/.built/$name"
    echo "$name $took s" >>"$logs/times.txt"
    echo "windows-toolchain: $name built in $took s"
}

cross_cmake=(cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-w64.cmake"
    -DKESTRAVA_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix")
qt_cmake=(cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")

build_nlohmann() {
    local dir
    dir=$(unpacked nlohmann-json3)
    "${cross_cmake[@]}" -S "$dir" -B "$build/nlohmann-json" -DJSON_BuildTests=OFF -DJSON_Install=ON
    cmake --build "$build/nlohmann-json"
    cmake --install "$build/nlohmann-json"
}

build_libwebp() {
    local dir
    dir=$(unpacked libwebp)
    "${cross_cmake[@]}" -S "$dir" -B "$build/libwebp" -DBUILD_SHARED_LIBS=ON \
        -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
    cmake --build "$build/libwebp" -j "$jobs"
    cmake --install "$build/libwebp"
}

# SQLite's own cross configure does not work; its amalgamation is made on this machine (it needs
# tclsh) and then compiled with mingw, with FTS5, into sqlite3.dll and its import library.
build_sqlite() {
    local dir work=$build/sqlite
    dir=$(unpacked sqlite3)
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$work" && "$dir/configure" --disable-tcl >/dev/null && make sqlite3.c sqlite3.h)
    local cc=x86_64-w64-mingw32-gcc-posix
    local defines=(-DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_RTREE
        -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION=0
        "-DSQLITE_API=__declspec(dllexport)")
    $cc -O2 "${defines[@]}" -c "$work/sqlite3.c" -o "$work/sqlite3.o"
    $cc -shared -o "$work/sqlite3.dll" "$work/sqlite3.o" -Wl,--out-implib,"$work/libsqlite3.dll.a"
    mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include" "$prefix/lib/pkgconfig"
    cp "$work/sqlite3.dll" "$prefix/bin/"
    cp "$work/libsqlite3.dll.a" "$prefix/lib/"
    cp "$work/sqlite3.h" "$dir/src/sqlite3ext.h" "$prefix/include/" 2>/dev/null ||
        cp "$work/sqlite3.h" "$prefix/include/"
    local version
    version=$(cat "$dir/VERSION")
    cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_qtbase() {
    local dir
    dir=$(unpacked qt6-base)
    # Debian's sources leave out the tablet (wintab) headers; pkg-config would find this
    # machine's libraries.
    "${cross_cmake[@]}" -S "$dir" -B "$build/qtbase" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_pkg_config=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DINPUT_openssl=no \
        -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_zstd=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_system_zlib=OFF \
        -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_designer=OFF -DFEATURE_androiddeployqt=OFF
    cmake --build "$build/qtbase" -j "$jobs"
    cmake --install "$build/qtbase"
}

# A Qt module configured against the cross-built qtbase: Qt's toolchain file chains to ours and
# takes the host tools from this machine's Qt.
build_qt_module() {
    local package=$1 name=$2
    shift 2
    local dir
    dir=$(unpacked "$package")
    "${qt_cmake[@]}" -S "$dir" -B "$build/$name" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "$@"
    cmake --build "$build/$name" -j "$jobs"
    cmake --install "$build/$name"
}
# Qt Quick compiles its shaders with the host's qsb; qtshadertools is not cross-built.
build_qtdeclarative() {
    build_qt_module qt6-declarative qtdeclarative \
        -DQt6ShaderToolsTools_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6ShaderToolsTools
}
build_qtwebsockets() { build_qt_module qt6-websockets qtwebsockets; }
# Its own copies of libwebp and libtiff: Qt 6.4 cannot take the prefix's libwebp package (it
# fails promoting that package's Threads target), so the prefix's is kept out of its sight.
build_qtimageformats() {
    build_qt_module qt6-imageformats qtimageformats -DINPUT_webp=qt -DINPUT_tiff=qt \
        -DCMAKE_DISABLE_FIND_PACKAGE_WrapWebP=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON \
        -DFEATURE_jasper=OFF -DFEATURE_mng=OFF
}

build_qcoro() {
    local dir
    dir=$(unpacked qcoro)
    "${qt_cmake[@]}" -S "$dir" -B "$build/qcoro" -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF \
        -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTQUICK=ON \
        -DQCORO_WITH_QML=ON -DQCORO_WITH_QTWEBSOCKETS=ON -DQCORO_WITH_QTNETWORK=ON
    cmake --build "$build/qcoro" -j "$jobs"
    cmake --install "$build/qcoro"
}

# The text reader for screenshots: Leptonica with no image codecs of its own (the program hands
# it pixels, never files) and Tesseract without its training tools, network or archive support.
# The rus and eng models are data, copied into the program's folder by scripts/build-windows.sh.
build_leptonica() {
    local dir
    dir=$(unpacked leptonlib)
    "${cross_cmake[@]}" -S "$dir" -B "$build/leptonica" -DBUILD_SHARED_LIBS=ON -DSW_BUILD=OFF \
        -DBUILD_PROG=OFF -DENABLE_ZLIB=OFF -DENABLE_PNG=OFF -DENABLE_GIF=OFF -DENABLE_JPEG=OFF \
        -DENABLE_TIFF=OFF -DENABLE_WEBP=OFF -DENABLE_OPENJPEG=OFF
    cmake --build "$build/leptonica" -j "$jobs"
    cmake --install "$build/leptonica"
}
build_tesseract() {
    local dir
    dir=$(unpacked tesseract)
    # It names the Windows socket library as MSVC spells it; mingw's file is lower-case, and this
    # file system tells them apart.
    sed -i 's/\bWs2_32\b/ws2_32/g' "$dir/CMakeLists.txt"
    "${cross_cmake[@]}" -S "$dir" -B "$build/tesseract" -DBUILD_SHARED_LIBS=ON -DSW_BUILD=OFF \
        -DBUILD_TRAINING_TOOLS=OFF -DBUILD_TESTS=OFF -DDISABLE_CURL=ON -DDISABLE_ARCHIVE=ON \
        -DGRAPHICS_DISABLED=ON -DOPENMP_BUILD=OFF -DENABLE_LTO=OFF -DDISABLE_TIFF=ON \
        -DLeptonica_DIR="$prefix/lib/cmake/leptonica"
    cmake --build "$build/tesseract" -j "$jobs"
    cmake --install "$build/tesseract"
}

packages=(nlohmann-json3 libwebp sqlite3 qt6-base qt6-declarative qt6-websockets qt6-imageformats
    qcoro)
((ocr)) && packages+=(leptonlib tesseract)
for package in "${packages[@]}"; do
    fetch "$package"
done

step nlohmann-json build_nlohmann
step libwebp build_libwebp
step sqlite build_sqlite
step qtbase build_qtbase
step qtdeclarative build_qtdeclarative
step qtwebsockets build_qtwebsockets
step qtimageformats build_qtimageformats
step qcoro build_qcoro
if ((ocr)); then
    step leptonica build_leptonica
    step tesseract build_tesseract
fi

echo "windows-toolchain: done in $(($(date +%s) - total_start)) s; prefix $prefix ($(du -sh "$prefix" | cut -f1))"
