#!/usr/bin/env bash
# Time and peak memory of the ZIP and tar paths (block and check together) on
# archives whose members are far larger than the memory the run may use, and
# on an archive of many small members.
#   TAVREL_BUILD_DIR=build bash scripts/build.sh && bash bench/archives.sh [build]
set -euo pipefail
cd "$(dirname "$0")/.."
inspect="${1:-build}/bin/tavrel-inspect"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/big" "$work/many"
head -c $((512 * 1024 * 1024)) /dev/zero > "$work/big/zeros.bin"
head -c $((64 * 1024 * 1024)) /dev/urandom > "$work/big/noise.bin"
for i in $(seq 1 20000); do echo "$i" > "$work/many/f$i.txt"; done
(cd "$work" && zip -qr big.zip big && zip -qr many.zip many)
tar -C "$work" -czf "$work/big.tar.gz" big
tar -C "$work" -cf "$work/many.tar" many
rm -rf "$work/big" "$work/many"

for archive in big.zip many.zip big.tar.gz many.tar; do
    printf '%-12s %8s  ' "$archive" "$(du -h "$work/$archive" | cut -f1)"
    /usr/bin/time -f 'peak %M KB, %e s' "$inspect" "$work/$archive" > /dev/null
done
if command -v hyperfine > /dev/null; then
    hyperfine --warmup 1 "$inspect $work/many.zip" "$inspect $work/many.tar"
fi
