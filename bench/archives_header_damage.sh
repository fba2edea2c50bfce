#!/usr/bin/env bash
# Damage to the archives' own headers, where one bit decides, side by side
# with the formats' testers. The one-copy-per-file damage bench rarely hits
# a header; this one aims there.
#   ZIP: the corpus generator's ZIPs, 20 JARs from /usr/share/java and 8
#   wheels; 150 copies of each with one bit flipped in a random byte of its
#   local headers (with names and extra fields), directory records or end
#   record. Testers: tavrel, 7z t, unzip -t.
#   tar: the corpus generator's tar.gz files unpacked, and the control and
#   data tars of eight downloaded Debian packages; 30 copies of each with
#   4 KiB (a quarter of a small file) overwritten at a random place.
#   Testers: tavrel, GNU tar -t, 7z t.
# Every copy is made with a fixed seed; the sound originals count as false
# alarms when flagged.
#   bash bench/archives_header_damage.sh [build]
# Needs: 7z (p7zip-full), unzip, GNU tar, xz, apt-get download access.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
inspect="$(realpath "$build/bin/tavrel-inspect")"
work=$(mktemp -d)
[ -n "${TAVREL_KEEP_WORK:-}" ] && echo "work: $work" >&2 || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{corpus,debs,zip,tar,zip-damaged,tar-damaged}

QT_QPA_PLATFORM=offscreen "$build/bin/tavrel-make-corpus" "$work/corpus" 6 > /dev/null
for f in "$work"/corpus/sample-*.zip; do cp "$f" "$work/zip/corpus-$(basename "$f")"; done
for f in "$work"/corpus/sample-*.tgz; do gzip -dc "$f" > "$work/tar/corpus-$(basename "$f" .tgz).tar"; done
find /usr/share/java -name '*.jar' -size +8k | sort | head -20 | while read -r f; do
    cp "$f" "$work/zip/jar-$(basename "$f" .jar).zip"
done
find / -xdev -name '*.whl' -size +8k 2>/dev/null | grep -v "^$work" | sort | head -8 | while read -r f; do
    cp "$f" "$work/zip/whl-$(basename "$f" .whl).zip"
done
(cd "$work/debs" && apt-get download -qq bzip2 xz-utils unzip zstd libzip4 libarchive13 python3-docx \
    python3-openpyxl 2> /dev/null)
for deb in "$work"/debs/*.deb; do
    name=$(basename "$deb" .deb | cut -d_ -f1)
    for part in control data; do
        ar p "$deb" "$part.tar.xz" | xz -dc > "$work/tar/deb-$name-$part.tar"
    done
done

python3 - "$work" <<'EOF'
import os, random, struct, sys
work = sys.argv[1]
rng = random.Random(20261221)

def zip_header_bytes(data):
    """Offsets of every byte of the end record, the directory records and the
    local headers they point at (with names and extra fields)."""
    end = data.rfind(b'PK\x05\x06')
    if end < 0:
        return []
    spots = list(range(end, len(data)))
    at = struct.unpack('<I', data[end + 16:end + 20])[0]
    while data[at:at + 4] == b'PK\x01\x02':
        n, e, c = struct.unpack('<HHH', data[at + 28:at + 34])
        spots += range(at, at + 46 + n + e + c)
        local = struct.unpack('<I', data[at + 42:at + 46])[0]
        if data[local:local + 4] == b'PK\x03\x04':
            ln, le = struct.unpack('<HH', data[local + 26:local + 30])
            spots += range(local, local + 30 + ln + le)
        at += 46 + n + e + c
    return spots

for name in sorted(os.listdir(os.path.join(work, 'zip'))):
    data = open(os.path.join(work, 'zip', name), 'rb').read()
    spots = zip_header_bytes(data)
    for i, at in enumerate(rng.sample(spots, min(150, len(spots)))):
        b = bytearray(data)
        b[at] ^= 1 << rng.randrange(8)
        open(os.path.join(work, 'zip-damaged', '%03d--%s' % (i, name)), 'wb').write(b)

for name in sorted(os.listdir(os.path.join(work, 'tar'))):
    data = open(os.path.join(work, 'tar', name), 'rb').read()
    span = min(4096, len(data) // 4)
    for i in range(30):
        at = rng.randrange(0, len(data) - span)
        b = bytearray(data)
        b[at:at + span] = rng.randbytes(span)
        open(os.path.join(work, 'tar-damaged', '%03d--%s' % (i, name)), 'wb').write(b)
EOF

# One line per file and tester: path, tester, 1 when flagged.
results="$work/results.tsv"
{
    for dir in zip zip-damaged tar tar-damaged; do
        (cd "$work/$dir" && ls | xargs -n 200 "$inspect") | python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    print(r["file"], "tavrel", 0 if r["integrity"]["Scan:Status"].startswith("HEALTHY") else 1, sep="\t")
' | sed "s|^|$dir/|"
    done
    for dir in zip zip-damaged; do
        (cd "$work/$dir" && ls | xargs -P 4 -I{} sh -c '
            7z t "{}" > /dev/null 2>&1 && r=0 || r=1; printf "%s\t7z t\t%s\n" "$0/{}" "$r"
            unzip -tqq "{}" > /dev/null 2>&1 && r=0 || r=1; printf "%s\tunzip -t\t%s\n" "$0/{}" "$r"' "$dir")
    done
    for dir in tar tar-damaged; do
        (cd "$work/$dir" && ls | xargs -P 4 -I{} sh -c '
            tar -tf "{}" > /dev/null 2>&1 && r=0 || r=1; printf "%s\tGNU tar -t\t%s\n" "$0/{}" "$r"
            7z t "{}" > /dev/null 2>&1 && r=0 || r=1; printf "%s\t7z t\t%s\n" "$0/{}" "$r"' "$dir")
    done
} > "$results"

python3 - "$results" <<'EOF'
import collections, sys
cells = collections.defaultdict(lambda: [0, 0])
for line in open(sys.argv[1]):
    path, tool, bad = line.rstrip("\n").split("\t")
    group = path.split("/")[0]
    cells[(group, tool)][0] += int(bad)
    cells[(group, tool)][1] += 1
print("| archives | damage | tester | flagged | false alarms |")
print("|:---|:---|:---|---:|---:|")
for kind, damage, tools in (("zip", "one header bit flipped", ("tavrel", "7z t", "unzip -t")),
                            ("tar", "4 KiB overwritten", ("tavrel", "GNU tar -t", "7z t"))):
    for tool in tools:
        flagged, copies = cells[(kind + "-damaged", tool)]
        alarms, originals = cells[(kind, tool)]
        print("| %s (%d files) | %s | %s | %d/%d (%.1f %%) | %d |" % (
            kind, originals, damage, tool, flagged, copies, 100.0 * flagged / copies, alarms))
EOF
