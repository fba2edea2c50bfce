/*
 * Builds spreadsheet and word-processing packages in memory as ordered lists of part name and
 * bytes, and puts such a list on disk as a ZIP file. The workbook and document builders return the
 * list instead of writing it, so a test can change, drop or add parts before passing it to the
 * writer. Smaller helpers produce the XML strings that the builders join or that a caller passes
 * in. Text is pasted into the markup without escaping, so callers supply it already valid for XML,
 * or deliberately broken.
 */
#pragma once

// OOXML packages for tests, written with libzip from hand-written parts.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace ooxml_fixture {

using Parts = std::vector<std::pair<std::string, std::string>>;

// Writes `parts` as the members of a ZIP archive at `path`, in order.
inline std::string write_zip(const std::string& path, const Parts& parts)
{
    int error = 0;
    // ZIP_TRUNCATE drops the members of an archive already at this path, so a reused path doesn't
    // mix old parts with new ones.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create " + path);
    for (const auto& [name, bytes] : parts) {
        // The final 0 leaves the bytes owned by `parts`: libzip keeps only a pointer and reads it
        // in zip_close, so the strings must stay alive and unchanged until then. Binding by
        // reference matters here, since a copy made per iteration would be gone by that time.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        // A successful add hands the source to the archive, so it is freed here only on failure.
        // Without ZIP_FL_OVERWRITE a repeated name is refused, so a list with duplicate parts ends
        // in the exception.
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name);
        }
    }
    // The file is really written at this point. A failed close leaves the archive open, hence the
    // discard before throwing.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

inline const std::string OFFICE_DOCUMENT =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline const std::string CORE_PROPERTIES =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline const std::string WORKSHEET =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline const std::string CHARTSHEET =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";

// A target is resolved against the folder of the part that owns the relationships: the package
// root for "_rels/.rels", the workbook's folder for the workbook's list.
struct Relationship {
    std::string id, type, target;
};

inline std::string relationships(const std::vector<Relationship>& list)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& r : list)
        xml += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"/>";
    return xml + "</Relationships>";
}

// Only the two extensions are declared, with no entry per part, so a workbook or sheet is typed as
// plain XML and its role shows only through the relationships.
inline std::string content_types()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
}

// A core-properties part holding `elements`, each written as given
// (qualified name, text); dates get the W3CDTF type as producers write them.
inline std::string core_properties(const std::vector<std::pair<std::string, std::string>>& elements)
{
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties")"
        R"( xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/")"
        R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)";
    for (const auto& [name, text] : elements) {
        // Only these two exact names get the type attribute; "dc:title", for one, becomes a bare
        // element.
        const bool date = name == "dcterms:created" || name == "dcterms:modified";
        xml += "<" + name + (date ? " xsi:type=\"dcterms:W3CDTF\"" : "") + ">" + text + "</" + name + ">";
    }
    return xml + "</cp:coreProperties>";
}

// The defaults let a name alone stand for a visible, empty worksheet.
struct Sheet {
    Sheet(std::string name_, bool chart_ = false, bool hidden_ = false, std::string xml_ = {})
        : name(std::move(name_)), chart(chart_), hidden(hidden_), xml(std::move(xml_)) {}
    std::string name;
    bool chart = false;
    bool hidden = false;
    std::string xml;  // the sheet part; an empty worksheet or chart sheet when not given
};

// Parts a workbook may have beside its sheets, each added with its
// relationship from the workbook when not empty.
struct WorkbookExtras {
    std::string shared_strings;
    std::string styles;
    std::string workbook_pr;  // attributes of <workbookPr>, e.g. date1904="1"
};

inline const std::string MAIN_NS = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// A worksheet part holding `sheet_data` (the children of <sheetData>).
inline std::string worksheet(const std::string& sheet_data)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet " + MAIN_NS + "><sheetData>" + sheet_data +
           "</sheetData></worksheet>";
}

