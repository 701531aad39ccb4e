#!/usr/bin/env bash
# Makes the installer from a deployed program folder (scripts/build-windows.sh) with wixl:
# packaging/windows/kestrava-help.wxs plus a fragment listing every file of the folder.
# Usage: make-msi.sh PROGRAM_DIR OUT.msi
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
program_dir=$(cd "$1" && pwd)
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The numeric version of the version block (1.0.0.25 for 1.0.0+25).
version=$(x86_64-w64-mingw32-objdump -p "$program_dir/kestrava_help.exe" >/dev/null 2>&1 &&
    LC_ALL=C strings -el "$program_dir/kestrava_help.exe" | sed -n '/^ProductVersion$/{n;p;q}')
version=${version:-1.0.0+0}
numeric=$(sed -E 's/^([0-9]+\.[0-9]+\.[0-9]+)\+([0-9]+).*/\1.\2/' <<<"$version")
find "$program_dir" -type f | sort |
    wixl-heat --prefix "$program_dir/" --directory-ref INSTALLDIR --component-group ProgramFiles \
        --var var.SourceDir --win64 >"$work/files.wxs"
# wixl takes source files relative to the sources it reads.
cp "$repo/packaging/windows/kestrava-help.wxs" "$work/"
ln -s "$program_dir" "$work/program"
cp "$repo/assets/tray/app_icon.ico" "$work/"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
(cd "$work" && wixl -a x64 -D SourceDir=program -D Version="$numeric" -D Win64=yes \
    -D IconFile=app_icon.ico -o "$out" kestrava-help.wxs files.wxs)
# The shortcut's AppUserModelID, under which Windows shows the tray's notifications as the
# program's toasts: a table wixl does not write, added to the package afterwards.
{
    printf 'MsiShortcutProperty\tShortcut_\tPropertyKey\tPropVariantValue\r\n'
    printf 's72\ts72\ts0\ts0\r\n'
    printf 'MsiShortcutProperty\tMsiShortcutProperty\r\n'
    printf 'AppUserModelId\tKestravaShortcut\tSystem.AppUserModel.ID\tKestrava.Help\r\n'
} >"$work/MsiShortcutProperty.idt"
msibuild "$out" -i "$work/MsiShortcutProperty.idt"
# The data folder (the pairing, the log) goes only when asked for at removal
# (msiexec /x … REMOVEDATA=1): a deferred action as the system account after the program's files,
# its failure ignored (34: a command line; 1024 deferred, 2048 not impersonated, 64 no wait on
# the result code).
{
    printf 'Action\tType\tSource\tTarget\r\n'
    printf 's72\ti2\tS72\tS255\r\n'
    printf 'CustomAction\tAction\r\n'
    printf 'RemoveKestravaData\t3170\tTARGETDIR\t"[System64Folder]cmd.exe" /c rmdir /s /q "[CommonAppDataFolder]Kestrava"\r\n'
} >"$work/CustomAction.idt"
msibuild "$out" -i "$work/CustomAction.idt"
msibuild "$out" -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('RemoveKestravaData', 'REMOVE=\"ALL\" AND REMOVEDATA', 3510)"
echo "make-msi: $out ($(du -h "$out" | cut -f1)), version $numeric"
