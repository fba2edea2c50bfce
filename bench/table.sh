#!/usr/bin/env bash
# The window's list as a table for a large batch: import N small files (default
# 100 000), wait for every result, then time sorting by each column and the
# filters, and read the window's memory per row.
# Usage: bash bench/table.sh [N] [BUILD_DIR]   (offscreen; writes bench/results/table.md)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
count=${1:-100000}
build=${2:-$here/../build}
cmake --build "$build" --target tavrel-bench-table >/dev/null
mkdir -p "$here/results"
QT_QPA_PLATFORM=offscreen "$build/bin/tavrel-bench-table" "$count" | tee "$here/results/table.md"
