#!/usr/bin/env bash
# Wall time and peak memory of tavrel-inspect (image block and image check)
# on large images: an 8000 x 8000 PNG (decoded row by row), the same picture
# as BMP (decoded whole by Qt), a PNG whose header claims 100000 x 100000
# pixels (refused before any pixel memory) and a truncated copy of the PNG.
# Usage: bench/image_check.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

python3 - "$dir" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
w = h = 8000
row = bytes((x * 7) & 255 for x in range(w * 3))
def chunk(t, body):
    return struct.pack('>I', len(body)) + t + body + struct.pack('>I', zlib.crc32(t + body))
def png(width, height, data):
    ihdr = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', data) + chunk(b'IEND', b'')
big = png(w, h, zlib.compress((b'\0' + row) * h, 1))
open(f'{out}/large.png', 'wb').write(big)
open(f'{out}/large-cut.png', 'wb').write(big[: len(big) * 9 // 10])
open(f'{out}/huge-header.png', 'wb').write(png(100000, 100000, zlib.compress(b'\0' * 16)))
stride = (w * 3 + 3) & ~3
bmp_row = row + b'\0' * (stride - len(row))
header = b'BM' + struct.pack('<IHHI', 54 + stride * h, 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, stride * h, 2835, 2835, 0, 0)
open(f'{out}/large.bmp', 'wb').write(header + info + bmp_row * h)
PY

printf '%-18s %8s %12s  %s\n' file seconds "peak KiB" status
for name in large.png large-cut.png huge-header.png large.bmp; do
    stats=$( { /usr/bin/time -f '%e %M' "$build/bin/tavrel-inspect" "$dir/$name" > "$dir/out.json"; } 2>&1 )
    status=$(grep -o '"Scan:Status":"[^"]*"' "$dir/out.json" | cut -d'"' -f4)
    printf '%-18s %8s %12s  %s\n' "$name" ${stats} "$status"
done
if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs 5 "$build/bin/tavrel-inspect $dir/large.png" \
        "$build/bin/tavrel-inspect $dir/huge-header.png"
fi
