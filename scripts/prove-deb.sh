#!/usr/bin/env bash
# Proof, by hand, that the Debian package carries everything it needs: builds it, installs it
# with apt into a clean Debian 12 root (debootstrap, minimal variant) so that only its declared
# dependencies come along, and starts the installed program there under a headless X server, with
# the local desk answering on the address the build carries. Leaves a screenshot of its first
# screen. Run as root (chroot); not part of the test run.
# Usage: scripts/prove-deb.sh [BUILD_DIR [SCREENSHOT [ROOT_DIR]]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shot=${2:-$build/deb-root-screenshot.png}
root=${3:-/var/tmp/kestrava-root/bookworm}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

cmake --build "$build" --target package >/dev/null
deb=$(ls -t "$build"/kestrava-help_*.deb | head -1)
echo "package: $deb"
dpkg-deb --field "$deb" Depends

if [ ! -x "$root/usr/bin/apt-get" ]; then
    debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
    [ -z "${app_pid:-}" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
    [ -z "${desk_pid:-}" ] || kill "$desk_pid" 2>/dev/null || true
}
trap cleanup EXIT
for fs in proc dev; do
    mount --bind "/$fs" "$root/$fs" && mounted+=("$root/$fs")
done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounted+=("$root/tmp/.X11-unix")
cp /etc/resolv.conf "$root/etc/resolv.conf"

cp "$deb" "$root/tmp/kestrava-help.deb"
chroot "$root" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends /tmp/kestrava-help.deb >/dev/null'
echo "installed into $root: $(chroot "$root" dpkg-query -W -f='${Package} ${Version}' kestrava-help)"
chroot "$root" sh -c 'ls /usr/share/applications/kestrava-help.desktop /etc/xdg/autostart/kestrava-help.desktop /usr/share/icons/hicolor/48x48/apps/kestrava-help.png'

# The desk of this build answers on the address the program was built with.
url=$(grep -E '^KESTRAVA_SERVER_URL:' "$build/CMakeCache.txt" | cut -d= -f2)
port=${url##*:}
"$build/tools/desk/kestrava_desk" --port "$port" >/dev/null 2>&1 &
desk_pid=$!

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
chroot "$root" env -i DISPLAY="$display" HOME=/root LANG=C.UTF-8 XDG_RUNTIME_DIR=/tmp/runtime \
    QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    sh -c 'mkdir -p -m 0700 /tmp/runtime; exec kestrava_help' >"$build/deb-root-run.log" 2>&1 &
app_pid=$! # chroot, env and sh each exec the next: this is the program itself
sleep 8
import -display "$display" -window root "$shot"
if kill -0 "$app_pid" 2>/dev/null; then
    echo "the installed program runs"
    kill "$app_pid"
else
    echo "the installed program exited:"
    cat "$build/deb-root-run.log"
    exit 1
fi
echo "screenshot: $shot"
