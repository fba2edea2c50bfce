#!/usr/bin/env bash
# The RAR check beside libarchive's bsdtar and unrar-free on the one real RAR
# file Debian ships (no tool in Debian main writes RAR): AFL++'s test case
# small_archive.rar, 230 bytes. Being that small, it is damaged every way:
# cut at every length, and every single bit flipped.
#   bash bench/rar_damage.sh [build]
# Needs: apt-get, dpkg-deb, python3, libarchive-tools, unrar-free.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_missing.sh libarchive-tools unrar-free
build="${1:-build}"
inspect="$(pwd)/$build/bin/tavrel-inspect"
work=$(mktemp -d)
[ -n "${TAVREL_KEEP_WORK:-}" ] && echo "work: $work" >&2 || trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download afl++-doc > /dev/null 2>&1 && dpkg-deb -x afl++-doc_*.deb tree)
original=$(find "$work/tree" -name small_archive.rar | head -1)
mkdir -p "$work/files"
python3 - "$original" "$work/files" <<'PY'
import os, sys
data = open(sys.argv[1], "rb").read()
out = sys.argv[2]
open(os.path.join(out, "sound.rar"), "wb").write(data)
for n in range(1, len(data)):
    open(os.path.join(out, f"cut-{n:03}.rar"), "wb").write(data[:n])
for p in range(len(data)):
    for bit in range(8):
        b = bytearray(data); b[p] ^= 1 << bit
        open(os.path.join(out, f"flip-{p:03}-{bit}.rar"), "wb").write(bytes(b))
PY
files=("$work"/files/*.rar)
start=$(date +%s.%N)
"$inspect" "${files[@]}" > "$work/ours.jsonl"
ours_s=$(python3 -c "print($(date +%s.%N) - $start)")
start=$(date +%s.%N)
: > "$work/theirs"
for f in "${files[@]}"; do
    rm -rf "$work/x" && mkdir "$work/x"
    list=ok; bsdtar -tf "$f" > /dev/null 2>&1 || list=fails
    data=ok; bsdtar -xOf "$f" > /dev/null 2>&1 || data=fails
    unrar=ok; (cd "$work/x" && unrar -x -f "$f" > /dev/null 2>&1) || unrar=fails
    echo "$(basename "$f") $list $data $unrar" >> "$work/theirs"
done
tools_s=$(python3 -c "print($(date +%s.%N) - $start)")
python3 - "$work/ours.jsonl" "$work/theirs" "$ours_s" "$tools_s" <<'PY'
import collections, json, os, sys
ours = {}
for line in open(sys.argv[1]):
    d = json.loads(line)
    ours[os.path.basename(d["file"])] = (d["integrity"]["Scan:Status"], d["integrity"].get("Scan:ErrorMessage", ""))
theirs = {l.split()[0]: l.split()[1:] for l in open(sys.argv[2])}
tools = ["bsdtar -tf", "bsdtar -xOf", "unrar-free -x"]
print("| copies | count | tavrel flags | " + " | ".join(f"{t} fails" for t in tools) + " |")
print("|---|---|---|" + "---|" * len(tools))
for kind in ("sound", "cut", "flip"):
    names = [n for n in ours if n.startswith(kind)]
    row = [sum(ours[n][0] != "HEALTHY ✅" for n in names)]
    row += [sum(theirs[n][i] == "fails" for n in names) for i in range(len(tools))]
    print(f"| {kind} | {len(names)} | " + " | ".join(map(str, row)) + " |")
print()
missed = sorted(n for n in ours if not n.startswith("sound") and ours[n][0] == "HEALTHY ✅")
caught_by_tool = [n for n in missed if "fails" in theirs[n]]
print(f"damaged copies tavrel passes: {len(missed)}; of those, some tool fails: {len(caught_by_tool)} "
      f"({', '.join(caught_by_tool[:12])}{' …' if len(caught_by_tool) > 12 else ''})")
ours_only = sorted(n for n in ours if ours[n][0] != "HEALTHY ✅" and "fails" not in theirs[n])
print(f"flagged by tavrel and passed by all three tools: {len(ours_only)} "
      f"({', '.join(f'{n}: {ours[n][1]}' for n in ours_only[:6])}{' …' if len(ours_only) > 6 else ''})")
words = collections.Counter(ours[n][1] for n in ours if ours[n][0] != "HEALTHY ✅")
print("tavrel's words, most common: " + "; ".join(f"{w} ({c})" for w, c in words.most_common(5)))
n = len(ours)
print(f"time per file: tavrel-inspect {1000 * float(sys.argv[3]) / n:.2f} ms (all {n} in one run), "
      f"the three tools together {1000 * float(sys.argv[4]) / n:.2f} ms")
PY
