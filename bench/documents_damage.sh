#!/usr/bin/env bash
# Damage detection and speed of the OpenDocument and EPUB checks beside the
# tools a user would run. Sound originals are the real documents and books
# that Debian packages ship (manuals, SDK examples, office templates, e-book
# guides), fetched with `apt-get download` and unpacked with `dpkg-deb -x`;
# every original gets four damaged copies with a fixed seed: cut short,
# 4 KiB overwritten with random bytes, 4 KiB zeroed, one bit flipped.
# EPUB is compared with epubcheck. Debian has no OpenDocument validator, so
# ODF is compared with what one can put together: `unzip -t` (every member's
# CRC) plus `xmllint --noout` on every XML member that is not empty.
# EPUB books are also repacked with their mimetype first (see below).
#   bash bench/documents_damage.sh odf|epub [build]
# Needs: apt-get, dpkg-deb, python3, unzip, libxml2-utils, epubcheck (and Java).
# TAVREL_DEB_CACHE=DIR keeps the downloaded packages for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:?odf or epub}"
build="${2:-build}"
bash scripts/install_missing.sh unzip libxml2-utils $([ "$kind" = epub ] && echo epubcheck)
inspect="$(pwd)/$build/bin/tavrel-inspect"
work=$(mktemp -d)
[ -n "${TAVREL_KEEP_WORK:-}" ] && echo "work: $work" >&2 || trap 'rm -rf "$work"' EXIT
debs="${TAVREL_DEB_CACHE:-$work/debs}"
mkdir -p "$debs" "$work/tree" "$work/sound" "$work/damaged"

case "$kind" in
odf)
    packages=(live-manual-odf libreoffice-dev-doc python3-relatorio calligrawords-data libreoffice-common)
    pattern='.*\.\(odt\|ods\|odp\|ott\|ots\|otp\)$' ;;
epub)
    packages=(cxxtest debian-edu-doc-en debian-edu-doc-legacy-en context context-modules calibre)
    pattern='.*\.epub$' ;;
*) echo "odf or epub" >&2; exit 2 ;;
esac
(cd "$debs" && for p in "${packages[@]}"; do ls "${p}"_*.deb > /dev/null 2>&1 || apt-get download "$p" > /dev/null 2>&1; done)
for p in "${packages[@]}"; do
    for deb in "$debs/${p}"_*.deb; do mkdir -p "$work/tree/$p" && dpkg-deb -x "$deb" "$work/tree/$p"; done
done
i=0
while IFS= read -r f; do
    i=$((i + 1))
    cp "$f" "$work/sound/s$i.${f##*.}"
    echo "s$i.${f##*.} ${f#"$work/tree/"}" >> "$work/origins"
done < <(find "$work/tree" -type f -regex "$pattern" | sort)

# Debian's packaging sorts ZIP members, so epubcheck rejects every shipped
# book for its mimetype's place. Each book is also repacked by Python's
# zipfile with the mimetype first and stored, members otherwise as they were
# (rN), and the damaged copies are made from those: then epubcheck's verdict
# on a copy says something about the damage.
if [ "$kind" = epub ]; then
    python3 - "$work/sound" <<'PY'
import os, sys, zipfile
sound = sys.argv[1]
for name in sorted(os.listdir(sound)):
    with zipfile.ZipFile(os.path.join(sound, name)) as src, \
         zipfile.ZipFile(os.path.join(sound, "r" + name[1:]), "w") as out:
        infos = src.infolist()
        first = [i for i in infos if i.filename == "mimetype"]
        for info in first + [i for i in infos if i.filename != "mimetype"]:
            data = src.read(info)
            info.compress_type = zipfile.ZIP_STORED if info.filename == "mimetype" else zipfile.ZIP_DEFLATED
            out.writestr(info, data)
