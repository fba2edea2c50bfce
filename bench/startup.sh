#!/usr/bin/env bash
# What one small file costs from start to end: tavrel-inspect with one worker
# on README.md, the worker's start alone (it ends at once when started by
# hand, after the loader has mapped and relocated everything it links), and
# `mediainfo` on the same file; then a media file and a PDF, which load the
# decoder and PDF modules on first use. Also counts the shared objects the
# worker opens for each file (strace; with --jobs 1 there is no worker
# template, so this is the worker started on its own), prints the loader's
# statistics, and times a worker's start forked from the template and
# started on its own (tavrel-bench-worker-start).
#
#   bash bench/startup.sh [BUILD_DIR]                      (default: build)
#   TAVREL_BASELINE=/path/to/older/build/bin bash bench/startup.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$build/bin
baseline=${TAVREL_BASELINE:-}
media=tests/data/media/tone.flac
pdf=tests/data/pdf/owner_password.pdf

objects_opened() {  # shared objects the worker opens while one file is read
  strace -f -qq -e trace=openat,execve -o /dev/stdout "$1/tavrel-inspect" --jobs 1 "$2" 2>/dev/null |
    awk '/execve\(.*tavrel-scan-worker/ { worker = $1 }
         $1 == worker && /openat/ && !/ENOENT/ && /\.so[."]/ { n++ } END { print n + 0 }'
}

for dir in "$bin" ${baseline:+"$baseline"}; do
  echo "== $dir"
  echo "ldd tavrel-scan-worker: $(ldd "$dir/tavrel-scan-worker" | wc -l) shared objects"
  for file in README.md "$media" "$pdf"; do
    echo "objects opened for $file: $(objects_opened "$dir" "$file")"
  done
  { LD_DEBUG=statistics "$dir/tavrel-scan-worker" 2>&1 || true; } | grep -E 'startup time|number of relocations:|relative relocations' | sed 's/^ *[0-9]*: *//' | head -3 || true
  hyperfine -N -i --warmup 5 --runs 60 \
    "$dir/tavrel-inspect --jobs 1 README.md" \
    "$dir/tavrel-scan-worker" \
    "$dir/tavrel-inspect --jobs 1 $media" \
    "$dir/tavrel-inspect --jobs 1 $pdf" 2>&1 | grep -E 'Benchmark|Time \(mean'
done
cmake --build "$build" --target tavrel-bench-worker-start >/dev/null
"$bin/tavrel-bench-worker-start" 200
hyperfine -N --warmup 5 --runs 60 'mediainfo README.md' 2>&1 | grep -E 'Benchmark|Time \(mean'
