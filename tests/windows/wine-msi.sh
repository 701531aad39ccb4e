#!/usr/bin/env bash
# The installer under Wine: installed silently, the program started from its installed place (as
# the cashier does and as the Run key does with every session), removed silently keeping
# %ProgramData%\Kestrava, then installed again and removed with REMOVEDATA=1, which takes it along.
# Usage (inside xvfb-run, Wine prefix in $WINEPREFIX): wine-msi.sh PACKAGE.msi WINPROBE SHOT_DIR
set -euo pipefail
package=$1
winprobe=$2
shots=$3
mkdir -p "$shots"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 LC_ALL=C.UTF-8
export WINEQT_QUICK_BACKEND=software
drive=$WINEPREFIX/drive_c
installed="$drive/Program Files/Kestrava Help"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Kestrava Help.lnk"
data=$drive/ProgramData/Kestrava
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; "$wineserver" -k 2>/dev/null || true' EXIT
# shellcheck source=../support/wait.sh
source "$(dirname "$0")/../support/wait.sh"
fail() { echo "FAIL: $*"; import -window root "$shots/msi-failure.png" 2>/dev/null || true; exit 1; }
gap() { echo "wine gap: $*"; }
log() { cat "$data"/logs/help-*.log 2>/dev/null; }
log_has() { log | grep -Fq "$1"; }
probe() { "$wine" "$winprobe" "$@" 2>/dev/null | tr -d '\r'; }
probe_is() { [ "$(probe window | sed -n "s/^$1=//p")" = "$2" ]; }
run_value() { "$wine" reg query "$run_key" /v "Kestrava Help" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }
msiexec() {
    local started code
    started=$(date +%s)
    set +e
    "$wine" msiexec "$@" >/dev/null 2>&1
    code=$?
    set -e
    "$wineserver" -w
    echo "msiexec $1: exit $code in $(($(date +%s) - started)) s"
    return $code
}
# Ends every process of this prefix (only this run's programs live in it).
stop_program() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}

openbox >/dev/null 2>&1 &
pids+=($!)
trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
    >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xdotool search --classname trayer || fail "no tray host"
package_path=$("$wine" winepath -w "$package" 2>/dev/null | tr -d '\r')
rm -rf "$data" "$installed"

# --- installed silently, per machine ------------------------------------------------------
msiexec /i "$package_path" /qn || fail "the silent install failed"
[ -f "$installed/kestrava_help.exe" ] || fail "nothing under Program Files\\Kestrava Help"
[ -f "$installed/qt.conf" ] && [ -f "$installed/plugins/platforms/qwindows.dll" ] ||
    fail "the program's folder is incomplete"
shortcut_path='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Kestrava Help.lnk'
if [ ! -f "$shortcut" ]; then
    user_menu=$(find "$drive/users" -path '*/Start Menu/Programs/Kestrava Help.lnk' | head -1)
    [ -n "$user_menu" ] || fail "no Start-menu shortcut"
    gap "Wine's installer puts the per-machine shortcut into the user's Start menu (it ignores ALLUSERS=1 for ProgramMenuFolder)"
    shortcut=$user_menu
    shortcut_path=$("$wine" winepath -w "$user_menu" 2>/dev/null | tr -d '\r')
fi
probe shortcut "$shortcut_path" >"$shots/shortcut.txt" || fail "the shortcut does not read"
grep -q 'target=C:\\Program Files\\Kestrava Help\\kestrava_help.exe' "$shots/shortcut.txt" ||
    fail "the shortcut points elsewhere: $(cat "$shots/shortcut.txt")"
if grep -q '^app_id=Kestrava.Help$' "$shots/shortcut.txt"; then
    echo "shortcut: AppUserModelID Kestrava.Help"
else
    gap "the shortcut's AppUserModelID does not read back through Wine's shell link ($(grep app_id "$shots/shortcut.txt")); the package holds it in MsiShortcutProperty"
fi
[ "$(run_value)" = '"C:\Program Files\Kestrava Help\kestrava_help.exe" --hidden' ] ||
    fail "the Run key holds: $(run_value)"
echo "install: Program Files\\Kestrava Help, the Start-menu shortcut, the Run key with --hidden"

# --- started from its installed place -----------------------------------------------------
"$wine" "C:\\Program Files\\Kestrava Help\\kestrava_help.exe" >/dev/null 2>&1 &
pids+=($!)
wait_for 40 probe_is visible 1 || fail "the installed program showed no window"
wait_for 20 log_has "экран: код привязки" || fail "the installed program did not reach its first screen"
sleep 1
import -window root "$shots/msi-installed-started.png"
stop_program
# The way Windows starts it with every session: the Run key's command line, in the tray.
before=$(log | grep -c "журнал открыт")
# As CreateProcess takes it: the quoted program, then its arguments.
command=$(run_value)
program=${command#\"}
program=${program%%\"*}
"$wine" "$program" ${command##*\" } >/dev/null 2>&1 &
pids+=($!)
wait_for 40 sh -c "[ \$(cat '$data'/logs/help-*.log | grep -c 'журнал открыт') -gt $before ]" ||
    fail "the Run key's command did not start the program"
wait_for 20 log_has "окно ждёт в трее" || fail "started by the Run key, the window did not wait in the tray"
sleep 1
probe_is visible 1 && fail "started by the Run key, the window was shown"
stop_program
echo "started: from Program Files (window shown) and by the Run key (waiting in the tray)"
[ -f "$data/pairing.json" ] || fail "the program left no pairing under %ProgramData%\\Kestrava"

# --- removed silently; the pairing stays ----------------------------------------------------
msiexec /x "$package_path" /qn || fail "the silent removal failed"
[ ! -e "$installed/kestrava_help.exe" ] || fail "the program is still under Program Files"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
[ -z "$(run_value)" ] || fail "the Run key still holds $(run_value)"
[ -f "$data/pairing.json" ] || fail "removal took %ProgramData%\\Kestrava along"
echo "remove: program, shortcut and Run key gone, %ProgramData%\\Kestrava kept"

# --- asked to take the data along -----------------------------------------------------------
msiexec /i "$package_path" /qn || fail "installing again failed"
msiexec /x "$package_path" /qn REMOVEDATA=1 || fail "the removal with REMOVEDATA=1 failed"
[ ! -e "$installed/kestrava_help.exe" ] || fail "the program is still under Program Files"
[ ! -e "$data" ] || fail "REMOVEDATA=1 left %ProgramData%\\Kestrava"
echo "remove with REMOVEDATA=1: %ProgramData%\\Kestrava gone too"
echo "wine msi: all checks passed"
