#!/usr/bin/env bash
# The scan service's numbers, side by side in one run: tavrel-inspect over the
# mixed corpus of bench/corpus.sh with one worker per core and with one
# worker, `mediainfo --Output=JSON` over the same files, and, given an older
# build, that build (which read every file in its own process); then one
# small file; then a run of about 10 000 files watched for descriptor and
# memory growth. Writes bench/results/jobs.md.
#
#   bash bench/jobs.sh [COPIES]                 (default 24: about 850 files)
#   TAVREL_BASELINE=/path/to/old/tavrel-inspect bash bench/jobs.sh
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${1:-24}
bash scripts/setup.sh
bash scripts/install_missing.sh mediainfo hyperfine libimage-exiftool-perl
build=${TAVREL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel 6 --target tavrel-inspect tavrel-scan-worker tavrel-make-corpus >/dev/null
bin=$build/bin
baseline=${TAVREL_BASELINE:-}
cores=$(nproc)

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$corpus" "$copies" >/dev/null
count=$(find "$corpus" -maxdepth 1 -type f | wc -l)
out=bench/results/jobs.md
mkdir -p bench/results
{
  echo "# bench/jobs.sh, $(date -u +%Y-%m-%d), $cores cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "Corpus: $count files ($copies copies of every kind of bench/make_corpus.cpp, sound and damaged)."
  echo
} >"$out"

# 1. The corpus.
args=(--warmup 1 --runs 5 --export-markdown "$corpus.md"
  -n "tavrel-inspect --jobs $cores" "$bin/tavrel-inspect --jobs $cores $corpus/* >/dev/null"
  -n "tavrel-inspect --jobs 1" "$bin/tavrel-inspect --jobs 1 $corpus/* >/dev/null")
[ -n "$baseline" ] && args+=(-n "older build, in-process" "$baseline $corpus/* >/dev/null")
args+=(-n "mediainfo --Output=JSON" "mediainfo --Output=JSON $corpus/* >/dev/null 2>&1")
hyperfine "${args[@]}"
cat "$corpus.md" >>"$out"

# The same lines whatever the number of jobs, and the same as the older build.
"$bin/tavrel-inspect" --jobs 1 "$corpus"/* >"$corpus.one"
"$bin/tavrel-inspect" --jobs "$cores" "$corpus"/* >"$corpus.many"
{
  echo
  cmp -s "$corpus.one" "$corpus.many" && echo "--jobs $cores output identical to --jobs 1: yes ($(wc -l <"$corpus.one") lines)" ||
    echo "--jobs $cores output identical to --jobs 1: NO"
  if [ -n "$baseline" ]; then
    "$baseline" "$corpus"/* >"$corpus.base"
    cmp -s "$corpus.one" "$corpus.base" && echo "identical to the older build's output: yes" ||
      echo "identical to the older build's output: NO ($(diff "$corpus.one" "$corpus.base" | grep -c '^<') lines differ)"
  fi
} | tee -a "$out"
rm -f "$corpus.one" "$corpus.many" "$corpus.base" "$corpus.md"

# 2. One small file.
echo "hello" >"$corpus/small.txt"
args=(-N --warmup 5 --runs 60 --export-markdown "$corpus.md"
  -n "tavrel-inspect small.txt" "$bin/tavrel-inspect $corpus/small.txt")
[ -n "$baseline" ] && args+=(-n "older build small.txt" "$baseline $corpus/small.txt")
args+=(-n "mediainfo --Output=JSON small.txt" "mediainfo --Output=JSON $corpus/small.txt"
  -n "exiftool small.txt" "exiftool -q $corpus/small.txt"
  -n "tavrel-inspect --help (front end alone)" "$bin/tavrel-inspect --help")
hyperfine "${args[@]}"
{ echo; cat "$corpus.md"; } >>"$out"
rm -f "$corpus.md" "$corpus/small.txt"

# 3. About 10 000 files: the corpus named again and again, sampled every
# 0.2 s: descriptors and resident memory of the front end and its workers.
# A process can end between two readings: no failing reading stops the loop.
set +e +o pipefail
reps=$(( (10000 + count - 1) / count ))
list=()
for _ in $(seq "$reps"); do list+=("$corpus"/*); done
"$bin/tavrel-inspect" --quiet --jobs "$cores" "${list[@]}" >/dev/null &
pid=$!
samples=$corpus.samples
start=$(date +%s.%N)
while kill -0 "$pid" 2>/dev/null; do
  children=$(cat /proc/$pid/task/*/children 2>/dev/null || true)
  fds=$(ls /proc/$pid/fd 2>/dev/null | wc -l)
  rss=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null || echo 0)
  wfds=0; wrss=0; n=0
  for c in $children; do
    f=$(ls /proc/$c/fd 2>/dev/null | wc -l); r=$(awk '/^VmRSS/ {print $2}' /proc/$c/status 2>/dev/null || echo 0)
    wfds=$((wfds + f)); [ "${r:-0}" -gt "$wrss" ] && wrss=$r; n=$((n + 1))
  done
  echo "$(echo "$(date +%s.%N) - $start" | bc) $fds ${rss:-0} $n $wfds $wrss" >>"$samples"
  sleep 0.2
done
wait "$pid"
{
  echo
  echo "About 10 000 files ($((reps * count)) names, --jobs $cores), sampled every 0.2 s"
  echo "(seconds, front end fds, front end RSS KiB, workers, worker fds in all, largest worker RSS KiB):"
  echo
  echo '```'
  cat "$samples"
  echo '```'
} | tee -a "$out"
