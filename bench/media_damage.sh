#!/usr/bin/env bash
# How well the media check tells damaged sound files from healthy ones, side
# by side with `ffmpeg -v error -xerror -f null -` and `flac -t`, and how fast
# it decodes compared with ffmpeg on the same files.
#
# Originals: real recordings from Debian packages (freedesktop, Yaru, Oxygen,
# Deepin and Colobot sounds, alsa-utils' test sounds), the same recordings
# transcoded by ffmpeg into the other containers the check handles, the
# committed test fixtures, and the media of bench/make_corpus; mkvmerge's
# Matroska and WebM writing of the films, camera-style MPEG-2 (HDV, IMX,
# XDCAM HD422) from ffmpeg's encoder at constant bit rate, and the WebM
# screen recording of Debian's GNOME help. Each original
# gets six damaged copies made with a fixed seed: cut to 60 %, 4 KiB of
# random bytes written at 50 %, 4 KiB zeroed at 50 %, one bit flipped at 50 %,
# and 4 KiB of random bytes or of zeros written at 90 %.
#
#   bash bench/media_damage.sh [MAX_PER_PACKAGE]     (default 12)
set -euo pipefail
cd "$(dirname "$0")/.."
per_package=${1:-12}
bash scripts/setup.sh
bash scripts/build.sh >/dev/null

samples=(sound-theme-freedesktop yaru-theme-sound oxygen-sounds deepin-sound-theme colobot-common-sounds
         alsa-utils ffmpeg flac time mkvtoolnix)
bash scripts/install_missing.sh "${samples[@]}"

bin=${TAVREL_BUILD_DIR:-build}/bin
# MEDIA_DAMAGE_KEEP=DIR keeps the files there, to run another build over them.
if [ -n "${MEDIA_DAMAGE_KEEP:-}" ]; then
  work=$MEDIA_DAMAGE_KEEP; rm -rf "$work"; mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/orig" "$work/damaged"

# Real recordings, a fixed selection per package (sorted, the first N).
for p in sound-theme-freedesktop yaru-theme-sound oxygen-sounds deepin-sound-theme colobot-common-sounds alsa-utils; do
  dpkg -L "$p" | grep -E '\.(oga|ogg|wav|flac|mp3)$' | sort | head -n "$per_package" | while read -r f; do
    # .oga is Ogg audio under a name the check does not take: renamed .ogg
    b=$(basename "$f"); [ "${b##*.}" = oga ] && b="${b%.oga}.ogg"
    [ -f "$f" ] && cp "$f" "$work/orig/$p-$b"
  done