// A workbook part `workbook_part` with `sheets`, their relationships part and
// the sheet parts, beside the package relationships. `core` adds a
// core-properties part under `core_part`.
inline Parts workbook_package(const std::vector<Sheet>& sheets, const std::string& workbook_part = "xl/workbook.xml",
                              const std::string* core = nullptr, const std::string& core_part = "docProps/core.xml",
                              const WorkbookExtras& extras = {})
{
    Parts parts{{"[Content_Types].xml", content_types()}};
    std::vector<Relationship> package{{"rId1", OFFICE_DOCUMENT, workbook_part}};
    // A null `core` leaves out both the relationship and the part, which is added at the end under
    // the same test; keep the two in step. A pointer to an empty string still adds both, with an
    // empty part.
    if (core)
        package.push_back({"rId2", CORE_PROPERTIES, core_part});
    parts.emplace_back("_rels/.rels", relationships(package));

    std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
                      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                      "<workbookPr " + extras.workbook_pr + "/>" R"(<bookViews><workbookView/></bookViews><sheets>)";
    std::vector<Relationship> workbook_rels;
    Parts sheet_parts;
    // The folder keeps its slash: "xl/workbook.xml" gives "xl/", and a bare "workbook.xml" gives
    // an empty folder, so its sheets sit at the package root.
    const auto slash = workbook_part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : workbook_part.substr(0, slash + 1);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        // Both kinds share one counter, so a chart sheet in second place is
        // "chartsheets/sheet2.xml" with id "rId2". The relationship keeps this relative target,
        // while the part name gets the folder in front.
        const std::string target = (sheets[i].chart ? "chartsheets/sheet" : "worksheets/sheet") + std::to_string(i + 1) + ".xml";
        xml += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + std::to_string(i + 1) + "\"" +
               (sheets[i].hidden ? " state=\"hidden\"" : "") + " r:id=\"" + id + "\"/>";
        workbook_rels.push_back({id, sheets[i].chart ? CHARTSHEET : WORKSHEET, target});
        sheet_parts.emplace_back(folder + target, !sheets[i].xml.empty() ? sheets[i].xml
                                                  : sheets[i].chart ? "<chartsheet " + MAIN_NS + "/>"
                                                                    : worksheet(""));
    }
    if (!extras.shared_strings.empty()) {
        // Cutting the type at its last slash leaves the common base ending in "/relationships", to
        // which the new kind is added. The worded id can't clash with the numbered sheet ids.
        workbook_rels.push_back({"rIdStrings", OFFICE_DOCUMENT.substr(0, OFFICE_DOCUMENT.rfind('/')) + "/sharedStrings",
                                 "sharedStrings.xml"});
        sheet_parts.emplace_back(folder + "sharedStrings.xml", extras.shared_strings);
    }
    if (!extras.styles.empty()) {
        workbook_rels.push_back({"rIdStyles", OFFICE_DOCUMENT.substr(0, OFFICE_DOCUMENT.rfind('/')) + "/styles",
                                 "styles.xml"});
        sheet_parts.emplace_back(folder + "styles.xml", extras.styles);
    }
    xml += "</sheets></workbook>";
    parts.emplace_back(workbook_part, xml);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", the place where a reader looks for
    // that part's relationships.
    const std::string rels_part = folder + "_rels/" + workbook_part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
    parts.emplace_back(rels_part, relationships(workbook_rels));
    // Sheet parts were collected apart so that they follow the workbook and its relationships in
    // the archive.
    parts.insert(parts.end(), sheet_parts.begin(), sheet_parts.end());
    if (core)
        parts.emplace_back(core_part, *core);
    return parts;
}

// A document package whose body is `body_xml` (the children of w:body).
inline Parts document_package(const std::string& body_xml, const std::string* core = nullptr)
{
    // The document gets no relationships part of its own, so a body using r:id needs one appended
    // to the result. Prefixes other than w, mc and r must be declared inside `body_xml`.
    std::vector<Relationship> package{{"rId1", OFFICE_DOCUMENT, "word/document.xml"}};
    if (core)
        package.push_back({"rId2", CORE_PROPERTIES, "docProps/core.xml"});
    Parts parts{{"[Content_Types].xml", content_types()}, {"_rels/.rels", relationships(package)}};
    parts.emplace_back(
        "word/document.xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
        R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
        R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)" +
            body_xml + "</w:body></w:document>");
    if (core)
        parts.emplace_back("docProps/core.xml", *core);
    return parts;
}

// A paragraph of plain runs, one per text.
inline std::string paragraph(const std::vector<std::string>& runs)
{
    std::string xml = "<w:p>";
    // Each text keeps its own run, so {"Hel", "lo"} tests a word split in two; the preserve
    // attribute keeps spaces at the edges of a run. An empty list gives an empty paragraph.
    for (const auto& text : runs)
        xml += "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
    return xml + "</w:p>";
}

// Belongs last in the body. Sizes are in twentieths of a point: 11906 / 20 = 595.3 wide, A4
// upright.
inline const std::string FINAL_SECTION = "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";

}  // namespace ooxml_fixture
