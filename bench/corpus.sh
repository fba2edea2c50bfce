#!/usr/bin/env bash
# Scans a generated mixed corpus with tavrel-inspect and, side by side in the
# same run, with the outside tools a user would otherwise reach for. Prints
# files per second and peak memory, and writes bench/results/corpus.md.
#
#   bash bench/corpus.sh [COPIES]     (default 12 copies: about 400 files)
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${1:-12}
bash scripts/setup.sh
bash scripts/build.sh >/dev/null

# The comparison tools are needed by this benchmark only.
tools=(libimage-exiftool-perl mediainfo poppler-utils unzip gzip ffmpeg time hyperfine)
bash scripts/install_missing.sh "${tools[@]}"

bin=${TAVREL_BUILD_DIR:-build}/bin
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$corpus" "$copies"
count=$(find "$corpus" -maxdepth 1 -type f | wc -l)
echo "corpus: $count files, $(du -sh "$corpus" | cut -f1)"

# Peak memory of one whole scan.
/usr/bin/time -f '%e s, %M KiB peak' "$bin/tavrel-inspect" "$corpus"/* >/dev/null 2>"$corpus.time" || true
peak=$(tail -1 "$corpus.time"); rm -f "$corpus.time"
echo "tavrel-inspect: $peak"

# The outside tools, each on the files it handles; "all tools" runs them all.
cat >"$corpus/../tavrel-outside-tools.sh" <<SCRIPT
set +e
cd "$corpus"
exiftool -q -q * >/dev/null 2>&1
mediainfo * >/dev/null 2>&1
for f in *.pdf; do pdfinfo "\$f" >/dev/null 2>&1; done
for f in *.zip *.xlsx *.docx; do unzip -tqq "\$f" >/dev/null 2>&1; done
for f in *.tgz; do gzip -t "\$f" >/dev/null 2>&1; done
for f in *.wav *.mp3 *.mp4 *.mkv *.flac *.ogg *.webm; do [ -e "\$f" ] && ffmpeg -nostdin -v error -i "\$f" -f null - >/dev/null 2>&1; done
exit 0
SCRIPT
outside="$corpus/../tavrel-outside-tools.sh"
mkdir -p bench/results
hyperfine --warmup 1 --runs 5 --export-markdown bench/results/corpus.md --export-json "$corpus.json" \
  -n "tavrel-inspect (metadata + integrity)" "$bin/tavrel-inspect $corpus/* >/dev/null" \
  -n "exiftool" "cd $corpus && exiftool -q -q * >/dev/null 2>&1; true" \
  -n "mediainfo" "cd $corpus && mediainfo * >/dev/null 2>&1; true" \
  -n "all outside tools" "bash $outside"
rm -f "$outside"
{
  echo
  echo "Corpus: $count files ($copies copies of every kind, sound and damaged)."
  echo "tavrel-inspect peak memory for the whole corpus: $peak."
} >>bench/results/corpus.md
# Files per second from the first command's mean, which hyperfine's JSON
# gives in seconds.
mean_s=$(grep -m1 '"mean"' "$corpus.json" | grep -oE '[0-9][0-9.eE+-]*' | head -1)
rm -f "$corpus.json"
if [ -n "$mean_s" ]; then
  awk -v n="$count" -v t="$mean_s" 'BEGIN { printf "tavrel-inspect: %.0f files/s\n", n / t }' |
    tee -a bench/results/corpus.md
fi

# The verdicts: every sound file healthy, every damaged twin flagged.
"$bin/tavrel-inspect" "$corpus"/* | awk '
  { file = $0; sub(/^\{"file":"/, "", file); sub(/".*/, "", file); n = split(file, parts, "/"); name = parts[n]
    status = $0; sub(/.*"Scan:Status":"/, "", status); sub(/".*/, "", status)
    damaged = name ~ /^damaged-/ || name ~ /^not_media/
    if (damaged) { d++; if (status != "HEALTHY ✅") df++; else miss = miss "\n  damaged but healthy: " name }
    else { s++; if (status == "HEALTHY ✅") sh++; else miss = miss "\n  sound but " status ": " name } }
  END { printf "verdicts: %d of %d sound files HEALTHY, %d of %d damaged files flagged%s\n", sh, s, df, d, miss }' |
  tee -a bench/results/corpus.md
