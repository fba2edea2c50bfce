/*
 * Cross-checks the format table against the registered handlers, in both directions. Going down,
 * format_table() gives families, their rows and the rows' keys, and the block, check and step
 * names in a row are looked up among the registered handlers. Going back, keys_of and flag_of
 * gather from the rows what a handler serves and which flag gates it. find_format ties the two
 * together by turning a key into its row.
 */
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
    for (const FormatRows* family : format_table()) {
        EXPECT_FALSE(family->rows.empty()) << family->family;
        for (const FormatRow& row : family->rows) {
            EXPECT_FALSE(row.keys.empty()) << row.name;
            for (std::string_view key : row.keys) {
                // emplace leaves an existing entry alone, so for a repeated key fresh is false and
                // at->second still names the row that claimed it first.
                const auto [at, fresh] = row_of.emplace(key, row.name);
                EXPECT_TRUE(fresh) << '"' << key << "\" in " << row.name << " and " << at->second;
                // Compares addresses: the lookup must return the table's own row, not an equal one
                // elsewhere.
                EXPECT_EQ(find_format(key), &row) << key;
            }
        }
    }
}

TEST(FormatRegistry, KeysAreWholeAndLowerCase)
{
    // The lookup takes a key exactly as it stands: no prefix match (jpgx, j), no case folding
    // (JPG), no trimming ( txt) and no compound extension (tar.gz). Callers have to reduce a file
    // name to its key first.
    for (const char* key : {"jpgx", "JPG", "j", "tar.gz", " txt", "."})
        EXPECT_EQ(find_format(key), nullptr) << key;
}

TEST(FormatRegistry, FamilyNamesAreUniqueAndHandlersHaveRows)
{
    // insert reports false in second when the name is already there, which is how a repeated
    // family name shows.
    std::set<std::string_view> names;
    for (const FormatRows* family : format_table())
        EXPECT_TRUE(names.insert(family->family).second) << family->family;
    // A family that brings handlers has rows in the format table under its name.
    for (const FormatFamily* family : format_families())
        EXPECT_TRUE(names.contains(family->name)) << family->name;
}

// Every handler a family defines is named by some row, its own family's or
// another's (the every-file blocks by none), and every name a row gives is
// one handler's of its kind.
TEST(FormatRegistry, NoHandlerIsAnOrphan)
{
    // Counted per kind, because one name may serve once in each: tar is a block, a check and a
    // preview step. Only a second handler of the same kind is a clash.
    std::map<std::string_view, int> blocks;
    std::map<std::string_view, int> checks;
    std::map<std::string_view, int> steps;
    for (const BlockHandler* block : registered_blocks())
        ++blocks[block->name];
    for (const CheckHandler* check : registered_checks())
        ++checks[check->name];
    for (const PreviewHandler* step : registered_steps())
        ++steps[step->name];
    for (const auto* names : {&blocks, &checks, &steps})
        for (const auto& [name, count] : *names)
            EXPECT_EQ(count, 1) << "two handlers of one kind named " << name;
    // Names collected from the rows here are compared with the registered handlers further down,
    // so a misspelt name fails in the row loop and an unused handler after it.
    std::set<std::string_view> used_blocks;
    std::set<std::string_view> used_checks;
    std::set<std::string_view> used_steps;
    for (const FormatRows* family : format_table()) {
        for (const FormatRow& row : family->rows) {
            // An empty name means the row has no handler of that kind, so it is neither looked up
            // nor counted as used.
            if (!row.block.empty()) {
                EXPECT_TRUE(blocks.contains(row.block)) << row.name << ": block " << row.block;
                used_blocks.insert(row.block);
            }
            if (!row.check.empty()) {
                EXPECT_TRUE(checks.contains(row.check)) << row.name << ": check " << row.check;
                used_checks.insert(row.check);
            }
            for (std::string_view step : row.preview) {
                EXPECT_TRUE(steps.contains(step)) << row.name << ": step " << step;
                used_steps.insert(step);
            }
        }
    }
    // Between two bools, NE means exactly one holds: a block is either named by a row or marked
    // every_file. One that is both fails just as one that is neither.
    for (const BlockHandler* block : registered_blocks())
        EXPECT_NE(used_blocks.contains(block->name), block->every_file) << "block " << block->name;
    for (const CheckHandler* check : registered_checks())
        EXPECT_TRUE(used_checks.contains(check->name)) << "check " << check->name << " serves no row";
    for (const PreviewHandler* step : registered_steps())
        EXPECT_TRUE(used_steps.contains(step->name)) << "step " << step->name << " serves no row";
}

// The rows that name one handler share its gate.
TEST(FormatRegistry, RowsThatShareAHandlerAgreeOnItsFlag)
{
    // The flags are compared as pointers, so rows sharing a handler must point to the same flag;
    // equal values are not enough. nullptr stands for no gate.
    for (const BlockHandler* block : registered_blocks())
        for (std::string_view key : keys_of(*block))
            EXPECT_EQ(find_format(key)->available, flag_of(*block)) << block->name << ": " << key;
    for (const CheckHandler* check : registered_checks())
        for (std::string_view key : keys_of(*check))
            EXPECT_EQ(find_format(key)->available, flag_of(*check)) << check->name << ": " << key;
    // An ungated step must report nullptr even where its rows carry a flag; only a gated one has
    // to match them.
    for (const PreviewHandler* step : registered_steps())
        for (std::string_view key : keys_of(*step))
            EXPECT_EQ(step->gated ? find_format(key)->available : nullptr, flag_of(*step)) << step->name << ": " << key;
}

// Two blocks or two checks in one place would leave their order to the
// registry's; each frame's order is the handlers' own.
TEST(FormatRegistry, EachFrameHasOnePlacePerHandler)
{
    // Positions need only differ, not run without gaps. Blocks and checks are numbered apart, so a
    // block and a check may hold the same position.
    std::set<int> blocks;
    for (const BlockHandler* block : registered_blocks())
        EXPECT_TRUE(blocks.insert(block->position).second) << block->name;
    std::set<int> checks;
    for (const CheckHandler* check : registered_checks())
        EXPECT_TRUE(checks.insert(check->position).second) << check->name;
    // A row lists its steps in their routing order.
    std::map<std::string_view, PreviewStep> place;
    // Maps a step's name to its PreviewStep, whose order is the one the rows are held to below.
    for (const PreviewHandler* step : registered_steps())
        place[step->name] = step->step;
    for (const FormatRows* family : format_table()) {
        for (const FormatRow& row : family->rows) {
            EXPECT_TRUE(std::is_sorted(row.preview.begin(), row.preview.end(),
                                       [&](std::string_view a, std::string_view b) { return place[a] < place[b]; }))
                << row.name;
        }
    }
}

TEST(FormatRegistry, AHandlerGathersTheKeysOfItsRowsInRegistryOrder)
{
    // The vectors are compared in order, so moving a key within its row or a row within the table
    // changes the result, not just adding or removing one.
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
    // Goes through the lists the frames themselves expose, rather than the handlers, so an
    // extension offered there without a row behind it is caught.
    for (const FormatBlock& block : format_blocks())
        for (std::string_view key : block.extensions)
            EXPECT_NE(find_format(key), nullptr) << block.name << ": " << key;
    for (const IntegrityCheck& link : integrity_checks())
        for (std::string_view key : link.extensions)
            EXPECT_NE(find_format(key), nullptr) << link.name << ": " << key;
}

}  // namespace
