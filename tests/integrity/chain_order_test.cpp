#include "integrity/integrity.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

// Which link of the registered chain takes a file, told by the verdict it
// leaves: the first link that lists the key wins, and a false flag passes its
// link by as if the key were not listed.
TEST(ChainOrder, FirstListedLinkTakesTheFile)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* content;
        tavrel::Availability flags;
        const char* status;
        const char* detail;  // the analysis or error text
    };
    const Case cases[] = {
        {"app.ts", "const x: number = 1;\n", {}, "CORRUPT ❌", "No valid media streams found."},
        {"data.json", "{\"a\": [1, 2]}", {}, "HEALTHY ✅", "JSON fully parses without syntax errors."},
        {"bom.json", "\xEF\xBB\xBF{}", {}, "SYNTAX ERROR ❌", nullptr},
        {"bad.json", "{\"a\": \"\xFF\"}", {}, "SYNTAX ERROR ❌", nullptr},
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", {}, "HEALTHY ✅",
         "Plaintext UTF-8 encoding valid."},
        {"book.xltm", "PK", {}, "UNSUPPORTED FORMAT 🔍", nullptr},
        {"letter.docx", "PK", {false, true}, "UNSUPPORTED FORMAT 🔍", nullptr},
        {"config.toml", "a = 1", {true, false}, "UNSUPPORTED FORMAT 🔍", nullptr},
        {"config.toml", "a = 1", {}, "HEALTHY ✅", "TOML parsed without errors."},
        {"PHOTO.JPG", "not a jpeg", {}, "CORRUPT ❌", nullptr},
        {"table.csv", "a,\xFF\n", {}, "ENCODING ERROR ⚠️", nullptr},
        {"notes.md", "# Title\n", {}, "HEALTHY ✅", "Plaintext UTF-8 encoding valid."},
        {"archive.gz", "plain text, not gzip", {}, "CORRUPT ❌", nullptr},
    };
    for (const Case& c : cases) {
        const auto report = tavrel::run_integrity_engine(dir.write(c.name, c.content), c.flags);
        EXPECT_EQ(*report.find("Scan:Status"), c.status) << c.name;
        if (c.detail) {
            const std::string* analysis = report.find("Analysis:Structure Matrix");
            const std::string* error = report.find("Scan:ErrorMessage");
            EXPECT_EQ(analysis ? *analysis : error ? *error : "", c.detail) << c.name;
        }
    }
}
