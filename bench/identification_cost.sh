#!/usr/bin/env bash
# What identification by content costs per file: tavrel-inspect of this
# build beside a build without it (TAVREL_BASELINE, the bin folder of an
# older build), on single files (a long text, a PNG, a PDF) and on the
# generated bench corpus, one worker and all of them. The CPU time summed
# over every process (user + system, from /usr/bin/time) divided by the files
# is the per-file cost; wall time on a busy machine moves too much for it.
#
#   TAVREL_BASELINE=/path/to/older/build/bin bash bench/identification_cost.sh [BUILD_DIR] [COPIES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${TAVREL_BUILD_DIR:-build}}
copies=${2:-12}
baseline=${TAVREL_BASELINE:?the bin folder of a build without identification}
bash scripts/install_missing.sh hyperfine time

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bin/tavrel-make-corpus" "$corpus" "$copies" >/dev/null
count=$(find "$corpus" -maxdepth 1 -type f | wc -l)
echo "corpus: $count files"

png=$(find "$corpus" -maxdepth 1 -name '*.png' ! -name 'damaged-*' | head -1)
pdf=$(find "$corpus" -maxdepth 1 -name '*.pdf' ! -name 'damaged-*' | head -1)
hyperfine -N --warmup 5 --runs 40 \
  -n "with: README.md" "$build/bin/tavrel-inspect --jobs 1 README.md" \
  -n "without: README.md" "$baseline/tavrel-inspect --jobs 1 README.md" \
  -n "with: png" "$build/bin/tavrel-inspect --jobs 1 $png" \
  -n "without: png" "$baseline/tavrel-inspect --jobs 1 $png" \
  -n "with: pdf" "$build/bin/tavrel-inspect --jobs 1 $pdf" \
  -n "without: pdf" "$baseline/tavrel-inspect --jobs 1 $pdf" 2>&1 | grep -E 'Benchmark|Time \(mean'

cpu_per_file() {  # CPU milliseconds per file of one whole run over the corpus
  /usr/bin/time -f '%U %S' "$1/tavrel-inspect" --quiet "${@:2}" "$corpus"/* 2>"$corpus.time" >/dev/null || true
  tail -1 "$corpus.time" | awk -v n="$count" '{ printf "%.2f ms CPU per file", ($1 + $2) * 1000 / n }'
  rm -f "$corpus.time"
}
for round in 1 2 3; do
  echo "round $round: with $(cpu_per_file "$build/bin"); without $(cpu_per_file "$baseline")"
done
hyperfine --warmup 1 --runs 5 \
  -n "with identification" "$build/bin/tavrel-inspect --quiet $corpus/* >/dev/null" \
  -n "without" "$baseline/tavrel-inspect --quiet $corpus/* >/dev/null" 2>&1 | grep -E 'Benchmark|Time \(mean|±'
