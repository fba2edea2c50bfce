#!/usr/bin/env bash
# Times MediaInfo fed through our buffer reading against the library's own
# file reader, on the committed media fixtures, larger files made here, the
# files of bench/make_corpus (every format the program reads) and real sound
# files from Debian packages, and lists every parameter on which the two
# disagree. Then the peak memory of a 16 MiB file no parser recognises.
#
#   bash bench/media_read.sh [REPEATS]     (default 20 parses per file and way)
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-20}
bash scripts/setup.sh
bash scripts/build.sh >/dev/null

# ffmpeg makes the larger files; only this benchmark needs it.
bash scripts/install_missing.sh ffmpeg mediainfo time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -y)
"${ff[@]}" -f lavfi -i testsrc=size=640x360:rate=25:duration=60 -f lavfi -i sine=duration=60 \
  -c:v libx264 -preset ultrafast -b:v 2M -c:a aac "$work/film.mp4"
"${ff[@]}" -i "$work/film.mp4" -c copy "$work/film.ts"
"${ff[@]}" -i "$work/film.mp4" -c copy "$work/film.mkv"
"${ff[@]}" -i "$work/film.mp4" -c copy "$work/film.mov"
"${ff[@]}" -f lavfi -i sine=duration=120 -c:a libmp3lame -b:a 128k "$work/long.mp3"
"${ff[@]}" -f lavfi -i sine=duration=30 -c:a flac "$work/long.flac"
"${ff[@]}" -f lavfi -i sine=duration=30 -c:a pcm_s16le "$work/long.wav"

# Office files: a presentation holding an MP3, a word-processing document.
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
mp3 = open('tests/data/media/tone.mp3', 'rb').read()
with zipfile.ZipFile(f'{work}/deck.pptx', 'w') as z:
    z.writestr('[Content_Types].xml', '<Types/>')
    z.writestr('ppt/media/media1.mp3', mp3, compress_type=zipfile.ZIP_STORED)
with zipfile.ZipFile(f'{work}/letter.odt', 'w') as z:
    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.text')
    z.writestr('content.xml', '<office:document-content/>' * 200, compress_type=zipfile.ZIP_DEFLATED)
PY
"${ff[@]}" -f lavfi -i testsrc=size=64x64 -frames:v 1 "$work/frame.dpx"
QT_QPA_PLATFORM=offscreen "${TAVREL_BUILD_DIR:-build}/bin/tavrel-make-corpus" "$work/corpus" 1 >/dev/null
mkdir -p "$work/real"
for p in sound-theme-freedesktop yaru-theme-sound oxygen-sounds deepin-sound-theme alsa-utils; do
  dpkg -L "$p" 2>/dev/null | grep -E '\.(oga|ogg|wav)$' | sort | head -n 12 | while read -r f; do
    cp "$f" "$work/real/$p-$(basename "$f")"
  done
done

# A 16 MiB text file and 17 MiB of random bytes, unknown to every parser:
# compared like the rest (the parsers see only their first megabyte), then
# their peak memory through tavrel-inspect and mediainfo.
python3 bench/unknown_files.py "$work"
mkdir -p bench/results
"${TAVREL_BUILD_DIR:-build}/bin/tavrel-bench-media-read" -n "$repeats" \
  "$work"/*.* "$work"/corpus/* "$work"/real/* tests/data/media/* | tee bench/results/media_read.txt

for f in "$work/notes16.txt" "$work/noise17.bin"; do
  /usr/bin/time -f "tavrel-inspect $(basename "$f"): %e s, %M KiB peak" \
    "${TAVREL_BUILD_DIR:-build}/bin/tavrel-inspect" "$f" >/dev/null
  /usr/bin/time -f "mediainfo $(basename "$f"): %e s, %M KiB peak" mediainfo "$f" >/dev/null
done 2>&1 | tee -a bench/results/media_read.txt
