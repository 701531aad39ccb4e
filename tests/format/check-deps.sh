#!/bin/sh
# Checks that the includes of src/ point one way:
#   host -> app -> features -> platform -> core
# and inside a feature
#   presentation -> realtime/outbox -> sync -> api/store (auth: data) -> domain
# A file may include its own folder and anything below its layer; never a layer above it, nor a
# sibling of its own rank in the same feature (outbox and realtime, api and store stay apart). Includes are written
# from src/ ("features/chat/store/ChatStore.h"), so the path says the layer.
# Usage: check-deps.sh [SRC_DIR]   (default: src)
set -eu
src=${1:-src}

# Known exceptions, one "file include" pair a line.
allowed='
'

files=$(cd "$src" && find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)
if [ -z "$files" ]; then
    echo "check-deps: no source files found under $src" >&2
    exit 1
fi

# rank FILE: "TOPRANK SUBRANK GROUP" of a path under src/.
rank() {
    case "$1" in
    core/*) echo "0 0 core" ;;
    platform/*) echo "1 0 platform" ;;
    app/*) echo "3 0 app" ;;
    host/*) echo "4 0 host" ;;
    features/*)
        feature=$(echo "$1" | cut -d/ -f2)
        layer=$(echo "$1" | cut -d/ -f3)
        case "$layer" in
        domain) echo "2 0 $feature/domain" ;;
        api) echo "2 1 $feature/api" ;;
        store) echo "2 1 $feature/store" ;;
        data) echo "2 1 $feature/data" ;;
        sync) echo "2 2 $feature/sync" ;;
        outbox) echo "2 3 $feature/outbox" ;;
        realtime) echo "2 3 $feature/realtime" ;;
        *) echo "2 4 $feature/presentation" ;;
        esac
        ;;
    *) echo "" ;;
    esac
}

status=0
checked=0
for file in $files; do
    from=$(rank "$file")
    [ -n "$from" ] || continue
    checked=$((checked + 1))
    set -- $from
    ftop=$1 fsub=$2 fgroup=$3
    for target in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src/$file"); do
        to=$(rank "$target")
        if [ -z "$to" ]; then
            # Generated files (moc) may be included without a path from src/.
            case "$target" in
            *.moc | moc_*) continue ;;
            esac
            # The plain Win32 files build on their own, without src/ on the include path, and
            # include only their own folder's headers.
            case "$file" in
            platform/windows/win32/*)
                [ -f "$src/platform/windows/win32/$target" ] && continue
                ;;
            esac
            echo "$file: include \"$target\" is not written from src/" >&2
            status=1
            continue
        fi
        set -- $to
        ttop=$1 tsub=$2 tgroup=$3
        bad=""
        if [ "$ttop" -gt "$ftop" ]; then
            bad=yes
        elif [ "$ttop" -eq 2 ] && [ "$ftop" -eq 2 ] && [ "$tgroup" != "$fgroup" ]; then
            if [ "$tsub" -gt "$fsub" ]; then
                bad=yes
            elif [ "$tsub" -eq "$fsub" ] && [ "${tgroup%%/*}" = "${fgroup%%/*}" ]; then
                # Two jobs of one rank in one feature stay apart.
                bad=yes
            fi
        fi
        if [ -n "$bad" ]; then
            if printf '%s\n' "$allowed" | grep -qxF "$file $target"; then
                continue
            fi
            echo "$file: includes \"$target\" against the direction ($fgroup -> $tgroup)" >&2
            status=1
        fi
    done
done
if [ "$checked" -eq 0 ]; then
    echo "check-deps: no source files checked under $src" >&2
    exit 1
fi
[ "$status" -eq 0 ] && echo "check-deps: $checked files, includes point one way"
exit $status
