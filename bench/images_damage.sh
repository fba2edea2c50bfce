#!/usr/bin/env bash
# How many damaged images the image check flags, format by format and kind of
# damage by kind, beside the specialists (jpeginfo -c, djpeg, pngcheck,
# tiffinfo -D, dwebp, ImageMagick's identify -regard-warnings), and how many
# sound originals each calls damaged (false alarms; the target is 0).
#
# Sound originals: images shipped in Debian packages (icons, pixmaps, the
# ImageMagick manual's pictures, fetched with apt-get download), TIFF and
# WebP copies of some of them made by ImageMagick, libtiff's tiffcp and
# cwebp (no installed package ships those formats), and the images of
# tavrel-make-corpus. Damaged copies, one of each kind per original, with a
# fixed seed: cut short, 4 KiB overwritten with random bytes, 4 KiB zeroed,
# one bit flipped.
#
#   bash bench/images_damage.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$build/bin
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
mkdir -p "$work/sound" "$work/damaged" "$work/deb"

# --- sound originals -------------------------------------------------------
( cd "$work/deb" && apt-get download imagemagick-6-doc >/dev/null 2>&1 &&
  dpkg-deb -x imagemagick-6-doc_*.deb x ) || echo "(imagemagick-6-doc not fetched: installed images only)"
n=0
take() {  # take FILE EXT: copy under a numbered name
  n=$((n + 1)); cp "$1" "$work/sound/real-$n.$2"
}
while IFS= read -r f; do take "$f" jpg; done < <(find /usr/share "$work/deb/x" -type f -iname '*.jpg' -size +2k 2>/dev/null | sort)
while IFS= read -r f; do take "$f" gif; done < <(find /usr/share "$work/deb/x" -type f -iname '*.gif' -size +1k 2>/dev/null | sort)
while IFS= read -r f; do take "$f" bmp; done < <(find /usr/share -type f -iname '*.bmp' 2>/dev/null | sort)
# PNGs: every 10th of those above 8 KiB, so the damage lands in pixel data.
while IFS= read -r f; do take "$f" png; done < <(find /usr/share "$work/deb/x" -type f -iname '*.png' -size +8k 2>/dev/null | sort | awk 'NR % 10 == 1' | head -60)

# TIFF and WebP made from real pictures by outside encoders, in the layouts
# seen in the wild.
i=0
while IFS= read -r f; do
  i=$((i + 1))
  case $((i % 8)) in
    0) convert "$f" -compress none "$work/sound/conv-$i.tiff" ;;
    1) convert "$f" -compress lzw "$work/sound/conv-$i.tiff" ;;
    2) convert "$f" -depth 16 -compress zip "$work/sound/conv-$i.tiff" ;;
    3) convert "$f" -compress jpeg "$work/sound/conv-$i.tiff" ;;
    4) convert "$f" -compress none "$work/tmp.tiff" && tiffcp -t -w 64 -l 64 -c lzw "$work/tmp.tiff" "$work/sound/conv-$i.tiff" ;;
    5) convert "$f" "$f" -compress lzw "$work/sound/conv-$i.tiff" ;;  # two pages
    6) convert "$f" -depth 32 -compress zip "$work/sound/conv-$i.tiff" ;;  # 32-bit integer samples
    7) convert "$f" -depth 32 -define quantum:format=floating-point -compress none "$work/sound/conv-$i.tiff" 2>/dev/null || true ;;  # IM complains about a tag it writes itself
  esac
  if [ $((i % 2)) -eq 0 ]; then cwebp -quiet "$f" -o "$work/sound/conv-$i.webp"; else cwebp -quiet -lossless "$f" -o "$work/sound/conv-$i.webp"; fi
  convert "$f" -type palette "bmp3:$work/sound/conv-$i.bmp"
done < <(find "$work/sound" -name 'real-*.jpg' | sort | head -32)
rm -f "$work/tmp.tiff"

corpus=$(mktemp -d)
QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$corpus" 4 >/dev/null 2>&1
for f in "$corpus"/sample-*.{png,jpg,bmp,tiff,webp}; do cp "$f" "$work/sound/corpus-$(basename "$f")"; done
rm -rf "$corpus"

