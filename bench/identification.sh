#!/usr/bin/env bash
# Identification by content over files nobody crafted for it: the files of a
# few Debian packages (unpacked, not installed), the installed files under
# /usr/share whose name has a key some content family names, and files
# written by Debian's own tools (ImageMagick, ffmpeg, the compressors, zip,
# tar, heif-enc, cjxl, python-docx, openpyxl), and damaged copies of a few
# of them (cut short, a byte flipped). Runs tavrel-inspect over all
# of them and lists every "Scan:Warning" that names the content, with
# libmagic's type, the name's key and the verdict, for checking by hand
# (bench/results/identification_mismatches.md holds the checked list).
#
#   bash bench/identification.sh [BUILD_DIR] [PER_KEY]
#
# PER_KEY (default 300) bounds how many installed files of one key are taken,
# spread evenly over the sorted list, so that .py and .h do not drown the rest.
# Prints the counts, then one tab-separated line per warning:
#   package (or tool)  path  MIME type  key  verdict  warning
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${TAVREL_BUILD_DIR:-build}}
per_key=${2:-300}
inspect=$build/bin/tavrel-inspect

bash scripts/install_missing.sh ffmpeg imagemagick gzip bzip2 xz-utils zstd zip tar libheif-examples \
  libjxl-tools python3-docx python3-openpyxl dpkg-dev

work=$(mktemp -d)
[ -n "${TAVREL_KEEP:-}" ] && echo "work folder: $work" >&2 || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/debs" "$work/tools"

# Debian packages with pictures, sounds, documents in many formats.
packages=(desktop-base debian-faq doc-debian sound-theme-freedesktop sound-icons imagemagick-6-doc ffmpeg-doc python3.11-doc
          debian-handbook gnome-backgrounds libreoffice-common gimp-data)
