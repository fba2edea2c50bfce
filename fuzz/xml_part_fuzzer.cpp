// An OOXML package part read as a token stream and by the readers built on
// it. The input's first byte picks the part, the rest is its XML: the first
// sheet, the shared strings or the styles of a workbook, a document's main
// part, the core properties, or a lone part read token by token. The part
// goes into a stored ZIP beside fixed, valid companions.

#include "fuzz_support.h"

#include "core/utf8.h"
#include "ooxml_fixture.h"
#include "formats/ooxml/document_reader.h"
#include "formats/ooxml/workbook_reader.h"
#include "readers/xml_part_stream.h"

#include <zlib.h>

using namespace tavrel;
using namespace tavrel::fuzz;
using namespace ooxml_fixture;

namespace {

void put(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// `parts` as the members of a ZIP archive, uncompressed, in order.
std::string stored_zip(const Parts& parts)
{
    std::string zip, directory;
    for (const auto& part : parts) {
        const std::string& name = part.first;  // no structured binding: the lambda uses it
        const std::string& content = part.second;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        const auto length = static_cast<std::uint32_t>(content.size());
        const auto offset = static_cast<std::uint32_t>(zip.size());
        const auto fixed = [&](std::string& out) {  // shared by both headers
            put(out, 0, 2);     // flags
            put(out, 0, 2);     // stored
            put(out, 0, 2);     // time
            put(out, 0x21, 2);  // 1980-01-01
            put(out, crc, 4);
            put(out, length, 4);
            put(out, length, 4);
            put(out, static_cast<std::uint32_t>(name.size()), 2);
            put(out, 0, 2);  // extra
        };
        put(zip, 0x04034B50, 4);
        put(zip, 20, 2);
        fixed(zip);
        zip += name;
        zip += content;
        put(directory, 0x02014B50, 4);
        put(directory, 20, 2);
        put(directory, 20, 2);
        fixed(directory);
        put(directory, 0, 2);  // comment
        put(directory, 0, 2);  // disk
        put(directory, 0, 2);  // internal attributes
        put(directory, 0, 4);  // external attributes
        put(directory, offset, 4);
        directory += name;
    }
    const auto directory_offset = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    put(zip, 0x06054B50, 4);
    put(zip, 0, 2);
    put(zip, 0, 2);
    put(zip, static_cast<std::uint32_t>(parts.size()), 2);
    put(zip, static_cast<std::uint32_t>(parts.size()), 2);
    put(zip, static_cast<std::uint32_t>(directory.size()), 4);
    put(zip, directory_offset, 4);
    put(zip, 0, 2);
    return zip;
}

// A first sheet that uses shared strings, styles and dates, so that those
// parts are read when they are the ones fuzzed.
const std::string SHEET = worksheet(
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" s="1"><v>45000.5</v></c><c r="D1" t="s"><v>2</v></c></row>)"
    R"(<row r="3"><c t="b"><v>1</v></c><c r="XFD3" t="inlineStr"><is><t>x</t></is></c></row>)");
const std::string SHARED =
    "<sst " + MAIN_NS + R"( count="3" uniqueCount="3"><si><t>a</t></si><si><r><t>b</t></r></si><si><t>c</t></si></sst>)";
const std::string STYLES = "<styleSheet " + MAIN_NS +
                           R"(><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>)"
                           R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>)";

void read_workbook(const std::string& path)
{
    const WorkbookReader workbook(path);
    workbook.sheet_names();
    workbook.core_properties();
    const auto rows = workbook.first_sheet_rows(201);
    require(rows.size() <= 201, "more rows than asked for");
    for (const auto& row : rows)
        require(row.size() <= 16384, "a row beyond column XFD");
}

void read_document(const std::string& path)
{
    ParagraphCollector paragraphs;
    const DocumentReader document(path, paragraphs);
    require(paragraphs.paragraphs.size() == document.paragraph_count(), "paragraphs counted and handed over differ");
    document.core_properties();
    const DocumentDigest digest = digest_document(path);
    require(digest.paragraph_count == document.paragraph_count(), "the digest counts other paragraphs");
    require(count_code_points(digest.visible_text) <= DOCUMENT_TEXT_CHARS + digest.paragraph_count,
            "the digest keeps more text than the preview shows");
}

void read_tokens(const std::string& path, std::size_t size)
{
    const ZipArchive archive(path);
    XmlPartStream part(archive.open_entry(0), "part.xml");
    // Every token takes at least one byte of the part.
    for (std::size_t tokens = 0;; ++tokens) {
        require(tokens <= size + 1, "more tokens than bytes");
        const auto token = part.next();
        if (token == QXmlStreamReader::EndDocument)
            return;
        require(part.depth() >= 0 && part.depth() <= 4096, "element depth out of range");
        if (part.reader().isStartElement())
            part.attribute("r");
        else if (part.reader().isCharacters())
            part.text_view();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string xml(as_bytes(data + 1, size - 1));
    const std::string core = core_properties({{"dc:title", "t"}});
    Parts parts;
    switch (data[0] % 6) {
    case 0:
        parts = workbook_package({Sheet("one", false, false, xml)}, "xl/workbook.xml", nullptr, "", {SHARED, STYLES, ""});
        break;
    case 1:
        parts = workbook_package({Sheet("one", false, false, SHEET)}, "xl/workbook.xml", nullptr, "", {xml, STYLES, ""});
        break;
    case 2:
        parts = workbook_package({Sheet("one", false, false, SHEET)}, "xl/workbook.xml", nullptr, "", {SHARED, xml, ""});
        break;
    case 3:
        parts = document_package("");
        parts[2].second = xml;  // the main part whole
        break;
    case 4:
        parts = document_package(paragraph({"a"}), &xml);
        break;
    default:
        parts = {{"part.xml", xml}};
        break;
    }
    const MemoryFile file(stored_zip(parts));
    refused([&] {
        if (data[0] % 6 <= 2)
            read_workbook(file.path());
        else if (data[0] % 6 <= 4)
            read_document(file.path());
        else
            read_tokens(file.path(), size);
    });
    return 0;
}
