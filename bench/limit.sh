#!/usr/bin/env bash
# How close a batch comes to its limit: the longer of its slowest file alone
# and its CPU time divided by the workers. One run, side by side with an
# older build (TAVREL_BASELINE: its bin/ folder), over
#   1. a mixed corpus (bench/make_corpus.cpp, COPIES copies) with three slow
#      files: a PDF of 20 000 pages, a two-minute film, a TAR_MB MiB tar.gz
#      of incompressible data: `tavrel-inspect -r --jobs N` for N = 4 and
#      all cores, the limit computed from the same run;
#   2. the corpus without the slow files, all cores;
#   3. 10 000 tiny files, all cores: files per second and CPU per file;
#   4. 15 tiny files with 15 workers (what starting the workers costs);
#   5. the window's import of the mixed corpus and of about 3 000 files,
#      to the last result shown, with the window's dispatch of today and
#      with the longest first, and the memory of its 15 idle workers (and
#      of the worker template they were forked from); the older build's
#      import of the 3 000 files beside it.
# Every output is compared byte for byte across N and builds.
#
#   TAVREL_BASELINE=/tmp/baseline-build/bin bash bench/limit.sh
#   (COPIES=8 TAR_MB=2048 RUNS=3 by default; writes bench/results/limit.md)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TAVREL_BUILD_DIR:-build}
baseline=${TAVREL_BASELINE:-}
copies=${COPIES:-8}
tar_mb=${TAR_MB:-2048}
runs=${RUNS:-3}
bash scripts/install_missing.sh ffmpeg time
cmake --build "$build" --parallel 6 --target tavrel-inspect tavrel-scan-worker tavrel-make-corpus \
  tavrel-bench-import >/dev/null
bin=$(cd "$build/bin" && pwd)
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=bench/results/limit.md
mkdir -p bench/results "$work/small" "$work/mixed" "$work/tiny" "$work/tiny15" "$work/import" "$work/outs"

QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$work/small" "$copies" >/dev/null 2>&1
cp "$work/small"/* "$work/mixed/"
python3 bench/pdf_pages.py "$work/mixed/zz-many-objects.pdf" 20000
ffmpeg -nostdin -v error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 \
  -t 120 -c:v libx264 -preset ultrafast -c:a aac -shortest -y "$work/mixed/zz-long-film.mp4"
head -c "$((tar_mb << 20))" /dev/urandom >"$work/noise.bin"
tar -C "$work" -cf - noise.bin | gzip -1 >"$work/mixed/zz-large.tar.gz"
rm -f "$work/noise.bin"
slow=("$work/mixed/zz-many-objects.pdf" "$work/mixed/zz-long-film.mp4" "$work/mixed/zz-large.tar.gz")
for i in $(seq 10000); do
  case $((i % 3)) in 0) echo "line $i" >"$work/tiny/t$i.txt" ;; 1) echo "{\"n\": $i}" >"$work/tiny/t$i.json" ;;
  *) printf 'a,b\n%d,2\n' "$i" >"$work/tiny/t$i.csv" ;; esac
done
for i in $(seq 15); do echo "tiny $i" >"$work/tiny15/t$i.txt"; done
QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$work/import" 85 >/dev/null 2>&1
cat "$work"/mixed/* "$work"/small/* >/dev/null  # into the page cache

builds=("$bin")
[ -n "$baseline" ] && builds+=("$(cd "$baseline" && pwd)")
name_of() { [ "$1" = "$bin" ] && echo "this build" || echo "older build"; }

# One run: prints "wall cpu" (seconds; CPU of the front end and its workers).
one_run() {  # bin jobs folder tag
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$1/tavrel-inspect" -r --quiet --jobs "$2" "$3" \
    >"$work/outs/$4"
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}
# Median of RUNS runs, the builds taking turns: prints "wall cpu".
median_of() { sort -n | awk '{ w[NR] = $1; c[NR] = $2 } END { m = int((NR + 1) / 2); print w[m], c[m] }'; }
declare -A result
measure() {  # jobs folder label
  for b in "${builds[@]}"; do : >"$work/runs.$(name_of "$b" | tr ' ' _)"; done
  for r in $(seq "$runs"); do
    for b in "${builds[@]}"; do
      tag="$3.$1.$(name_of "$b" | tr ' ' _)"
      one_run "$b" "$1" "$2" "$tag.$r" >>"$work/runs.$(name_of "$b" | tr ' ' _)"
    done
  done
  for b in "${builds[@]}"; do result["$3 $1 $b"]=$(median_of <"$work/runs.$(name_of "$b" | tr ' ' _)"); done
}

{
  echo "# bench/limit.sh, $(date -u +%Y-%m-%d), $cores cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "Mixed corpus: $(ls "$work/mixed" | wc -l) files, $(du -sh "$work/mixed" | cut -f1) (make_corpus × $copies,"
  echo "a 20 000-page PDF, a 2-minute 640×360 H.264/AAC film, a ${tar_mb} MiB tar.gz). Medians of $runs runs."
  echo
} | tee "$out"

# The slowest file alone, per build: the best of two runs of each slow file.
declare -A alone
for b in "${builds[@]}"; do
  best=0
  for f in "${slow[@]}"; do
    t=$( { for _ in 1 2; do one_run "$b" 1 "$f" alone; done; } | sort -n | head -1 | cut -d' ' -f1)
    echo "$(name_of "$b"): $(basename "$f") alone: $t s" | tee -a "$out"
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b > a) ? b : a }')
  done
  alone[$b]=$best
done
echo | tee -a "$out"

{
  echo "| build | --jobs | wall [s] | CPU [s] | slowest alone [s] | CPU / N [s] | limit [s] | wall / limit |"
  echo "|:---|---:|---:|---:|---:|---:|---:|---:|"
} | tee -a "$out"
for n in 4 "$cores"; do
  measure "$n" "$work/mixed" mixed
  for b in "${builds[@]}"; do
    read -r wall cpu <<<"${result["mixed $n $b"]}"
    awk -v name="$(name_of "$b")" -v n="$n" -v w="$wall" -v c="$cpu" -v a="${alone[$b]}" 'BEGIN {
      l = (a > c / n) ? a : c / n
      printf "| %s | %d | %.2f | %.1f | %.2f | %.2f | %.2f | %.2f |\n", name, n, w, c, a, c / n, l, w / l }' |
      tee -a "$out"
  done
done

echo | tee -a "$out"
echo "| corpus, --jobs $cores | build | wall [s] | CPU [s] | files per second | CPU per file [ms] |" | tee -a "$out"
echo "|:---|:---|---:|---:|---:|---:|" | tee -a "$out"
for folder in small tiny tiny15; do
  measure "$cores" "$work/$folder" "$folder"
  count=$(ls "$work/$folder" | wc -l)
  for b in "${builds[@]}"; do
    read -r wall cpu <<<"${result["$folder $cores $b"]}"
    awk -v f="$folder ($count files)" -v name="$(name_of "$b")" -v n="$count" -v w="$wall" -v c="$cpu" 'BEGIN {
      printf "| %s | %s | %.2f | %.2f | %.0f | %.2f |\n", f, name, w, c, n / w, 1000 * c / n }' | tee -a "$out"
  done
done

# The same lines for every N within each build; between builds too, unless
# the newer one's reports carry what the older one's do not (a new group).
echo | tee -a "$out"
for folder in mixed small tiny; do
  for b in "${builds[@]}"; do
    name=$(name_of "$b" | tr ' ' _)
    mapfile -t outs < <(ls "$work/outs" | grep "^$folder\..*\.$name\.")
    differ=0
    for f in "${outs[@]}"; do cmp -s "$work/outs/${outs[0]}" "$work/outs/$f" || differ=$((differ + 1)); done
    echo "$folder, $(name_of "$b"): ${#outs[@]} outputs over every N, $differ differ from the first" | tee -a "$out"
  done
  if [ ${#builds[@]} -gt 1 ]; then
    a=$(ls "$work/outs" | grep "^$folder\..*\.this_build\." | head -1)
    o=$(ls "$work/outs" | grep "^$folder\..*\.older_build\." | head -1)
    same=different; cmp -s "$work/outs/$a" "$work/outs/$o" && same="the same"
    echo "$folder: this build's output and the older build's are $same" | tee -a "$out"
  fi
done

# The window's import, with today's dispatch and with the longest first.
echo | tee -a "$out"
for folder in mixed import; do
  echo "Window import of $folder ($(ls "$work/$folder" | wc -l) files):" | tee -a "$out"
  for mode in listed longest; do
    QT_QPA_PLATFORM=offscreen "$bin/tavrel-bench-import" "$mode" "$work/$folder" 10 2>/dev/null | sed 's/^/    /' |
      tee -a "$out"
  done
done
if [ -n "$baseline" ] && [ -x "$baseline/tavrel-bench-import" ]; then
  echo "Older build, window import of import ($(ls "$work/import" | wc -l) files):" | tee -a "$out"
  for mode in listed longest; do
    QT_QPA_PLATFORM=offscreen "$baseline/tavrel-bench-import" "$mode" "$work/import" 10 2>/dev/null | sed 's/^/    /' |
      tee -a "$out"
  done
fi
