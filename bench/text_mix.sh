#!/usr/bin/env bash
# The text block and check (one read of the file) over 1 GiB of each byte
# mix, side by side with `wc -lwm`, each run on a file dropped from the page
# cache first (tavrel-inspect releases what it has read, so a warm run is
# not repeatable). The sparse 8 GiB file reads as NUL bytes without disk I/O.
#   bash bench/text_mix.sh [BUILD_DIR] [BASELINE_BUILD_DIR]
# With a baseline build, its tavrel-inspect is timed beside (wc runs once:
# it is slow and steady).
set -euo pipefail
BUILD=${1:-build}
INSPECT=$(realpath "$BUILD/bin/tavrel-inspect")
BASELINE=${2:+$(realpath "$2/bin/tavrel-inspect")}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
cd "$TMP"
python3 - <<'PY'
import os, random
GIB = 1 << 30
def fill(name, block):
    with open(name, "wb") as f:
        for _ in range(GIB // len(block)):
            f.write(block)
rng = random.Random(1)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 10))) for _ in range(5000)]
prose = b"".join(w + (b"\n" if i % 12 == 11 else b" ") for i, w in enumerate(words))
fill("ascii.txt", (prose * (1 + (1 << 20) // len(prose)))[: 1 << 20])
scripts = ["naïve", "слово", "漢字かな", "plain", "emoji😀", "über", "Ελλάδα", "مرحبا"]
mixed = "".join(rng.choice(scripts) + ("\r\n" if rng.random() < 0.12 else " ") for _ in range(200000)).encode()
fill("mixed.txt", mixed[: 1 << 20])
fill("ff.txt", b"\xff" * (1 << 20))
with open("random.txt", "wb") as f:
    for _ in range(1024):
        f.write(os.urandom(1 << 20))
PY
truncate -s 1G nul.txt
truncate -s 8G sparse8g.txt
drop='for f in *.txt; do dd if=$f iflag=nocache count=0 status=none; done'
for file in nul.txt ascii.txt mixed.txt ff.txt random.txt; do
    hyperfine --style basic --runs 3 --prepare "$drop" -n "tavrel-inspect $file" "$INSPECT $file" \
        ${BASELINE:+-n "baseline $file" "$BASELINE $file"} 2>&1 | grep -E "^Benchmark|Time"
    hyperfine --style basic --runs 1 --prepare "$drop" -n "wc -lwm $file" "wc -lwm $file" 2>&1 |
        grep -E "^Benchmark|Time"
done
for tool in "$INSPECT" ${BASELINE:+"$BASELINE"}; do
    /usr/bin/time -f "sparse8g.txt ($tool): %e s wall, %U s user, %S s sys, %M KB peak" "$tool" sparse8g.txt > /dev/null
done
