#!/usr/bin/env bash
# Times MediaInfo fed through our buffer reading against the library's own
# file reader, on the committed media fixtures and on larger files made here,
# and lists every media field on which the two disagree.
#
#   bash bench/media_read.sh [REPEATS]     (default 20 parses per file and way)
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-20}
bash scripts/setup.sh
bash scripts/build.sh >/dev/null

# ffmpeg makes the larger files; only this benchmark needs it.
if ! dpkg-query -W -f='${Status}' ffmpeg 2>/dev/null | grep -q 'install ok installed'; then
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends ffmpeg
fi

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

mkdir -p bench/results
"${TAVREL_BUILD_DIR:-build}/bin/tavrel-bench-media-read" -n "$repeats" \
  "$work"/* tests/data/media/* | tee bench/results/media_read.txt
