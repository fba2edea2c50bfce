// Writes the table by which core lower-cases text without Qt: every code
// point whose QString::toLower() differs from it, with that lower-case form
// (one code point, or a few for U+0130), as a C++ header. Built and run at
// build time against the Qt the rest of the program uses, so that core's
// lower-casing and Qt's give the same text.
//
//   make_lower_case_table OUTPUT.h

#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

struct Mapping {
    char32_t code_point;
    QList<uint> lower;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.h\n", argv[0]);
        return 2;
    }
    std::vector<Mapping> mappings;
    qsizetype longest = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)  // no scalar value; UTF-8 cannot hold it
            continue;
        const QString text = QString::fromUcs4(&c, 1);
        const QString lower = text.toLower();
        if (lower == text)
            continue;
        mappings.push_back({c, lower.toUcs4()});
        longest = std::max(longest, lower.toUcs4().size());
    }

    const std::filesystem::path out = argv[1];
    const std::filesystem::path partial = out.string() + ".part";
    {
        std::ofstream file(partial);
        file << "// Made by tools/make_lower_case_table.cpp from Qt " << QT_VERSION_STR
             << " at build time.\n"
                "#pragma once\n\n"
                "#include <cstddef>\n\n"
                "namespace tavrel::lower_case_table {\n\n"
                "inline constexpr std::size_t longest = "
             << longest
             << ";\n\n"
                "// Sorted by code point; each lower-case form fills `length` slots.\n"
                "struct Entry {\n"
                "    char32_t code_point;\n"
                "    unsigned char length;\n"
                "    char32_t lower[longest];\n"
                "};\n\n"
                "inline constexpr Entry entries[] = {\n";
        for (const Mapping& m : mappings) {
            file << "    {0x" << std::hex << static_cast<unsigned>(m.code_point) << ", " << std::dec
                 << m.lower.size() << ", {";
            for (qsizetype i = 0; i < m.lower.size(); ++i)
                file << (i ? ", 0x" : "0x") << std::hex << m.lower[i] << std::dec;
            file << "}},\n";
        }
        file << "};\n\n}  // namespace tavrel::lower_case_table\n";
        if (!file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", partial.c_str());
            return 1;
        }
    }
    // A build stopped half-way leaves no half-written table behind.
    std::filesystem::rename(partial, out);
    return 0;
}
