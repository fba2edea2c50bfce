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

using ::console_output_of;

}  // namespace pdf_fixture
