/*
 * Drives describe_file with a small table of its own, so that selection, order and failure
 * handling can be seen without real parsers. A row's keys and its availability check decide
 * whether it runs, and its function writes straight into the shared tag map. Whatever it throws is
 * recorded under the row's error key, and the rows after it still get their turn.
 */
#include "engine/engine.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

constexpr std::string_view TEXT_KEYS[] = {"txt", "md"};
constexpr std::string_view DOC_KEYS[] = {"docx"};

void writes_two_then_fails(tavrel::FileContext&, tavrel::TagMap& tags)
{
    tags.set("First:One", "1");
    tags.set("First:Two", "2");
    throw std::runtime_error("library says no");
}

void writes_text(tavrel::FileContext&, tavrel::TagMap& tags) { tags.set("Text:Seen", "yes"); }
void writes_doc(tavrel::FileContext&, tavrel::TagMap& tags) { tags.set("DOCX:Seen", "yes"); }
// An int has no what() to quote, so the recorded text is the fixed "unknown failure".
void throws_non_standard(tavrel::FileContext&, tavrel::TagMap&) { throw 42; }

bool docx_flag(const tavrel::Availability& flags) { return flags.has_docx; }

// An empty key list takes every file, and a null check means that no flag is consulted. Two rows
// share docx to show that a match does not end the search.
const tavrel::FormatBlock TABLE[] = {
    {"every file", {}, nullptr, writes_two_then_fails, "ParserWarning:First"},
    {"text", TEXT_KEYS, nullptr, writes_text, "ParserError:Text"},
    {"doc", DOC_KEYS, docx_flag, writes_doc, "ParserError:DOCX"},
    {"doc again", DOC_KEYS, nullptr, throws_non_standard, "ParserError:Again"},
};

// What the blocks wrote: the frame's own File and Identification groups left out.
std::vector<std::pair<std::string, std::string>> entries_after_file_group(const tavrel::TagMap& tags)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : tags)
        if (!entry.first.starts_with("File:") && !entry.first.starts_with("Identification:"))
            out.push_back(entry);
    return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(Dispatch, AFailedBlockKeepsItsEntriesAndTheNextRowsStillRun)
{
    TempDir dir;
    const auto tags = tavrel::describe_file(dir.write("notes.TXT", "hi"), {}, TABLE);
    // The order is part of the check: the two entries written before the throw stay, the warning
    // follows them, and the text row comes last. The upper-case suffix TXT still matches the key
    // txt.
    EXPECT_EQ(entries_after_file_group(tags),
              (Entries{{"First:One", "1"}, {"First:Two", "2"},
                       {"ParserWarning:First", "library says no"}, {"Text:Seen", "yes"}}));
}

TEST(Dispatch, AvailabilityFlagSkipsItsRowWithoutATrace)
{
    TempDir dir;
    const auto doc = dir.write("letter.docx", "PK");
    const auto with = tavrel::describe_file(doc, {true, true}, TABLE);
    EXPECT_EQ(entries_after_file_group(with),
              (Entries{{"First:One", "1"}, {"First:Two", "2"},
                       {"ParserWarning:First", "library says no"}, {"DOCX:Seen", "yes"},
                       {"ParserError:Again", "unknown failure"}}));
    // Only the third row asks for the docx flag. The fourth has the same key but no check, so it
    // runs and fails as before.
    const auto without = tavrel::describe_file(doc, {false, true}, TABLE);
    EXPECT_FALSE(without.contains("DOCX:Seen"));
    EXPECT_TRUE(without.contains("ParserError:Again"));
}

TEST(Dispatch, RowsSelectByExtensionKeyOnly)
{
    TempDir dir;
    const auto tags = tavrel::describe_file(dir.write("notes.json.md5", "{}"), {}, TABLE);
    EXPECT_FALSE(tags.contains("Text:Seen"));
    EXPECT_EQ(*tags.find("File:FileTypeExtension"), "md5");
}

TEST(Dispatch, RegisteredTableIsTheDefault)
{
    TempDir dir;
    const auto file = dir.write("plain.bin", "x");
    EXPECT_EQ(tavrel::describe_file(file), tavrel::describe_file(file, {}, tavrel::format_blocks()));
}
