#include "formats/registry.h"

#include "engine/engine.h"
#include "formats/image/image_family.h"
#include "formats/ooxml/ooxml_family.h"
#include "formats/text/text_family.h"
#include "integrity/integrity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tavrel;

TEST(FormatRegistry, EveryKeyStandsInExactlyOneRow)
{
    std::map<std::string_view, std::string_view> row_of;
    for (const FormatFamily* family : format_families()) {
        EXPECT_FALSE(family->rows.empty()) << family->name;
        for (const FormatRow& row : family->rows) {
            EXPECT_FALSE(row.keys.empty()) << row.name;
            for (std::string_view key : row.keys) {
                const auto [at, fresh] = row_of.emplace(key, row.name);
                EXPECT_TRUE(fresh) << '"' << key << "\" in " << row.name << " and " << at->second;
                EXPECT_EQ(find_format(key), &row) << key;
            }
        }
    }
}

TEST(FormatRegistry, KeysAreWholeAndLowerCase)
{
    for (const char* key : {"jpgx", "JPG", "j", "tar.gz", " txt", "."})
        EXPECT_EQ(find_format(key), nullptr) << key;
}

TEST(FormatRegistry, FamilyNamesAreUnique)
{
    std::set<std::string_view> names;
    for (const FormatFamily* family : format_families())
        EXPECT_TRUE(names.insert(family->name).second) << family->name;
}

// Every handler a family defines is used, by its rows or another family's
// (the every-file blocks by none), and every handler a row uses is one a
// registered family defines.
TEST(FormatRegistry, NoHandlerIsAnOrphan)
{
    std::set<const void*> defined;
    std::set<const void*> used;
    for (const FormatFamily* family : format_families()) {
        for (const BlockHandler* block : family->blocks)
            defined.insert(block);
        for (const CheckHandler* check : family->checks)
            defined.insert(check);
        for (const PreviewHandler* step : family->steps)
            defined.insert(step);
        for (const FormatRow& row : family->rows) {
            if (row.block)
                used.insert(row.block);
            if (row.check)
                used.insert(row.check);
            for (const PreviewHandler* step : row.preview)
                used.insert(step);
        }
    }
    for (const BlockHandler* block : registered_blocks())
        if (block->every_file)
            used.insert(block);
    for (const void* handler : used)
        EXPECT_TRUE(defined.contains(handler)) << "a row uses a handler no family defines";
    for (const BlockHandler* block : registered_blocks())
        EXPECT_TRUE(used.contains(block)) << "block " << block->name << " serves no row";
    for (const CheckHandler* check : registered_checks())
        EXPECT_TRUE(used.contains(check)) << "check " << check->name << " serves no row";
    for (const PreviewHandler* step : registered_steps())
        EXPECT_TRUE(used.contains(step)) << "step " << step->name << " serves no row";
}

// An every-file block would take a row's keys twice; the rows that share a
// handler share its gate.
TEST(FormatRegistry, RowsThatShareAHandlerAgreeOnItsFlag)
{
    for (const FormatFamily* family : format_families()) {
        for (const FormatRow& row : family->rows) {
            if (row.block) {
                EXPECT_FALSE(row.block->every_file) << row.name;
                EXPECT_EQ(flag_of(*row.block), row.available) << row.name;
            }
            if (row.check) {
                EXPECT_EQ(flag_of(*row.check), row.available) << row.name;
            }
            for (const PreviewHandler* step : row.preview)
                EXPECT_EQ(flag_of(*step), step->gated ? row.available : nullptr) << row.name << ": " << step->name;
        }
    }
}

// Two blocks or two checks in one place would leave their order to the
// registry's; each frame's order is the handlers' own.
TEST(FormatRegistry, EachFrameHasOnePlacePerHandler)
{
    std::set<int> blocks;
    for (const BlockHandler* block : registered_blocks())
        EXPECT_TRUE(blocks.insert(block->position).second) << block->name;
    std::set<int> checks;
    for (const CheckHandler* check : registered_checks())
        EXPECT_TRUE(checks.insert(check->position).second) << check->name;
    // A row's steps run in their routing order.
    for (const FormatFamily* family : format_families()) {
        for (const FormatRow& row : family->rows) {
            EXPECT_TRUE(std::is_sorted(row.preview.begin(), row.preview.end(),
                                       [](const PreviewHandler* a, const PreviewHandler* b) { return a->step < b->step; }))
                << row.name;
        }
    }
}

TEST(FormatRegistry, AHandlerGathersTheKeysOfItsRowsInRegistryOrder)
{
    EXPECT_EQ(keys_of(IMAGE_BLOCK),
              (std::vector<std::string_view>{"jpg", "jpeg", "png", "webp", "tiff", "bmp", "gif", "ico", "svg"}));
    EXPECT_EQ(keys_of(WORKBOOK_STEP), (std::vector<std::string_view>{"xlsx", "xlsm"}));
    EXPECT_EQ(flag_of(DOCUMENT_CHECK), &docx_available);
    EXPECT_EQ(flag_of(TEXT_CHECK), nullptr);
    // The text step is never gated, whatever its rows' flags.
    EXPECT_EQ(flag_of(TEXT_STEP), nullptr);
}

TEST(FormatRegistry, EveryKeyTheFramesListIsRegistered)
{
    for (const FormatBlock& block : format_blocks())
        for (std::string_view key : block.extensions)
            EXPECT_NE(find_format(key), nullptr) << block.name << ": " << key;
    for (const IntegrityCheck& link : integrity_checks())
        for (std::string_view key : link.extensions)
            EXPECT_NE(find_format(key), nullptr) << link.name << ": " << key;
}

}  // namespace