(cd "$work" && apt-get download -qq "${packages[@]}" >/dev/null 2>&1) || true
for deb in "$work"/*.deb; do
  [ -e "$deb" ] && dpkg-deb -x "$deb" "$work/debs"
done

# Files written by the tools themselves, from real inputs.
t=$work/tools
# ImageMagick's own binary is called directly: a wrapper of the same name
# may stand before it on PATH.
im=$(command -v convert-im6.q16 || command -v convert)
"$im" -size 64x48 gradient:red-blue "$t/gradient.png"
for key in jpg jpeg gif bmp tiff webp ico; do "$im" "$t/gradient.png" "$t/gradient.$key"; done
"$im" "$t/gradient.png" -quality 90 "$t/gradient-q90.jpg"
heif-enc -q 50 -o "$t/gradient.heic" "$t/gradient.jpg" >/dev/null 2>&1 || true
heif-enc -A -q 50 -o "$t/gradient.avif" "$t/gradient.jpg" >/dev/null 2>&1 || true
cjxl -q 90 "$t/gradient.png" "$t/gradient.jxl" >/dev/null 2>&1 || true
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
ff -f lavfi -i sine=frequency=440:duration=1 "$t/tone.wav"
for key in mp3 flac ogg opus m4a aac aiff wma amr mp2; do
  case $key in
    amr) ff -i "$t/tone.wav" -ar 8000 -ac 1 -c:a libopencore_amrnb "$t/tone.$key" 2>/dev/null || true ;;
    opus) ff -i "$t/tone.wav" -c:a libopus "$t/tone.$key" || true ;;
    *) ff -i "$t/tone.wav" "$t/tone.$key" || true ;;
  esac
done
ff -f lavfi -i testsrc=duration=1:size=160x120:rate=10 -f lavfi -i sine=duration=1 -shortest "$t/clip.mkv"
for key in mp4 mov webm avi flv ts 3gp m4v wmv; do
  case $key in
    webm) ff -i "$t/clip.mkv" -c:v libvpx -c:a libvorbis "$t/clip.$key" || true ;;
    3gp) ff -i "$t/clip.mkv" -c:v h263 -s 176x144 -ar 8000 -ac 1 -c:a libopencore_amrnb "$t/clip.$key" 2>/dev/null ||
           ff -i "$t/clip.mkv" -s 176x144 "$t/clip.$key" 2>/dev/null || true ;;
    *) ff -i "$t/clip.mkv" "$t/clip.$key" || true ;;
  esac
done
cp /usr/share/common-licenses/GPL-3 "$t/GPL-3.txt"
gzip -c "$t/GPL-3.txt" >"$t/GPL-3.txt.gz"
bzip2 -c "$t/GPL-3.txt" >"$t/GPL-3.txt.bz2"
xz -c "$t/GPL-3.txt" >"$t/GPL-3.txt.xz"
zstd -q -c "$t/GPL-3.txt" >"$t/GPL-3.txt.zst"
tar -C "$t" -cf "$t/licence.tar" GPL-3.txt
tar -C "$t" -czf "$t/licence.tar.gz" GPL-3.txt
tar -C "$t" -czf "$t/licence.tgz" GPL-3.txt
tar -C "$t" -cjf "$t/licence.tar.bz2" GPL-3.txt
tar -C "$t" -cJf "$t/licence.tar.xz" GPL-3.txt
tar -C "$t" --zstd -cf "$t/licence.tar.zst" GPL-3.txt
tar -C "$t" --zstd -cf "$t/licence.tzst" GPL-3.txt
(cd "$t" && zip -q licence.zip GPL-3.txt)
/usr/bin/python3 - "$t" <<'PY'
import sys, docx, openpyxl
out = sys.argv[1]
d = docx.Document(); d.add_paragraph("A paragraph written by python-docx."); d.save(out + "/letter.docx")
b = openpyxl.Workbook(); b.active["A1"] = "written by openpyxl"; b.save(out + "/book.xlsx")
PY

# The installed files of Debian's packages (as dpkg lists them), a few of
# every key a content family names. The keys are read from the families'
# table itself.
keys=$(/usr/bin/python3 -c '
import re, sys
text = open("src/formats/content_families.cpp").read()
for block in re.findall(r"_KEYS\[\] = \{(.*?)\};", text, re.S):
    print(" ".join(re.findall(r"\"([^\"]+)\"", block)))
')
dpkg-query -W -f='${Package}\n' | xargs dpkg -L 2>/dev/null | sort -u >"$work/dpkg.list"
/usr/bin/python3 - "$work/dpkg.list" "$work/installed.list" "$per_key" $keys <<'PY'
import os, sys
listed, out, per_key, keys = sys.argv[1], sys.argv[2], int(sys.argv[3]), set(sys.argv[4:])
found = {}
for path in open(listed).read().splitlines():
    name = os.path.basename(path)
    stem, dot, key = name.rpartition(".")
    if dot and stem.strip(".") and key.lower() in keys and os.path.isfile(path) \
            and not os.path.islink(path) and os.path.getsize(path) > 0:
        found.setdefault(key.lower(), []).append(path)
with open(out, "w") as chosen:
    for key in sorted(found):
        paths = found[key]
        step = max(1, len(paths) // per_key)
        for path in paths[::step][:per_key]:
            chosen.write(path + "\n")
PY
find "$work/debs" "$work/tools" -type f -size +0 | sort >"$work/made.list"
# Damaged copies of every 40th of those files: cut to half their size, and
# with a byte flipped in each of their first 64. A damaged file may fail
# its check, but its content is still what its name says.
mkdir -p "$work/damaged"
cat "$work/installed.list" "$work/made.list" | awk 'NR % 40 == 0' | /usr/bin/python3 -c '
import os, sys
out = sys.argv[1]
for n, path in enumerate(sys.stdin.read().splitlines()):
    data = open(path, "rb").read()
    name = os.path.basename(path)
    open(os.path.join(out, "cut-%d-%s" % (n, name)), "wb").write(data[: len(data) // 2])
    flipped = bytearray(data)
    flipped[n % min(64, len(flipped))] ^= 0x20
    open(os.path.join(out, "flipped-%d-%s" % (n, name)), "wb").write(bytes(flipped))
' "$work/damaged"
find "$work/damaged" -type f -size +0 | sort >>"$work/made.list"
cat "$work/installed.list" "$work/made.list" >"$work/all.list"

"$inspect" --quiet --files-from "$work/all.list" >"$work/lines.json"
/usr/bin/python3 - "$work" <<'PY'
import json, os, subprocess, sys
work = sys.argv[1]
lines = [json.loads(line) for line in open(os.path.join(work, "lines.json"))]
keyed = warned = 0
rows = []
for line in lines:
    path = line["file"]
    metadata, integrity = line.get("metadata", {}), line.get("integrity", {})
    key = metadata.get("File:FileTypeExtension", "")
    warning = integrity.get("Scan:Warning", "")
    keyed += 1
    if "The content is " not in warning:
        continue
    warned += 1
    source = "package" if path.startswith(os.path.join(work, "debs")) else \
             "tool" if path.startswith(os.path.join(work, "tools")) else \
             "damaged copy" if path.startswith(os.path.join(work, "damaged")) else "installed"
    shown = path.replace(os.path.join(work, "debs"), "").replace(os.path.join(work, "tools"), "tools:") \
                .replace(os.path.join(work, "damaged"), "damaged:")
    if source == "installed":
        owner = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True).stdout
        source = owner.split(":")[0] if owner else source
    rows.append((source, shown, metadata.get("Identification:MIMEType", ""), key,
                 integrity.get("Scan:Status", ""), warning[warning.index("The content is "):]))
print(f"files read: {keyed}; with a content warning: {warned}")
for row in rows:
    print("\t".join(row))
PY
