/*
 * Runs describe_file with its registered table on real files and a folder, then looks at which
 * format groups or parser failures appear. Several contents are deliberately not what the name
 * promises, so the key of the resulting ParserError tells which row was chosen.
 */
#include "engine/engine.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <set>

namespace {

// The groups a file's entries fall in, besides the File and Identification
// groups and the media block's, which every file gets.
std::set<std::string> format_groups(const tavrel::TagMap& tags)
{
    std::set<std::string> groups;
    // Parser keys are kept whole because the part after the colon tells which row failed. Cut to
    // the group, ParserError:TAR and ParserError:DOCX would look the same.
    for (const auto& [key, value] : tags) {
        const std::string group(tavrel::split_key(key).group);
        if (group != "File" && group != "Identification" && group != "Codec" && group != "Composite")
            groups.insert(key.starts_with("Parser") ? key : group);
    }
    return groups;
}

}  // namespace

TEST(DispatchOrder, TheExtensionKeyAloneSelectsTheRow)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* content;
        tavrel::Availability flags;
        std::set<std::string> groups;
    };
    // Only the last suffix counts in notes.json.txt, and the leading dot of .gitignore selects no
    // format. A false flag leaves an empty set, whereas the same letter.docx with default flags
    // records an error.
    const Case cases[] = {
        {"notes.json.txt", "{}", {}, {"Text"}},
        {"data.json", "{}", {}, {"JSON"}},
        {"README", "plain", {}, {}},
        {".gitignore", "build/", {}, {}},
        {"letter.docx", "not a zip", {false, true}, {}},
        {"letter.docx", "not a zip", {}, {"ParserError:DOCX"}},
        {"config.toml", "a = 1", {true, false}, {}},
        {"backup.tar.gz", "not gzip", {}, {"ParserError:TAR"}},
        {"drawing.svg", "<svg/>", {}, {"ParserError:Image"}},
        {"book.xltm", "not a zip", {}, {"ParserError:ExcelMetadata"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_groups(tavrel::describe_file(dir.write(c.name, c.content), c.flags)), c.groups)
            << c.name;
}

TEST(DispatchOrder, AFolderRunsItsRowAndRecordsTheFailure)
{
    TempDir dir;
    const std::string folder = dir.path("photos.zip");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    const auto tags = tavrel::describe_file(folder);
    EXPECT_EQ(tags.find("File:FilePermissions")->front(), 'd');
    EXPECT_TRUE(tags.contains("ParserError:ZIP"));
    EXPECT_TRUE(tags.contains("ParserWarning:MediaInfo"));
}
