#!/usr/bin/env bash
# How many files of the generated corpus reach each evidence level, by
# extension, for the sound originals and for their damaged copies (cut
# short or overwritten by the generator). Then one byte in the middle of
# every sound original is flipped: a level that claims checksums must
# catch every such copy, while "Structure only" files pass it unseen.
# A failed verdict counts as failed. Prints Markdown tables and writes
# bench/results/evidence.md.
#
#   bash bench/evidence.sh [COPIES]     (default 2 copies of every sample)
set -euo pipefail
cd "$(dirname "$0")/.."
copies=${1:-2}
bin=${TAVREL_BUILD_DIR:-build}/bin
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
QT_QPA_PLATFORM=offscreen "$bin/tavrel-make-corpus" "$corpus" "$copies" >/dev/null 2>&1
mkdir "$corpus/flipped"
for f in "$corpus"/*; do
  [ -f "$f" ] || continue
  case "$(basename "$f")" in damaged-*) continue ;; esac
  python3 - "$f" "$corpus/flipped/$(basename "$f")" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
if data:
    data[len(data) // 2] ^= 0x5A
open(sys.argv[2], "wb").write(data)
PY
done
files=$(find "$corpus" -type f | sort)
# shellcheck disable=SC2086  # the generator's names hold no spaces
{ "$bin/tavrel-inspect" $files 2>/dev/null || true; } | python3 -c '
import collections, json, sys
levels = ["Checksums verified", "Fully decoded, no checksum", "Fully parsed, no checksum",
          "Structure only", "Partly read", "Not examined", "failed"]
def level_of(report):
    # A failed verdict may say what was proved before the failure; it is
    # counted as failed all the same.
    if "Scan:ErrorMessage" in report["integrity"]:
        return "failed"
    row = report["integrity"].get("Scan:Evidence", "")
    return next((l for l in levels if row.startswith(l)), "failed")
by_type = collections.defaultdict(collections.Counter)
total = collections.Counter()
original_level = {}
flipped = []
for line in sys.stdin:
    report = json.loads(line)
    path = report["file"]
    name = path.rsplit("/", 1)[-1]
    if "/flipped/" in path:
        flipped.append((name, report))
        continue
    kind = name.rsplit(".", 1)[-1].lower() if "." in name else "(none)"
    group = "damaged copies" if name.startswith("damaged-") else "originals"
    level = level_of(report)
    if group == "originals":
        original_level[name] = level
    by_type[(group, kind)][level] += 1
    total[group, level] += 1
for group in ("originals", "damaged copies"):
    print("\n" + group + "\n")
    print("| type | " + " | ".join(levels) + " |")
    print("|" + "---|" * (len(levels) + 1))
    for g, kind in sorted(by_type):
        if g == group:
            print("| " + kind + " | " + " | ".join(str(by_type[g, kind][l] or "") for l in levels) + " |")
    print("| **all** | " + " | ".join(str(total[group, l]) for l in levels) + " |")
print("\none byte flipped in the middle of each original, by the original'"'"'s level\n")
print("| level of the original | copies | still healthy | flagged |")
print("|---|---|---|---|")
outcome = collections.defaultdict(collections.Counter)
for name, report in flipped:
    healthy = report["integrity"].get("Scan:Status", "").startswith("HEALTHY")
    outcome[original_level.get(name, "failed")]["healthy" if healthy else "flagged"] += 1
for level in levels:
    if outcome[level]:
        c = outcome[level]
        h, f = c["healthy"], c["flagged"]
        print("| %s | %d | %d | %d |" % (level, h + f, h, f))
' | tee bench/results/evidence.md
