#!/usr/bin/env bash
# Damage detection of the archive checks, side by side with the formats' own
# testers. Sound originals: the corpus generator's ZIP, tar.gz, DOCX and
# XLSX files, and real files this program did not write: JARs and wheels
# from the system, tar.gz files shipped in /usr/share, data.tar.xz and
# control.tar.xz of downloaded Debian packages (and the same tars plain and
# packed again with gzip and bzip2, the corpus's tar.gz files plain too),
# python-docx's own template and documents and
# workbooks written by python-docx and openpyxl. Every original gets four
# damaged copies with a fixed seed: cut short, 4 KiB overwritten with
# random bytes, 4 KiB zeroed, one bit flipped.
#   bash bench/archives_damage.sh [build]
# Needs: unzip, 7z (p7zip-full), GNU tar, gzip, bzip2, xz, python3-docx,
# python3-openpyxl, apt-get download access.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
inspect="$build/bin/tavrel-inspect"
work=$(mktemp -d)
[ -n "${TAVREL_KEEP_WORK:-}" ] && echo "work: $work" >&2 || trap 'rm -rf "$work"' EXIT
sound="$work/sound"
mkdir -p "$sound" "$work/corpus" "$work/debs"

# The corpus generator's archives and office files.
QT_QPA_PLATFORM=offscreen "$build/bin/tavrel-make-corpus" "$work/corpus" 6 > /dev/null
for f in "$work"/corpus/sample-*.{zip,tgz,docx,xlsx}; do cp "$f" "$sound/corpus-$(basename "$f")"; done
for f in "$work"/corpus/sample-*.tgz; do gzip -dc "$f" > "$sound/corpus-$(basename "$f" .tgz).tar"; done

# Real ZIPs: the system's JARs and wheels (the scan picks ZIPs by the "zip"
# key, so they are copied under that name).
find /usr/share/java -name '*.jar' -size +8k | sort | head -20 | while read -r f; do
    cp "$f" "$sound/jar-$(basename "$f" .jar).zip"
done
find / -xdev -name '*.whl' -size +8k 2>/dev/null | grep -v "^$work" | sort | head -8 | while read -r f; do
    cp "$f" "$sound/whl-$(basename "$f" .whl).zip"
done
# Real tar.gz files shipped on the system.
find /usr/share /root/.pyenv -name '*.tar.gz' -size +8k 2>/dev/null | sort | head -6 | while read -r f; do
    cp "$f" "$sound/real-$(basename "$f")"
done
# Debian packages: their tar.xz members as they are, their data tars packed
# again with gzip -9 and bzip2 -9.
(cd "$work/debs" && apt-get download -qq bzip2 xz-utils unzip zstd libzip4 libarchive13 python3-docx \
    python3-openpyxl 2> /dev/null)