PY
    for f in "$work"/sound/r*.epub; do
        n=$(basename "$f"); echo "$n $(grep "^s${n#r} " "$work/origins" | cut -d' ' -f2-), repacked" >> "$work/origins"
    done
fi
damaged_from=$([ "$kind" = epub ] && echo r || echo s)

python3 bench/damaged_copies.py "$work/sound" "$work/damaged" 1 "$damaged_from"

# The tool's verdict on one file: 0 when it passes it.
odf_tool() {
    unzip -tqq "$1" > /dev/null 2>&1 || return 1
    local member
    # LibreOffice writes some configuration parts empty; xmllint calls an
    # empty document an error, which would be a false alarm of this pairing.
    while IFS= read -r member; do
        unzip -p "$1" "$member" > "$work/part" 2> /dev/null || return 1
        [ -s "$work/part" ] || continue
        xmllint --noout --nonet "$work/part" > /dev/null 2>&1 || return 1
    done < <(unzip -Z1 "$1" 2> /dev/null | grep -E '\.(xml|rdf)$')
}
# A damaged book can keep epubcheck busy for minutes; past 300 s it counts as failed.
epub_tool() { timeout 300 java -jar /usr/bin/epubcheck -q "$1" > /dev/null 2>&1; }
tool() { if [ "$kind" = odf ]; then odf_tool "$1"; else epub_tool "$1"; fi; }
tool_name=$([ "$kind" = odf ] && echo 'unzip -t + xmllint' || echo epubcheck)

files=("$work"/sound/* "$work"/damaged/*)
start=$(date +%s.%N)
"$inspect" "${files[@]}" > "$work/ours.jsonl"
ours_s=$(python3 -c "print($(date +%s.%N) - $start)")
start=$(date +%s.%N)
: > "$work/theirs"
for f in "${files[@]}"; do
    if tool "$f"; then echo "$(basename "$f") ok" >> "$work/theirs"; else echo "$(basename "$f") fails" >> "$work/theirs"; fi
done
theirs_s=$(python3 -c "print($(date +%s.%N) - $start)")

python3 - "$work/ours.jsonl" "$work/theirs" "$work/origins" "$tool_name" "$ours_s" "$theirs_s" <<'PY'
import collections, json, os, sys
ours_file, theirs_file, origins_file, tool, ours_s, theirs_s = sys.argv[1:]
ours = {}
for line in open(ours_file):
    d = json.loads(line)
    i = d["integrity"]
    ours[os.path.basename(d["file"])] = (i["Scan:Status"], i.get("Scan:ErrorMessage") or i.get("Scan:Warning") or "")
theirs = dict(l.split() for l in open(theirs_file))
origins = dict(l.rstrip("\n").split(" ", 1) for l in open(origins_file))
kinds = ["sound", "repacked", "cut", "random", "zeroed", "bitflip"]
def kind_of(name):
    stem = name.split(".", 1)[0]
    return stem.split("-", 1)[1] if "-" in stem else "repacked" if stem.startswith("r") else "sound"
print(f"| file | tavrel | {tool} | tavrel's words |")
print("|---|---|---|---|")
for name in sorted(ours, key=lambda n: (kinds.index(kind_of(n)), n)):
    status, words = ours[name]
    label = f"{name} ({origins[name]})" if name in origins else name
    print(f"| {label} | {status} | {theirs[name]} | {words[:120].replace('|', '/')} |")
print()
flagged = collections.Counter(); flagged_tool = collections.Counter(); count = collections.Counter()
for name, (status, _) in ours.items():
    k = kind_of(name); count[k] += 1
    flagged[k] += status != "HEALTHY ✅"
    flagged_tool[k] += theirs[name] == "fails"
print(f"originals as shipped: {count['sound']}; flagged by tavrel {flagged['sound']}, by {tool} {flagged_tool['sound']}")
if count["repacked"]:
    print(f"repacked originals: {count['repacked']}; flagged by tavrel {flagged['repacked']}, "
          f"by {tool} {flagged_tool['repacked']}")
for k in kinds[2:]:
    print(f"{k}: tavrel flags {flagged[k]} of {count[k]}, {tool} {flagged_tool[k]}")
total = sum(count.values())
print(f"time per file: tavrel-inspect {1000 * float(ours_s) / total:.1f} ms (all {total} files in one run, "
      f"{float(ours_s):.2f} s), {tool} {1000 * float(theirs_s) / total:.1f} ms (one run per file, {float(theirs_s):.2f} s)")
PY
