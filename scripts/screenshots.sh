#!/usr/bin/env bash
# Makes the README's pictures in docs/ under a virtual display: the window
# with a mixed list, the player bar, the import dialog, a small window, and a
# photo with EXIF and GPS tags (drawn by ffmpeg, tagged by exiftool) in the
# metadata, preview and integrity tabs beside a truncated copy of it.
#   bash scripts/screenshots.sh      (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVREL_BUILD_DIR:-build}
cmake --build "$build" --target tavrel-screenshot >/dev/null
shot="$build/tools/tavrel-screenshot"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/Inspection"
cd "$work/Inspection"
printf 'name,size,kind\nalpha,12,text\nbeta,7,image\n' > inventory.csv
printf '{"project": "tavrel", "formats": ["json", "toml", "csv"]}' > settings.json
printf '[server]\nport = 8080\n' > config.toml
printf 'Plain notes.\nSecond line.\n' > notes.txt
printf 'all:\n\tcc main.c\n' > Makefile
printf 'MZ' > "invoice_$(printf '\u202e')fdp.exe"
printf 'x%.0s' $(seq 1 40) > "a-very-long-file-name-from-a-camera-import-of-last-summer_0001.txt"
cp "$OLDPWD"/tests/data/media/tone.flac "$OLDPWD"/tests/data/preview/clip.mp4 .
cd "$OLDPWD"

names=(inventory.csv settings.json config.toml notes.txt Makefile clip.mp4 tone.flac
       "invoice_$(printf '\u202e')fdp.exe" a-very-long-file-name-from-a-camera-import-of-last-summer_0001.txt)
files=()
for n in "${names[@]}"; do files+=("$work/Inspection/$n"); done

run() { xvfb-run -a -s "-screen 0 1600x1000x24" env -u QT_QPA_PLATFORM "$shot" "$@"; }
run docs/window.png --row 7 "${files[@]}"
run docs/player.png --row 5 --tab 1 "${files[@]}"
run docs/import-dialog.png --dialog "${files[@]}"
run docs/small-window.png --size 1024x700 --row 8 "${files[@]}"

photo="$work/Photos/harbour.jpg"
mkdir -p "$work/Photos"
ffmpeg -loglevel error -f lavfi \
  -i "gradients=size=1600x1067:c0=0x2b1e80:c1=0xffb86c:x0=0:y0=0:x1=1600:y1=1067,drawbox=x=900:y=500:w=300:h=300:color=0x50FFB0@0.8:t=fill" \
  -frames:v 1 -q:v 3 "$photo"
exiftool -q -overwrite_original -Make=Fujifilm -Model=X-T30 -DateTimeOriginal="2026:07:14 18:42:10" \
  -ExposureTime=1/250 -FNumber=5.6 -ISO=200 -FocalLength=35 -GPSLatitude=43.2965 -GPSLatitudeRef=N \
  -GPSLongitude=5.3698 -GPSLongitudeRef=E -GPSAltitude=12 -GPSAltitudeRef=0 "$photo"
head -c $(( $(stat -c %s "$photo") / 2 )) "$photo" > "$work/Photos/harbour_truncated.jpg"
run docs/screenshot.png "$photo" "$work/Photos/harbour_truncated.jpg"
run docs/preview.png --tab 1 "$photo" "$work/Photos/harbour_truncated.jpg"
run docs/integrity.png --tab 2 --row 1 "$photo" "$work/Photos/harbour_truncated.jpg"
# The integrity tab while a long PDF is scanned, taken before the scan ends.
mkdir -p "$work/Reports"
python3 bench/pdf_pages.py "$work/Reports/annual-report-2025.pdf" 30000
printf 'name,size\na,1\n' > "$work/Reports/budget.csv"
printf 'Notes\n' > "$work/Reports/notes.txt"
run docs/scanning.png --early 2600 --tab 2 --row 0 "$work/Reports/annual-report-2025.pdf" \
  "$work/Reports/budget.csv" "$work/Reports/notes.txt"

# A folder as a batch: the table with its verdicts, the summary below it,
# and the same list filtered to what is damaged.
batch="$work/Batch"
mkdir -p "$batch"
cp tests/data/media/{tone.flac,tone.wav,tone.ogg,film.mp4,subtitled.mkv,not_media.mp4} "$batch"/
cp tests/data/zip/methods.zip tests/data/pdf/user_password.pdf "$batch"/
cp "$photo" "$batch/harbour.jpg"
cp "$work/Photos/harbour_truncated.jpg" "$batch/harbour_cut.jpg"
head -c 3000 tests/data/media/tone.flac > "$batch/tone_cut.flac"
printf '{"project": "tavrel", "formats": ["json", "toml"]}' > "$batch/settings.json"
printf '{"project": "tavrel", "formats": ["json",' > "$batch/settings_broken.json"
printf 'name,size\nalpha,12\nbeta,7\n' > "$batch/inventory.csv"
printf 'caf\xe9,1\n' > "$batch/latin1.csv"
printf 'Plain notes.\n' > "$batch/notes.txt"
printf '[server]\nport = 8080\n' > "$batch/config.toml"
(cd "$batch" && tar czf backup.tar.gz notes.txt inventory.csv && head -c 60 backup.tar.gz > backup_cut.tar.gz)
python3 bench/pdf_pages.py "$batch/report.pdf" 12
printf 'raw bytes' > "$batch/firmware.bin"
mapfile -t batch_files < <(find "$batch" -type f | LC_ALL=C sort)
run docs/table.png --size 1600x1000 --row 0 "${batch_files[@]}"
run docs/damaged.png --size 1600x1000 --verdict 1 --row 0 "${batch_files[@]}"

echo "docs/window.png docs/player.png docs/import-dialog.png docs/small-window.png docs/scanning.png"
echo "docs/table.png docs/damaged.png"
echo "docs/screenshot.png docs/preview.png docs/integrity.png"
