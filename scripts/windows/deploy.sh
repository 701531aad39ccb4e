#!/usr/bin/env bash
# Lays out a Windows program with what it loads, as Qt's deployment tool would: the DLLs its
# import tables name (found in the cross-built prefix or the mingw runtime, system DLLs left to
# Windows), the platform, TLS, image and style plugins of the Qt modules it links, the QML modules
# its QML imports (as qmlimportscanner finds them) and a qt.conf pointing Qt at them.
# Usage: deploy.sh PREFIX EXE OUT_DIR QML_SOURCE_DIR|"" [MORE_DLLS…]
# An empty QML_SOURCE_DIR deploys the modules a plain "import QtQuick" needs.
set -euo pipefail
prefix=$1
exe=$2
out=$3
qml_source=$4
shift 4
objdump=x86_64-w64-mingw32-objdump
runtime_dirs=("$prefix/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

rm -rf "$out"
mkdir -p "$out"
cp "$exe" "$@" "$out/"

plugin() {
    local file=$prefix/plugins/$1
    [ -f "$file" ] || { echo "deploy: missing plugin $1 in $prefix"; exit 1; }
    mkdir -p "$out/plugins/$(dirname "$1")"
    cp "$file" "$out/plugins/$1"
}

# The DLLs named by the import tables of everything in the folder, until nothing new turns up.
close_dlls() {
    local changed=1
    while ((changed)); do
        changed=0
        while IFS= read -r name; do
            [ -e "$out/$name" ] && continue
            local found=""
            for dir in "${runtime_dirs[@]}"; do
                found=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
                [ -n "$found" ] && break
            done
            [ -n "$found" ] || continue # a system DLL
            cp "$found" "$out/$(basename "$found")"
            changed=1
        done < <(find "$out" -iname '*.dll' -o -iname '*.exe' | while IFS= read -r binary; do
            $objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'
        done | sort -u)
    done
}
close_dlls
has() { [ -e "$out/$1" ]; }

# Plugins Qt loads by itself, by the modules that load them.
if has Qt6Gui.dll; then
    plugin platforms/qwindows.dll
    for format in qgif qico qjpeg qwebp qtiff; do
        [ -f "$prefix/plugins/imageformats/$format.dll" ] && plugin "imageformats/$format.dll"
    done
fi
has Qt6Widgets.dll && plugin styles/qwindowsvistastyle.dll
if has Qt6Network.dll; then
    plugin tls/qschannelbackend.dll
    plugin tls/qcertonlybackend.dll
fi

# QML modules: each module's own folder (its plugin, qmldir, type information); modules inside
# modules are listed by the scanner on their own when something imports them.
if has Qt6Qml.dll; then
    scan_root=$qml_source
    if [ -z "$scan_root" ]; then
        scan_root=$(mktemp -d)
        printf 'import QtQuick\nItem {}\n' >"$scan_root/main.qml"
    fi
    modules=$(/usr/lib/qt6/libexec/qmlimportscanner -rootPath "$scan_root" \
        -importPath "$prefix/qml" | sed -n 's/^ *"path": "\(.*\)",\{0,1\}$/\1/p' | sort -u)
    [ -z "$qml_source" ] && rm -rf "$scan_root"
    while IFS= read -r module; do
        [ -n "$module" ] || continue
        case "$module" in "$prefix/qml/"*) ;; *) continue ;; esac
        target=$out/qml/${module#"$prefix/qml/"}
        mkdir -p "$target"
        find "$module" -maxdepth 1 -type f -exec cp {} "$target/" \;
    done <<<"$modules"
fi
close_dlls

# Debug information stays in the build folder.
find "$out" \( -iname '*.dll' -o -iname '*.exe' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

cat >"$out/qt.conf" <<'EOF'
[Paths]
Prefix = .
Plugins = plugins
QmlImports = qml
EOF
echo "deploy: $out ($(find "$out" -type f | wc -l) files, $(du -sh "$out" | cut -f1))"
