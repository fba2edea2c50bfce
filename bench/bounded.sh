#!/usr/bin/env bash
# Hostile inputs of bounded-looking size: each file is made in a temporary
# folder, then `tavrel-inspect --preview` runs on it once under
# /usr/bin/time -v; the line shows wall time, peak memory and the verdict.
#   bash bench/bounded.sh [BUILD_DIR] [GIB]   (GIB: size of the bombs, default 3)
set -euo pipefail
BUILD=${1:-build}
GIB=${2:-3}
INSPECT=$(realpath "$BUILD/bin/tavrel-inspect")
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
cd "$TMP"

python3 - "$GIB" <<'PY'
import sys, zipfile
gib = int(sys.argv[1])
size = gib << 30
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
def package(name, main, main_type, ctype, parts):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml",
            '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            f'<Override PartName="/{main}" ContentType="{ctype}"/></Types>')
        z.writestr("_rels/.rels",
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="{main}"/></Relationships>')
        for part, pieces in parts:
            with z.open(part, "w", force_zip64=True) as f:
                for piece in pieces:
                    f.write(piece)
def repeated(unit, total):
    block = unit * ((1 << 20) // len(unit))
    for _ in range(total // len(block)):
        yield block
DOC = "word/document.xml"
DOCX = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
def docx(name, head, filler, tail):
    package(name, DOC, "", DOCX, [(DOC, [head.encode(), *filler, tail.encode()])])
docx("whitespace.docx", f'<w:document {W}><w:body>', repeated(b" ", size), '</w:body></w:document>')
docx("text.docx", f'<w:document {W}><w:body><w:p><w:r><w:t>', repeated(b"a", size), '</w:t></w:r></w:p></w:body></w:document>')
docx("attribute.docx", f'<w:document {W}><w:body><w:p w:x="', repeated(b"a", size), '"/></w:body></w:document>')
docx("paragraphs.docx", f'<w:document {W}><w:body>', repeated(b"<w:p/>", 6 * 10**7), '</w:body></w:document>')
S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
with zipfile.ZipFile("whitespace.xlsx", "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr("xl/workbook.xml", f'<workbook {S} {R}><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
        f.write(f'<worksheet {S}><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>'.encode())
        for block in repeated(b" ", size):
            f.write(block)
        f.write(b'</t></is></c></row></sheetData></worksheet>')
with open("deep.json", "w") as f:
    f.write("[" * (100 << 20))
PY
for name in sparse.json sparse.toml; do truncate -s "${GIB}G" "$name"; done
truncate -s 8G sparse.txt

printf '| file | bytes | wall s | peak MB | verdict |\n|---|---:|---:|---:|---|\n'
for file in whitespace.docx text.docx attribute.docx paragraphs.docx whitespace.xlsx \
            sparse.json sparse.toml deep.json sparse.txt; do
    /usr/bin/time -v -o time.txt "$INSPECT" --preview "$file" > out.json
    wall=$(awk -F': ' '/Elapsed/ {print $2}' time.txt | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
    peak=$(awk -F': ' '/Maximum resident/ {printf "%.0f", $2/1024}' time.txt)
    verdict=$(python3 -c 'import json,sys; d=json.load(open("out.json")); print(d["integrity"]["Scan:Status"], "|", d["integrity"].get("Scan:ErrorMessage", "")[:70])')
    printf '| %s | %s | %s | %s | %s |\n' "$file" "$(stat -c %s "$file")" "$wall" "$peak" "$verdict"
done
