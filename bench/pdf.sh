#!/usr/bin/env bash
# PDF check: verdicts on real documentation PDFs from Debian packages and on
# damaged copies of them (fixed seed), side by side with `qpdf --check`; the
# time and peak memory of a 100 000-page PDF against pdftotext, pdfinfo and
# qpdf; the peak memory of a page of a million unbalanced graphics-state saves
# and of a page whose content inflates to 1 GiB.
# Usage: bash bench/pdf.sh [BUILD_DIR]   (writes bench/results/pdf.md)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
inspect=$build/bin/tavrel-inspect
work=${TMPDIR:-/tmp}/tavrel-pdf-bench
out=$here/results/pdf.md
mkdir -p "$work/debs" "$work/x" "$work/real" "$here/results"

# Real PDFs nobody here crafted: the documentation and test pages of eight
# Debian packages, from pdfTeX, Ghostscript, Acrobat Distiller, LibreOffice
# and cairo.
(cd "$work/debs" && apt-get download gnuplot-doc asymptote-doc fonts-linuxlibertine octave-doc \
  texlive-fonts-recommended-doc ghostscript-doc r-doc-pdf cups-filters >/dev/null)
for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$work/x"; done
find "$work/x" -name '*.pdf.gz' -type f -exec gunzip -kf {} \;
find "$work/x" -name '*.pdf' -type f | sort | while read -r f; do
  b=$(basename "$f"); [ -e "$work/real/$b" ] || cp "$f" "$work/real/$b"; done
rm -rf "$work/dmg" && python3 "$here/pdf_damage.py" "$work/dmg" 4 "$work"/real/*.pdf

"$inspect" "$work"/real/*.pdf "$work"/dmg/*.pdf > "$work/tavrel.jsonl" 2> "$work/tavrel.stderr"
for f in "$work"/real/*.pdf "$work"/dmg/*.pdf; do
  set +e; qpdf --check "$f" >/dev/null 2>&1; echo "$? $f"; set -e
done > "$work/qpdf.txt"

python3 - "$work" > "$out" <<'PY'
import collections, json, os, sys
work = sys.argv[1]
kind = lambda p: "sound" if "/real/" in p else os.path.basename(p).split("-")[0]
total, corrupt, warned, qany, qerr, qnew = (collections.Counter() for _ in range(6))
# qpdf also warns about sound files (linearization hints, duplicate keys);
# a damaged copy of such a file is "not clean" whatever the damage did.
qrc = {os.path.basename(p.strip()): rc for rc, p in (l.split(" ", 1) for l in open(f"{work}/qpdf.txt"))}
for line in open(f"{work}/tavrel.jsonl"):
    d = json.loads(line); k = kind(d["file"]); total[k] += 1
    status = d["integrity"]["Scan:Status"]
    corrupt[k] += "CORRUPT" in status
    warned[k] += "CORRUPT" not in status and "Scan:Warning" in d["integrity"]
for line in open(f"{work}/qpdf.txt"):
    rc, path = line.split(" ", 1); k = kind(path.strip())
    qany[k] += rc != "0"; qerr[k] += rc == "2"
    original = os.path.basename(path.strip()).split("-", 2)[-1]
    qnew[k] += rc != "0" and (k == "sound" or qrc.get(original) == "0")
print("| files | count | tavrel CORRUPT | tavrel HEALTHY with Scan:Warning | qpdf --check not clean (exit 2 or 3) | qpdf --check errors (exit 2) | qpdf --check not clean, original clean |")
print("|:---|---:|---:|---:|---:|---:|---:|")
for k in ["sound", "cut", "random", "zero", "flip"]:
    n = total[k]; pct = lambda v: f"{v} ({100 * v / n:.0f} %)"
    print(f"| {k} | {n} | {pct(corrupt[k])} | {pct(warned[k])} | {pct(qany[k])} | {pct(qerr[k])} | {pct(qnew[k])} |")
stderr = os.path.getsize(f"{work}/tavrel.stderr")
print(f"\ntavrel-inspect wrote {stderr} bytes to standard error.")
PY

# 100 000 pages, one content stream each.
python3 "$here/pdf_pages.py" "$work/pages.pdf" 100000
run() { /usr/bin/time -f "| \`$1\` | %e s | %M KB |" "${@:2}" >/dev/null 2>>"$out.tmp" || true; }
: > "$out.tmp"
run "tavrel-inspect (metadata + integrity)" "$inspect" "$work/pages.pdf"
run "pdftotext" pdftotext "$work/pages.pdf" /dev/null
run "pdfinfo" pdfinfo "$work/pages.pdf"
run "qpdf --check" qpdf --check "$work/pages.pdf"
# One page that saves the graphics state a million times and never restores it.
python3 - "$work/saves.pdf" <<'PY'
import sys
content = b"q " * 1000000
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"]
out, offs = b"%PDF-1.4\n", []
for i, o in enumerate(objs):
    offs.append(len(out)); out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
x = len(out)
out += b"xref\n0 5\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offs)
out += b"trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % x
open(sys.argv[1], "wb").write(out)
PY
run "tavrel-inspect, 10^6 unbalanced q" "$inspect" "$work/saves.pdf"
run "pdftotext, 10^6 unbalanced q" pdftotext "$work/saves.pdf" /dev/null
# A 1 MB file whose one page's content inflates to 1 GiB of spaces; one
# worker, so that the peak is that worker's.
python3 - "$work/inflating.pdf" <<'PY'
import sys, zlib
packer, blank = zlib.compressobj(9), b" " * (1 << 20)
data = b"".join(packer.compress(blank) for _ in range(1024)) + packer.flush()
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"]
out, offs = b"%PDF-1.4\n", []
for i, o in enumerate(objs):
    offs.append(len(out)); out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
x = len(out)
out += b"xref\n0 5\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offs)
out += b"trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % x
open(sys.argv[1], "wb").write(out)
PY
run "tavrel-inspect --jobs 1, content inflating to 1 GiB" "$inspect" --jobs 1 "$work/inflating.pdf"
run "pdftotext, content inflating to 1 GiB" pdftotext "$work/inflating.pdf" /dev/null
run "qpdf --check, content inflating to 1 GiB" qpdf --check "$work/inflating.pdf"
{ echo; echo "| command, 100 000-page PDF ($(stat -c %s "$work/pages.pdf") bytes) | time | peak memory |"
  echo "|:---|---:|---:|"; cat "$out.tmp"; } >> "$out"
rm -f "$out.tmp"
cat "$out"
