#!/usr/bin/env bash
# The window on the scan service: from a click on a 300-page PDF and on a
# 1 GiB text file to the Metadata tab filled and to the preview shown, and the
# event loop's longest stall meanwhile (a 10 ms timer), beside the time the
# engines take in the GUI thread, which is what the window used to stall for.
# Usage: bash bench/window.sh [BUILD_DIR]   (offscreen; writes bench/results/window.md)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cmake --build "$build" --target tavrel-bench-window >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/results"

python3 "$here/pdf_pages.py" "$work/report-300-pages.pdf" 300
# yes ends on the broken pipe, which is how it is meant to end here.
{ yes "The quick brown fox jumps over the lazy dog while 0123456789 counts along." || true; } |
  head -c 1073741824 > "$work/big-1GiB.txt"
# Once uncached and once from the page cache for the text file.
cat "$work/big-1GiB.txt" > /dev/null

QT_QPA_PLATFORM=offscreen "$build/bin/tavrel-bench-window" \
  "$work/report-300-pages.pdf" "$work/big-1GiB.txt" | tee "$here/results/window.md"
