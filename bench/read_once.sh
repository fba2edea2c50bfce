#!/usr/bin/env bash
# What reading each file once bought, side by side in one run: this build
# (with one worker per core, and with one worker), an older build given by
# TAVREL_BASELINE (one that read every file in its own process), and
# `mediainfo --Output=JSON`, over one tiny file, 200 tiny files and the mixed
# corpus of bench/make_corpus.cpp; then the peak memory of files no parser
# knows and of a large file of each kind. Writes bench/results/read_once.md; wall is hyperfine's mean, CPU its
# user plus system time (the worker's and its threads' included).
#
#   bash bench/read_once.sh [COPIES]        (default 12: 430 corpus files)
#   TAVREL_BASELINE=/path/to/older/build/bin/tavrel-inspect bash bench/read_once.sh
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${1:-12}
bash scripts/setup.sh
bash scripts/install_missing.sh mediainfo hyperfine time
bash scripts/build.sh >/dev/null
bin=${TAVREL_BUILD_DIR:-build}/bin
baseline=${TAVREL_BASELINE:-}
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tiny" "$work/corpus"
for i in $(seq 200); do  # text, JSON, CSV and TOML of a few bytes each
  case $((i % 4)) in
    0) echo "hello $i" >"$work/tiny/f$i.txt" ;;
    1) echo "{\"a\": $i}" >"$work/tiny/f$i.json" ;;
    2) printf 'a,b\n%d,2\n' "$i" >"$work/tiny/f$i.csv" ;;
    3) printf 'x = %d\n' "$i" >"$work/tiny/f$i.toml" ;;
  esac
done
QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$work/corpus" "$copies" >/dev/null

out=bench/results/read_once.md
mkdir -p bench/results
{
  echo "# bench/read_once.sh, $(date -u +%Y-%m-%d), $cores cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "| Files | Command | Wall | CPU (user + system) |"
  echo "|:---|:---|---:|---:|"
} >"$out"

# One hyperfine run over the commands of one set of files; a row per command.
compare() {
  local label=$1 runs=$2 files=$3
  local args=(-N --warmup 2 --runs "$runs" --export-json "$work/run.json"
    -n "tavrel-inspect" "$bin/tavrel-inspect $files"
    -n "tavrel-inspect --jobs 1" "$bin/tavrel-inspect --jobs 1 $files")
  [ -n "$baseline" ] && args+=(-n "older build" "$baseline $files")
  args+=(-n "mediainfo --Output=JSON" "mediainfo --Output=JSON $files")
  hyperfine "${args[@]}" >/dev/null 2>&1
  python3 - "$work/run.json" "$label" >>"$out" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"| {sys.argv[2]} | `{r['command']}` | {r['mean'] * 1000:.1f} ms ± {r['stddev'] * 1000:.1f} "
          f"| {(r['user'] + r['system']) * 1000:.1f} ms |")
PY
}

compare "one 9-byte JSON file" 60 "$work/tiny/f1.json"
compare "200 tiny files" 10 "$(echo "$work"/tiny/*)"
compare "corpus, $(find "$work/corpus" -type f | wc -l) files" 5 "$(echo "$work"/corpus/*)"

# Peak memory of files no parser knows (the largest resident set of the
# process and its workers).
python3 bench/unknown_files.py "$work"
{
  echo
  echo "| File | Command | Peak resident memory |"
  echo "|:---|:---|---:|"
  for f in "$work/notes16.txt" "$work/noise17.bin"; do
    labels=("tavrel-inspect --jobs 1") commands=("$bin/tavrel-inspect --jobs 1")
    [ -n "$baseline" ] && labels+=("older build") commands+=("$baseline")
    labels+=("mediainfo --Output=JSON") commands+=("mediainfo --Output=JSON")
    for i in "${!commands[@]}"; do
      peak=$(/usr/bin/time -f %M ${commands[$i]} "$f" 2>&1 >/dev/null | tail -n 1)
      echo "| $(basename "$f") | \`${labels[$i]}\` | $((peak / 1024)) MB |"
    done
  done
} >>"$out"

# Peak memory of a large file of each kind against the aim of twice the
# file's size plus 64 MB.
mkdir "$work/large"
python3 bench/large_files.py "$work/large"
{
  echo
  echo "| File | Size | Peak resident memory, tavrel-inspect --jobs 1 | 2 × size + 64 MB |"
  echo "|:---|---:|---:|---:|"
  for f in "$work"/large/*; do
    size=$(stat -c %s "$f")
    peak=$(/usr/bin/time -f %M "$bin/tavrel-inspect" --jobs 1 "$f" 2>&1 >/dev/null | tail -n 1)
    echo "| $(basename "$f") | $((size / 1048576)) MB | $((peak / 1024)) MB | $((2 * size / 1048576 + 64)) MB |"
  done
} >>"$out"
rm -rf "$work/large"
cat "$out"
