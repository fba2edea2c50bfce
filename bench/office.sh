#!/usr/bin/env bash
# Time and peak memory of the workbook and word-processing paths (block and
# check together): opening a workbook must cost the same whatever the size of
# its sheets, and a document with a huge body is read as a stream.
#   TAVREL_BUILD_DIR=build bash scripts/build.sh && bash bench/office.sh [build] [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
inspect="${1:-build}/bin/tavrel-inspect"
rows=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

types='<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>'
rel='http://schemas.openxmlformats.org/officeDocument/2006/relationships'
package_rels() {
    echo "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"$rel/officeDocument\" Target=\"$1\"/></Relationships>"
}

# A workbook of one sheet with `count` rows.
workbook() {
    local dir=$work/$1 count=$2
    mkdir -p "$dir/_rels" "$dir/xl/_rels" "$dir/xl/worksheets"
    echo "$types" > "$dir/[Content_Types].xml"
    package_rels xl/workbook.xml > "$dir/_rels/.rels"
    echo "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"$rel\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>" > "$dir/xl/workbook.xml"
    echo "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"$rel/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>" > "$dir/xl/_rels/workbook.xml.rels"
    {
        echo '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
        seq 1 "$count" | awk '{printf "<row r=\"%d\"><c r=\"A%d\"><v>%d</v></c><c r=\"B%d\" t=\"inlineStr\"><is><t>row %d</t></is></c></row>\n", $1, $1, $1, $1, $1}'
        echo '</sheetData></worksheet>'
    } > "$dir/xl/worksheets/sheet1.xml"
    (cd "$dir" && zip -qr "../$1.xlsx" .)
    rm -rf "$dir"
}

# A document of `count` paragraphs.
document() {
    local dir=$work/$1 count=$2
    mkdir -p "$dir/_rels" "$dir/word"
    echo "$types" > "$dir/[Content_Types].xml"
    package_rels word/document.xml > "$dir/_rels/.rels"
    {
        echo '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
        seq 1 "$count" | awk '{printf "<w:p><w:r><w:t>Paragraph %d holds</w:t><w:tab/><w:t>a few words</w:t></w:r></w:p>\n", $1}'
        echo '<w:sectPr/></w:body></w:document>'
    } > "$dir/word/document.xml"
    (cd "$dir" && zip -qr "../$1.docx" .)
    rm -rf "$dir"
}

workbook small 10
workbook big "$rows"
document small 10
document big "$rows"

for file in small.xlsx big.xlsx small.docx big.docx; do
    printf '%-11s %8s  ' "$file" "$(du -h "$work/$file" | cut -f1)"
    /usr/bin/time -f 'peak %M KB, %e s' "$inspect" "$work/$file" > /dev/null
done
if command -v hyperfine > /dev/null; then
    hyperfine --warmup 1 "$inspect $work/small.xlsx" "$inspect $work/big.xlsx"
fi
