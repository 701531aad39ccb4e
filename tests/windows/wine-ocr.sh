#!/usr/bin/env bash
# The Windows build reads text: a Russian picture of a till's payment screen, read under Wine
# through the deployed program's own recognition module and its installed language data, must
# give back the Russian words, the card number and the phone number.
# Usage (inside an X display): wine-ocr.sh PROGRAM_DIR OCRPROBE_EXE WORK_DIR
set -euo pipefail
program_dir=$1
probe=$2
work=$3
wine=/usr/lib/wine/wine64
# Wine shows the Linux root as drive Z:.
windows_path() { local path; path=$(realpath "$1"); echo "Z:${path//\//\\}"; }
mkdir -p "$work"
for file in kestrava_ocr.dll tessdata/rus.traineddata tessdata/eng.traineddata; do
    [ -f "$program_dir/$file" ] || { echo "FAIL: $file is not deployed"; exit 1; }
done
convert -size 900x300 xc:white -font DejaVu-Sans -fill black -pointsize 32 \
    -annotate +40+70 'Оплата картой' -annotate +40+130 '4276 3801 2345 6787' \
    -annotate +40+190 'Телефон покупателя' -annotate +40+250 '+7 (912) 345-67-89' \
    -colorspace Gray -depth 8 "$work/payment.pgm"
started=$(date +%s%3N)
"$wine" "$probe" "$(windows_path "$program_dir")" "$(windows_path "$work/payment.pgm")" \
    >"$work/read.txt" 2>"$work/read.err" || {
    echo "FAIL: the module did not read the picture (exit $?)"
    cat "$work/read.err"
    exit 1
}
echo "read in $(($(date +%s%3N) - started)) ms under Wine:"
cat "$work/read.txt"
for expected in 'Оплата картой' '4276 3801 2345 6787' 'Телефон покупателя' '345-67-89'; do
    grep -qF "$expected" "$work/read.txt" || { echo "FAIL: \"$expected\" was not read"; exit 1; }
done
echo "ocr: the Windows build reads Russian and English text"
