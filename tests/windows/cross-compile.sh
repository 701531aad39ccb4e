#!/usr/bin/env bash
# Compiles with mingw-w64 every translation unit of src/ and tools/desk/ that needs no Qt header
# (the Win32 files with -Werror), and fails on POSIX-only calls anywhere outside platform/linux/,
# which the Windows compilers do not have.
# The Windows-only units built with Qt (src/host/windows/, src/platform/windows/) are checked for
# syntax against this machine's Qt headers, with the include folders the library is built with.
# Usage: cross-compile.sh SOURCE_DIR WORK_DIR [COMPILE_COMMANDS_JSON]
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
compile_commands=${3:-}
mkdir -p "$work/include"
work=$(cd "$work" && pwd)
cxx=x86_64-w64-mingw32-g++-posix
cc_launcher=()
command -v ccache >/dev/null && cc_launcher=(ccache)
cd "$src"

# Header-only and C libraries the sources use besides Qt, visible to the cross compiler alone.
for header in nlohmann sqlite3.h webp tesseract leptonica; do
    [ -e "/usr/include/$header" ] && ln -sfn "/usr/include/$header" "$work/include/$header"
done
includes=(-I"$src/src" -I"$src/tools/desk" -isystem "$work/include")

status=0
rm -f "$work/compiled.txt"
compiled=0
skipped=0
while IFS= read -r file; do
    case "$file" in src/platform/linux/*) continue ;; esac
    flags=(-std=c++20 -Wall -Wextra -Wno-unused-parameter)
    case "$file" in src/platform/windows/win32/*) flags+=(-Werror) ;; esac
    object="$work/obj/${file//\//_}.o"
    mkdir -p "$work/obj"
    if "${cc_launcher[@]}" $cxx "${flags[@]}" "${includes[@]}" -c "$file" -o "$object" \
        2>"$work/errors.txt"; then
        compiled=$((compiled + 1))
        echo "compiled $file"
        echo "compiled $file" >>"$work/compiled.txt"
    elif grep -Eq 'fatal error: (Q[A-Za-z]+|Qt[A-Za-z]+/[^:]*|qcoro[^:]*|Q[A-Za-z]+/[^:]*): No such file' \
        "$work/errors.txt"; then
        # Built with Qt: the real Windows toolchain checks it; the search below covers it here.
        skipped=$((skipped + 1))
    else
        cat "$work/errors.txt"
        echo "FAILED   $file"
        status=1
    fi
done < <(find src tools/desk -name '*.cpp' -not -path '*/node_modules/*' | sort)
echo "$compiled translation units compiled for Windows, $skipped need Qt"

if [ -n "$compile_commands" ] && [ -f "$compile_commands" ]; then
    # The include folders of a unit of the library that is built here, Qt's and QCoro's among them.
    command=$(grep -B1 '"file": ".*/src/platform/TerminalFile.cpp"' "$compile_commands" | head -1)
    [ -n "$command" ] || { echo "no compile command of the library in $compile_commands"; exit 1; }
    read -ra tokens <<<"${command#*\"command\": \"}"
    qt_includes=()
    for ((i = 0; i < ${#tokens[@]}; i++)); do
        case "${tokens[$i]}" in
        -I*) qt_includes+=("${tokens[$i]}") ;;
        -isystem) qt_includes+=(-isystem "${tokens[$((i + 1))]}") ;;
        esac
    done
    checked=0
    for file in src/host/windows/*.cpp src/platform/windows/*.cpp; do
        [ -f "$file" ] || continue
        grep -q "^compiled $file\$" <<<"$(cat "$work/compiled.txt" 2>/dev/null)" && continue
        # Linux's Qt headers under the Windows compiler warn about dllimport; only errors count.
        if $cxx -std=c++20 -fsyntax-only -Wno-attributes -DQT_NO_DEBUG "${qt_includes[@]}" \
            "${includes[@]}" "$file" 2>"$work/errors.txt"; then
            checked=$((checked + 1))
            echo "syntax ok $file"
        else
            grep -v 'dllimport' "$work/errors.txt" | head -40
            echo "FAILED   $file (Windows syntax with Qt)"
            status=1
        fi
    done
    echo "$checked Windows units with Qt checked for syntax"
fi
[ "$compiled" -gt 0 ] || { echo "nothing was compiled"; exit 1; }

# Calls and headers that exist only on POSIX systems. Units built with Qt are not compiled here,
# so they are searched instead. Files whose owners are replacing such a call are listed, each on
# a line, in posix-pending.txt beside this script; the listing says when one has become clean.
pending="$src/tests/windows/posix-pending.txt"
# A call counts unless it is a member (process.kill(), QProcess::kill()); ::getpid() counts.
pattern='(^|[^.>A-Za-z0-9_:]|[^A-Za-z0-9_]::)(localtime_r|gmtime_r|getpid|getppid|getuid|geteuid|fork|sigaction|kill|setenv|unsetenv|realpath|strerror_r)\s*\(|#\s*include\s*<(unistd\.h|signal\.h|csignal|pwd\.h|sys/[a-z_]+\.h|dlfcn\.h|syslog\.h|poll\.h|termios\.h)>'
# The POSIX branch of an `#ifdef _WIN32 … #else … #endif` shim is what makes a file portable, so
# lines inside such a branch do not count.
files=$(grep -rlEI "$pattern" src tools/desk --include='*.cpp' --include='*.h' \
    --exclude-dir=linux --exclude-dir=node_modules || true)
awk_pattern=${pattern//\\s/[[:space:]]}
hits=""
if [ -n "$files" ]; then
    hits=$(awk -v pat="$awk_pattern" '
        FNR == 1 { depth = 0 }
        /^[[:space:]]*#[[:space:]]*if/ { depth++; win[depth] = ($0 ~ /_WIN32/); other[depth] = 0; next }
        /^[[:space:]]*#[[:space:]]*(else|elif)/ { if (depth) other[depth] = 1; next }
        /^[[:space:]]*#[[:space:]]*endif/ { if (depth) depth--; next }
        {
            posixBranch = 0
            for (i = 1; i <= depth; i++) if (win[i] && other[i]) posixBranch = 1
            if (!posixBranch && $0 ~ pat) print FILENAME ":" FNR ":" $0
        }' $files)
fi
while IFS= read -r listed; do
    [ -n "$listed" ] || continue
    if grep -q "^$listed:" <<<"$hits"; then
        hits=$(grep -v "^$listed:" <<<"$hits" || true)
        echo "pending elsewhere: $listed"
    else
        echo "note: $listed is clean now; remove it from posix-pending.txt"
    fi
done < <(grep -v '^#' "$pending" 2>/dev/null || true)
if [ -n "$hits" ]; then
    echo "POSIX-only calls outside platform/linux/:"
    echo "$hits"
    status=1
fi
exit $status
