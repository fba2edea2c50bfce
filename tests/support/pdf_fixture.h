#pragma once

#include "support/console_capture.h"

// PDF files for tests: hand-built ones where the exact objects matter (the
// information dictionary's order, no dictionary, no pages), and ones written
// by Qt's own PDF writer.

#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace pdf_fixture {

// A classic PDF with a correct cross-reference table. `objects` are the
// bodies of objects 1, 2, ... ; object 1 must be the catalog. `trailer_extra`
// goes into the trailer dictionary (an /Info reference, for example).
inline std::string build(const std::vector<std::string>& objects, const std::string& trailer_extra = "")
{
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer_extra +
           ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string stream(const std::string& content)
{
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// One page showing `text`; `extra_objects` follow as objects 6, 7, ...
inline std::string one_page(const std::string& text, const std::vector<std::string>& extra_objects = {},
                            const std::string& trailer_extra = "")
{
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        stream("BT /F1 12 Tf 20 100 Td (" + text + ") Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    objects.insert(objects.end(), extra_objects.begin(), extra_objects.end());
    return build(objects, trailer_extra);
}

// A PDF of `pages` pages written by QPdfWriter, page n showing "Page n".
inline void write_with_qt(const std::string& path, int pages)
{
    QPdfWriter writer(QString::fromStdString(path));
    writer.setTitle("Written by Qt");
    QPainter painter(&writer);
    for (int n = 1; n <= pages; ++n) {
        if (n > 1)
            writer.newPage();
        painter.drawText(200, 400, QStringLiteral("Page %1").arg(n));
    }
    painter.end();
}

// A PDF 1.5 whose font (object 6) lives in an object stream (object 5),
// found through a cross-reference stream (object 7). `damaged` gives the
// object stream a Flate filter over bytes that are not Flate data.
inline std::string with_object_stream(bool damaged)
{
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string header = "6 0 ";
    const std::string packed = damaged ? std::string("this is not flate data at all, only words") : header + font;
    const std::string content = "BT /F1 12 Tf 20 100 Td (Packed) Tj ET";
    std::vector<std::string> bodies{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        " /Resources << /Font << /F1 6 0 R >> >> >>",
        stream(content),
        "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + (damaged ? " /Filter /FlateDecode" : "") +
            " /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream",
    };
    std::string out = "%PDF-1.5\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Rows of /W [1 4 2]: type, offset or object stream, generation or index.
    const auto row = [](unsigned type, std::size_t field, unsigned second) {
        std::string r(1, static_cast<char>(type));
        for (int shift = 24; shift >= 0; shift -= 8)
            r.push_back(static_cast<char>((field >> shift) & 0xFF));
        r.push_back(static_cast<char>((second >> 8) & 0xFF));
        r.push_back(static_cast<char>(second & 0xFF));
        return r;
    };
    std::string rows = row(0, 0, 0xFFFF);
    for (const std::size_t offset : offsets)
        rows += row(1, offset, 0);
    rows += row(2, 5, 0);     // object 6: first in object stream 5
    rows += row(1, xref, 0);  // object 7: this stream
    out += "7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) +
           " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A classic PDF of `pages` pages, page n showing "Page n", one shared font.
inline std::string many_pages(int pages)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int n = 1; n <= pages; ++n) {
        const int page = 4 + 2 * (n - 1);
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        objects.push_back(stream("BT /F1 12 Tf 20 100 Td (Page " + std::to_string(n) + ") Tj ET"));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return build(objects);
}

using ::console_output_of;

}  // namespace pdf_fixture
