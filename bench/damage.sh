#!/usr/bin/env bash
# Every damage-detection benchmark in one run: archives and office packages,
# images, media and PDF. Each makes damaged copies (cut short, 4 KiB of random
# bytes, 4 KiB zeroed, one bit flipped; fixed seeds) of sound originals, real
# files from Debian packages among them, and counts what tavrel-inspect and
# each format's specialist tools flag, and the false alarms on the originals.
# The tables land in bench/results/; bench/README.md discusses them.
#
#   bash bench/damage.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for family in archives_damage images_damage media_damage pdf; do
  echo "== bench/$family.sh"
  TAVREL_BUILD_DIR=$build bash "bench/$family.sh" "$build"
done
echo
echo "Tables: bench/results/archives_damage.md images_damage.md media_damage.txt pdf.md"