# --- damaged copies ----------------------------------------------------------
python3 - "$work/sound" "$work/damaged" <<'PY'
import os, random, sys
src, dst = sys.argv[1], sys.argv[2]
for index, name in enumerate(sorted(os.listdir(src))):
    data = open(os.path.join(src, name), 'rb').read()
    rng = random.Random(20261221 + index)
    stem, ext = os.path.splitext(name)
    size = len(data)
    cut = data[: rng.randint(size * 3 // 10, size * 9 // 10)]
    start = rng.randint(size // 4, max(size // 4, size - 4096 - 1)) if size > 4096 else size // 4
    end = min(size, start + 4096)
    overwrite = data[:start] + bytes(rng.getrandbits(8) for _ in range(end - start)) + data[end:]
    zeroed = data[:start] + bytes(end - start) + data[end:]
    at = rng.randrange(size)
    flipped = bytearray(data)
    flipped[at] ^= 1 << rng.randrange(8)
    for kind, body in (('cut', cut), ('overwrite', overwrite), ('zero', zeroed), ('bitflip', bytes(flipped))):
        if body != data:
            open(os.path.join(dst, f'{stem}.{kind}{ext}'), 'wb').write(body)
PY

# --- verdicts ----------------------------------------------------------------
# One line per file: path, then 1 (flagged) or 0 per judge, "-" where the
# judge does not handle the format.
judge() {
  local f=$1 ext=${1##*.} out
  local jpeginfo=- djpeg=- pngcheck=- tiffinfo=- dwebp=- im
  case $ext in
    jpg)
      jpeginfo -c "$f" 2>&1 | grep -qE 'ERROR|WARNING' && jpeginfo=1 || jpeginfo=0
      djpeg "$f" >/dev/null 2>&1 && djpeg=0 || djpeg=1 ;;
    png) pngcheck -q "$f" >/dev/null 2>&1 && pngcheck=0 || pngcheck=1 ;;
    tiff)
      out=$(tiffinfo -D "$f" 2>&1 >/dev/null | grep -v 'Warning' || true)
      [ -n "$out" ] && tiffinfo=1 || tiffinfo=0 ;;
    webp) dwebp "$f" -o /dev/null >/dev/null 2>&1 && dwebp=0 || dwebp=1 ;;
  esac
  identify -regard-warnings "$f" >/dev/null 2>&1 && im=0 || im=1
  echo "$f $jpeginfo $djpeg $pngcheck $tiffinfo $dwebp $im"
}
export -f judge
find "$work/sound" "$work/damaged" -type f | sort | xargs -P 6 -I{} bash -c 'judge "$@"' _ {} >"$work/judges.txt"

find "$work/sound" "$work/damaged" -type f | sort >"$work/files.txt"
/usr/bin/time -f '%e %M' -o "$work/time.txt" "$bin/tavrel-inspect" $(cat "$work/files.txt") >"$work/tavrel.jsonl"
# The preview reads every file again through Qt's plug-ins; nothing of the
# libraries under them may reach the console.
"$bin/tavrel-inspect" --preview $(cat "$work/files.txt") >/dev/null 2>"$work/preview.err"

python3 - "$work" <<'PY'
import json, os, sys, collections
work = sys.argv[1]
tavrel = {}
for line in open(os.path.join(work, 'tavrel.jsonl'), encoding='utf-8'):
    row = json.loads(line)
    status = row['integrity'].get('Scan:Status', '')
    tavrel[row['file']] = 0 if status.startswith('HEALTHY') else 1
judges = ['tavrel', 'jpeginfo -c', 'djpeg', 'pngcheck', 'tiffinfo -D', 'dwebp', 'identify']
table = collections.defaultdict(lambda: [[0, 0] for _ in judges])
counts = collections.Counter()
alarms = []
for line in open(os.path.join(work, 'judges.txt')):
    path, *verdicts = line.split()
    sound = '/sound/' in path
    ext = path.rsplit('.', 1)[1]
    kind = 'sound' if sound else path.rsplit('.', 2)[1]
    key = (ext, kind)
    counts[key] += 1
    for j, v in enumerate([str(tavrel[path])] + verdicts):
        if v == '-':
            table[key][j][1] = None
            continue
        if table[key][j][1] is not None:
            table[key][j][0] += int(v)
            table[key][j][1] += 1
    if sound and tavrel[path]:
        alarms.append(os.path.basename(path))
order = ['sound', 'cut', 'overwrite', 'zero', 'bitflip']
print('| format | damage | files | ' + ' | '.join(judges) + ' |')
print('|:--|:--|--:|' + '--:|' * len(judges))
for ext in ['jpg', 'png', 'tiff', 'gif', 'webp', 'bmp']:
    for kind in order:
        key = (ext, kind)
        if not counts[key]:
            continue
        cells = []
        for hit, total in table[key]:
            cells.append('' if total is None else f'{hit}')
        label = 'sound (false alarms)' if kind == 'sound' else kind
        print(f'| {ext} | {label} | {counts[key]} | ' + ' | '.join(cells) + ' |')
seconds, kib = open(os.path.join(work, 'time.txt')).read().split()
print(f'\ntavrel-inspect: {len(tavrel)} files in {seconds} s, peak {int(kib) // 1024} MB')
print('false alarms of tavrel on sound files:', ', '.join(alarms) if alarms else 'none')
print('bytes on standard error from tavrel-inspect --preview over all files:',
      os.path.getsize(os.path.join(work, 'preview.err')))
PY
