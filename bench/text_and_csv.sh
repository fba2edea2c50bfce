#!/usr/bin/env bash
# Times tavrel-inspect on generated text and CSV files of 1 MB and 1 GB.
# The CSV block and check and the text check read a bounded prefix, so their
# cost must not grow with the file; the text block reads the whole file, so
# its throughput is what the 1 GB run measures.
#
# usage: bench/text_and_csv.sh [BUILD_DIR]     (default: build)
# Needs hyperfine and python3; writes about 3 GB into a temporary folder,
# removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
inspect="$(realpath "${1:-build}")/bin/tavrel-inspect"
[ -x "$inspect" ] || { echo "build first: $inspect not found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One 1 MiB block of each kind, repeated to the size wanted.
python3 - "$work" <<'PY'
import random, sys
random.seed(1)
work = sys.argv[1]
# Mostly English-like ASCII with one word in fifty from other scripts.
ascii_words = ["the", "of", "and", "inspector", "file", "x", "metadata", "longer-word", "9.75", "a"]
other_words = ["naïve", "слово", "漢字", "café", "emoji😀"]
def word():
    return random.choice(other_words if random.random() < 0.02 else ascii_words)
words = ascii_words + other_words
def block(make_line):
    out, size = [], 0
    while size < 1 << 20:
        line = make_line()
        out.append(line)
        size += len(line.encode())
    return "".join(out).encode()[: 1 << 20]
def text_line():
    return " ".join(word() for _ in range(random.randint(1, 14))) + "\n"
def csv_line():
    return ",".join(['"' + random.choice(words) + ', q"""' if random.random() < 0.2 else random.choice(words)
                     for _ in range(8)]) + "\r\n"
for name, make in (("text", text_line), ("csv", csv_line)):
    data = block(make)
    # End on a whole line so the repeated blocks stay well-formed UTF-8.
    data = data[: data.rfind(b"\n") + 1]
    open(f"{work}/{name}.block", "wb").write(data)
PY

repeat() {  # repeat BLOCK COUNT OUT
    : > "$3"
    for _ in $(seq "$2"); do cat "$1"; done >> "$3"
}
repeat "$work/text.block" 1 "$work/small.txt"
repeat "$work/text.block" 1024 "$work/big.txt"
repeat "$work/csv.block" 1 "$work/small.csv"
repeat "$work/csv.block" 1024 "$work/big.csv"
# The same text under an extension that only the text check takes (no block
# of this branch reads .svg), to time the bounded check on its own.
ln "$work/small.txt" "$work/small.svg"
ln "$work/big.txt" "$work/big.svg"
ls -l "$work"/small.* "$work"/big.* | awk '{print $5, $9}'

hyperfine --warmup 2 --runs 20 --export-markdown "$work/bounded.md" \
    -n "csv 1 MB" "$inspect $work/small.csv" \
    -n "csv 1 GB" "$inspect $work/big.csv" \
    -n "text check 1 MB (.svg)" "$inspect $work/small.svg" \
    -n "text check 1 GB (.svg)" "$inspect $work/big.svg"
hyperfine --warmup 1 --runs 5 --export-json "$work/text.json" --export-markdown "$work/text.md" \
    -n "text block + check 1 MB (.txt)" "$inspect $work/small.txt" \
    -n "text block + check 1 GB (.txt)" "$inspect $work/big.txt"
cat "$work/bounded.md" "$work/text.md"
python3 - "$work/text.json" "$work/big.txt" <<'PY'
import json, os, sys
runs = json.load(open(sys.argv[1]))["results"]
size = os.path.getsize(sys.argv[2])
mean = runs[1]["mean"]
print(f"text block on {size} bytes: {mean:.3f} s mean, {size / mean / 1e6:.0f} MB/s "
      "(whole command, page cache warm)")
PY
"$inspect" "$work/big.txt"