done
# The same sound in the other containers; the films carry a test picture.
ff=(ffmpeg -hide_banner -loglevel error -y -nostdin)
i=0
for src in $(ls "$work"/orig/*.ogg | head -n 8); do
  i=$((i + 1))
  "${ff[@]}" -t 20 -i "$src" -c:a flac "$work/orig/real$i.flac"
  "${ff[@]}" -t 20 -i "$src" -c:a libmp3lame -b:a 96k "$work/orig/real$i.mp3"
  "${ff[@]}" -t 20 -i "$src" -c:a libopus -b:a 48k "$work/orig/real$i.opus"
  "${ff[@]}" -t 20 -i "$src" -c:a aac -b:a 96k "$work/orig/real$i.m4a"
  "${ff[@]}" -t 20 -i "$src" -f lavfi -i testsrc=size=320x180:rate=25 -shortest -map 1:v -map 0:a \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$work/orig/real$i.mp4"
  "${ff[@]}" -i "$work/orig/real$i.mp4" -c copy "$work/orig/real$i.mkv"
  "${ff[@]}" -t 20 -i "$src" -f lavfi -i testsrc=size=320x180:rate=25 -shortest -map 1:v -map 0:a \
    -c:v libvpx -b:v 300k -deadline realtime -c:a libvorbis "$work/orig/real$i.webm"
  "${ff[@]}" -t 20 -i "$src" -f lavfi -i testsrc=size=320x180:rate=25 -shortest -map 1:v -map 0:a \
    -c:v mpeg4 -c:a libmp3lame "$work/orig/real$i.avi"
done
# mkvmerge's own Matroska and WebM writing of the same films.
for i in $(seq 1 "$i"); do
  mkvmerge -q -o "$work/orig/mkvmerge$i.mkv" "$work/orig/real$i.mkv"
  mkvmerge -q --webm -o "$work/orig/mkvmerge$i.webm" "$work/orig/real$i.webm"
done
# Camera-style MPEG-2 as ffmpeg's encoder writes it at constant bit rate, which
# pads every picture with zero bytes up to its share of the rate: HDV 1080i
# and 720p, IMX (D-10) 50 Mb/s intra 4:2:2, XDCAM HD422; in QuickTime, and HDV
# also in a transport stream as tapes carry it.
m2=(-c:v mpeg2video -pix_fmt yuv420p -g 12 -bf 2)
"${ff[@]}" -f lavfi -i testsrc2=size=1440x1080:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 \
  "${m2[@]}" -b:v 25M -minrate 25M -maxrate 25M -bufsize 9781248 -flags +ildct+ilme -top 1 -c:a mp2 -b:a 384k \
  "$work/orig/mpeg2-hdv1080i.mov"
"${ff[@]}" -i "$work/orig/mpeg2-hdv1080i.mov" -c copy -f mpegts "$work/orig/mpeg2-hdv1080i.ts"
"${ff[@]}" -f lavfi -i testsrc2=size=1280x720:rate=50 -t 4 \
  "${m2[@]}" -b:v 19M -minrate 19M -maxrate 19M -bufsize 7340032 "$work/orig/mpeg2-hdv720p.mov"
"${ff[@]}" -f lavfi -i testsrc2=size=720x608:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 \
  -c:v mpeg2video -pix_fmt yuv422p -g 1 -b:v 50M -minrate 50M -maxrate 50M -bufsize 2000000 \
  -rc_init_occupancy 2000000 -flags +ildct+ilme -top 1 -intra_vlc 1 -dc 10 -c:a pcm_s16le "$work/orig/mpeg2-imx50.mov"
"${ff[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 2 \
  -c:v mpeg2video -pix_fmt yuv422p -g 12 -bf 2 -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 \
  -flags +ildct+ilme -top 1 "$work/orig/mpeg2-xdcam422.mov"
# Real WebM from a Debian package: the GNOME help's screen recording.
(cd "$work" && apt-get download -qq gnome-user-docs 2>/dev/null && dpkg -x gnome-user-docs_*.deb docs) || true
find "$work/docs" -name '*.webm' -type f -size +1k 2>/dev/null | sort | while read -r f; do
  cp "$f" "$work/orig/debian-$(basename "$f")"
done
cp tests/data/media/*.{mp4,mkv,mov,mp3,wav,flac,ogg,aiff,ts,aac,webm} "$work/orig/" 2>/dev/null || true
rm -f "$work/orig/not_media.mp4"  # a shopping list, no sound file
QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$work/corpus" 1 >/dev/null
find "$work/corpus" -maxdepth 1 -type f | grep -E '\.(mp4|mkv|webm|avi|mov|mp3|wav|m4a|flac|aac|ogg|opus|aiff|ts)$' |
  grep -v -i -E 'damaged|cut|broken|bad|not_media' | while read -r f; do cp "$f" "$work/orig/corpus-$(basename "$f")"; done

python3 - "$work/orig" "$work/damaged" <<'PY'
import os, random, sys
src, dst = sys.argv[1], sys.argv[2]
rng = random.Random(20261221)
rng_end = random.Random(20261222)  # its own, so the other copies stay as they were
for name in sorted(os.listdir(src)):
    data = open(os.path.join(src, name), 'rb').read()
    if len(data) < 64:
        continue
    at = len(data) // 2
    stem, ext = os.path.splitext(name)
    def put(kind, content):
        open(os.path.join(dst, f"{stem}.{kind}{ext}"), 'wb').write(content)
    put('cut', data[: len(data) * 6 // 10])
    n = min(4096, len(data) - at)
    put('random', data[:at] + bytes(rng.getrandbits(8) for _ in range(n)) + data[at + n:])
    put('zeroed', data[:at] + bytes(n) + data[at + n:])
    flipped = bytearray(data)
    flipped[at] ^= 1 << rng.randrange(8)
    put('flipped', bytes(flipped))
    # The same blocks near the end, where no later structure follows that
    # would bring a broken one to light (a Matroska file's last cluster).
    end = len(data) * 9 // 10
    n = min(4096, len(data) - end)
    put('endrandom', data[:end] + bytes(rng_end.getrandbits(8) for _ in range(n)) + data[end + n:])
    put('endzeroed', data[:end] + bytes(n) + data[end + n:])
PY

# Verdicts: tavrel-inspect over all files in one process, ffmpeg and flac per file.
"$bin/tavrel-inspect" "$work"/orig/* "$work"/damaged/* >"$work/tavrel.jsonl"
for f in "$work"/orig/* "$work"/damaged/*; do
  out=$(ffmpeg -nostdin -v error -xerror -i "$f" -f null - 2>&1 >/dev/null) && rc=0 || rc=$?
  if [ "$rc" -ne 0 ] || [ -n "$out" ]; then echo "$f bad"; else echo "$f ok"; fi
done >"$work/ffmpeg.txt"
for f in "$work"/orig/*.flac "$work"/damaged/*.flac; do
  if flac -s -t "$f" >/dev/null 2>&1; then echo "$f ok"; else echo "$f bad"; fi
done >"$work/flac.txt"

python3 - "$work" <<'PY'
import json, os, sys, collections
work = sys.argv[1]
tav = {}
for line in open(os.path.join(work, 'tavrel.jsonl'), encoding='utf-8'):
    d = json.loads(line)
    tav[d['file']] = d['integrity']['Scan:Status'].startswith('CORRUPT')
def verdicts(name):
    out = {}
    for line in open(os.path.join(work, name)):
        path, word = line.rsplit(' ', 1)
        out[path] = word.strip() == 'bad'
    return out
ffm, fla = verdicts('ffmpeg.txt'), verdicts('flac.txt')
rows = collections.defaultdict(lambda: [0, 0, 0, 0])
alarms = collections.Counter()
for path, bad in tav.items():
    base = os.path.basename(path)
    ext = base.rsplit('.', 1)[-1].lower()
    if '/orig/' in path:
        kind = 'original'
    else:
        kind = base.rsplit('.', 2)[-2]
    r = rows[(ext, kind)]
    r[0] += 1
    r[1] += bad
    r[2] += ffm.get(path, False)
    r[3] += fla.get(path, False) if ext == 'flac' else 0
print('| format | copies | tavrel | ffmpeg -xerror | flac -t |')
print('|:---|:---|---:|---:|---:|')
for kind in ['original', 'cut', 'random', 'zeroed', 'flipped', 'endrandom', 'endzeroed']:
    for ext in sorted({e for e, k in rows if k == kind}):
        n, t, f, l = rows[(ext, kind)]
        label = 'flagged (false alarms)' if kind == 'original' else 'flagged'
        fl = f'{l}/{n}' if ext == 'flac' else ''
        print(f'| {ext} | {kind}, {label} | {t}/{n} | {f}/{n} | {fl} |')
orig = [p for p in tav if '/orig/' in p]
dam = [p for p in tav if '/damaged/' in p]
print()
print(f'sound originals flagged: tavrel {sum(tav[p] for p in orig)}/{len(orig)}, ffmpeg {sum(ffm[p] for p in orig)}/{len(orig)}')
print(f'damaged copies flagged: tavrel {sum(tav[p] for p in dam)}/{len(dam)}, ffmpeg {sum(ffm[p] for p in dam)}/{len(dam)}')
for p in sorted(orig):
    if tav[p]:
        print('false alarm:', os.path.basename(p))
PY

# Decoding speed on the originals: seconds of media per second of wall time.
total=$(for f in "$work"/orig/*; do ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" 2>/dev/null || true; done |
  awk '$1 ~ /^[0-9.]+$/ {s += $1} END {printf "%.1f", s}')
start=$(date +%s.%N); "$bin/tavrel-inspect" "$work"/orig/* >/dev/null; end=$(date +%s.%N)
t_tavrel=$(echo "$end - $start" | bc)
start=$(date +%s.%N)
for f in "$work"/orig/*; do ffmpeg -nostdin -v error -xerror -i "$f" -f null - >/dev/null 2>&1 || true; done
end=$(date +%s.%N)
t_ffmpeg=$(echo "$end - $start" | bc)
echo
echo "media decoded: $total s in $(ls "$work"/orig | wc -l) files"
echo "tavrel-inspect (metadata + integrity, one process): $t_tavrel s, $(echo "$total / $t_tavrel" | bc) media s per s"
echo "ffmpeg -xerror -f null (one process per file): $t_ffmpeg s, $(echo "$total / $t_ffmpeg" | bc) media s per s"