for deb in "$work"/debs/*.deb; do
    name=$(basename "$deb" .deb | cut -d_ -f1)
    (cd "$work/debs" && ar x "$deb" control.tar.xz data.tar.xz)
    mv "$work/debs/control.tar.xz" "$sound/deb-$name-control.tar.xz"
    mv "$work/debs/data.tar.xz" "$sound/deb-$name-data.tar.xz"
    xz -dc "$sound/deb-$name-control.tar.xz" > "$sound/deb-$name-control.tar"
    xz -dc "$sound/deb-$name-data.tar.xz" > "$sound/deb-$name-data.tar"
    xz -dc "$sound/deb-$name-data.tar.xz" | gzip -9 > "$sound/deb-$name-data.tar.gz"
    xz -dc "$sound/deb-$name-data.tar.xz" | bzip2 -9 > "$sound/deb-$name-data.tar.bz2"
done
# Office files by other writers.
/usr/bin/python3 - "$sound" <<'EOF'
import os, random, sys, docx, openpyxl
out = sys.argv[1]
base = os.path.join(os.path.dirname(docx.__file__), "templates", "default.docx")
open(os.path.join(out, "pydocx-default.docx"), "wb").write(open(base, "rb").read())
rng = random.Random(7)
for n in range(4):
    d = docx.Document()
    for p in range(40 * (n + 1)):
        d.add_paragraph(" ".join(rng.choice(["archive", "member", "bit", "crc", "deflate"]) for _ in range(12)))
    d.save(os.path.join(out, "pydocx-%d.docx" % n))
    wb = openpyxl.Workbook()
    ws = wb.active
    for r in range(200 * (n + 1)):
        ws.append([r, rng.random(), "text %d" % rng.randrange(10 ** 6)])
    wb.create_sheet("Second").append(["a", "b"])
    wb.save(os.path.join(out, "openpyxl-%d.xlsx" % n))
EOF

# Four damaged copies of each, fixed seed.
damaged="$work/damaged"
mkdir -p "$damaged"
python3 - "$sound" "$damaged" <<'EOF'
import os, random, sys
src, dst = sys.argv[1], sys.argv[2]
rng = random.Random(20261221)
for name in sorted(os.listdir(src)):
    data = bytearray(open(os.path.join(src, name), "rb").read())
    size = len(data)
    span = min(4096, size // 4)
    def put(kind, b):
        open(os.path.join(dst, kind + "--" + name), "wb").write(b)
    put("cut", data[:rng.randrange(size // 10, size * 9 // 10)])
    at = rng.randrange(0, size - span)
    b = bytearray(data); b[at:at + span] = rng.randbytes(span); put("overwrite", b)
    at = rng.randrange(0, size - span)
    b = bytearray(data); b[at:at + span] = bytes(span); put("zero", b)
    at = rng.randrange(0, size)
    b = bytearray(data); b[at] ^= 1 << rng.randrange(8); put("flip", b)
EOF

# Verdicts: 1 = flagged (not healthy), 0 = passed.
results="$work/results.tsv"
{
    "$inspect" "$sound"/* "$damaged"/* | python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    print(r["file"], "tavrel", 0 if r["integrity"]["Scan:Status"].startswith("HEALTHY") else 1, sep="\t")
'
    for f in "$sound"/* "$damaged"/*; do
        case "$f" in
        *.zip | *.docx | *.xlsx)
            unzip -tqq "$f" > /dev/null 2>&1 && r=0 || r=1; printf '%s\tunzip -t\t%s\n' "$f" "$r"
            7z t "$f" > /dev/null 2>&1 && r=0 || r=1; printf '%s\t7z t\t%s\n' "$f" "$r" ;;
        *.tar)
            tar -tf "$f" > /dev/null 2>&1 && r=0 || r=1; printf '%s\tGNU tar -t\t%s\n' "$f" "$r"
            7z t "$f" > /dev/null 2>&1 && r=0 || r=1; printf '%s\t7z t\t%s\n' "$f" "$r" ;;
        *.gz | *.tgz)
            # gzip's status 2 is a warning (trailing garbage ignored), not a failure
            r=0; gzip -tq "$f" > /dev/null 2>&1 || r=$?
            if [ "$r" -eq 2 ]; then r=0; elif [ "$r" -ne 0 ]; then r=1; fi
            printf '%s\tcompressor -t\t%s\n' "$f" "$r"
            7z t "$f" > /dev/null 2>&1 && r=0 || r=1; printf '%s\t7z t\t%s\n' "$f" "$r" ;;
        *.bz2)
            bzip2 -tq "$f" > /dev/null 2>&1 && r=0 || r=1; printf '%s\tcompressor -t\t%s\n' "$f" "$r"
            7z t "$f" > /dev/null 2>&1 && r=0 || r=1; printf '%s\t7z t\t%s\n' "$f" "$r" ;;
        *.xz)
            xz -tq "$f" > /dev/null 2>&1 && r=0 || r=1; printf '%s\tcompressor -t\t%s\n' "$f" "$r"
            7z t "$f" > /dev/null 2>&1 && r=0 || r=1; printf '%s\t7z t\t%s\n' "$f" "$r" ;;
        esac
    done
} > "$results"

python3 - "$results" <<'EOF'
import collections, os, sys
flagged = collections.defaultdict(lambda: [0, 0])
tools = []
for line in open(sys.argv[1]):
    path, tool, bad = line.rstrip("\n").split("\t")
    if tool not in tools:
        tools.append(tool)
    name = os.path.basename(path)
    kind, _, original = name.rpartition("--")
    kind = kind or "sound"
    fmt = next(x for x in ("tar.gz", "tgz", "tar.xz", "tar.bz2", "tar", "zip", "docx", "xlsx") if original.endswith(x))
    fmt = "tar.gz" if fmt == "tgz" else fmt
    origin = "real" if not original.startswith("corpus-") else "corpus"
    cell = flagged[(fmt, origin, kind, tool)]
    cell[0] += int(bad); cell[1] += 1
kinds = ["cut", "overwrite", "zero", "flip"]
print("| format | origin | files | tester | " + " | ".join(kinds) + " | false alarms |")
print("|:---|:---|---:|:---|" + "---:|" * len(kinds) + "---:|")
for fmt in ("zip", "docx", "xlsx", "tar", "tar.gz", "tar.xz", "tar.bz2"):
    for origin in ("corpus", "real"):
        if (fmt, origin, "sound", "tavrel") not in flagged:
            continue
        n = flagged[(fmt, origin, "sound", "tavrel")][1]
        for tool in tools:
            if (fmt, origin, "sound", tool) not in flagged:
                continue
            cells = ["%d/%d" % tuple(flagged[(fmt, origin, k, tool)]) for k in kinds]
            print("| %s | %s | %d | %s | %s | %d |" % (fmt, origin, n, tool, " | ".join(cells),
                                                     flagged[(fmt, origin, "sound", tool)][0]))
EOF
