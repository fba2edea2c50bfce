#include "preview/preview_plan.h"

#include "support/format_outcomes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tavrel::PreviewPage;

std::vector<std::string> words(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The page a two-letter file ends on when it is offered to the listed steps,
// from `first` on: only the CSV table, the text and the player take such
// bytes; every other step falls through, and the hex dump takes what is left.
PreviewPage expected_page(const FormatOutcome& expected, std::size_t first)
{
    const auto steps = words(expected.preview);
    for (std::size_t i = first; i < steps.size(); ++i) {
        if (steps[i] == "media")
            return PreviewPage::media;
        if (steps[i] == "table" && expected.key == "csv")
            return PreviewPage::table;
        if (steps[i] == "text")
            return PreviewPage::text;
    }
    return PreviewPage::hex;
}

std::string file_name(std::string_view key)
{
    return key.empty() ? "README" : "x." + std::string(key);
}

TEST(CatalogRouting, EachKeyIsTriedWithItsFrozenSteps)
{
    TempDir dir;
    for (const FormatOutcome& expected : FORMAT_OUTCOMES) {
        const std::string path = dir.write(file_name(expected.key), "hi");
        const auto plan = tavrel::plan_preview(path, {});
        const auto steps = words(expected.preview);
        const bool blocked = !steps.empty() && steps.front() == "blocked";
        EXPECT_EQ(plan.label_style, blocked ? tavrel::LabelStyle::block : tavrel::LabelStyle::normal)
            << expected.key;
        EXPECT_EQ(plan.page, blocked ? PreviewPage::status : expected_page(expected, 0)) << expected.key;
        EXPECT_EQ(plan.table_emptied, std::find(steps.begin(), steps.end(), "table") != steps.end())
            << expected.key;
        // Where the player was refused, the routing goes on with the rest.
        if (!steps.empty() && steps.front() == "media") {
            const auto after = tavrel::plan_preview(path, {}, tavrel::PreviewStep::image);
            EXPECT_EQ(after.page, expected_page(expected, 1)) << expected.key;
        }
    }
}

}  // namespace
