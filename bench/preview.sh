#!/usr/bin/env bash
# Preview planner on small and large files: the median time of one preview.
#
#   bash bench/preview.sh [MEGABYTES]     (default 2048; needs that much free disk)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${TAVREL_BUILD_DIR:-build}/bin/tavrel-bench-preview" "$work" "${1:-2048}" | tee bench/results/preview.md
