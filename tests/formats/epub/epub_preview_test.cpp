/*
 * Writes EPUB books to a temporary folder, plans their preview and compares the page kind and the
 * extracted text. A book with text gives a text page, one without falls back to the hex page.
 */
#include "preview/preview_plan.h"

#include "formats/epub/epub_fixtures.h"

#include <gtest/gtest.h>

using namespace epub_fixture;
using tavrel::PreviewPage;

namespace {

tavrel::PreviewPlan plan_of(const std::string& path)
{
    return tavrel::plan_preview(path, tavrel::Availability{}, tavrel::PreviewStep::missing);
}

}  // namespace

TEST(EpubPreview, TheFirstChapterWithText)
{
    TempDir dir;
    // The title page holds only an image, so the chapter after it is shown;
    // whitespace collapses as a browser would, blocks become lines.
    const std::string body = "<h1>Chapter One</h1><p>It was   a\n dark <em>and</em> stormy night.</p>"
                             "<script>var hidden = 1;</script><div>Second<br/>line&nbsp;&mdash;&unknown;end</div>";
    // The script's content and the unknown entity vanish, br starts a new line, and the no-break
    // space survives the collapsing.
    const auto plan = plan_of(write_zip_in(dir, "book.epub", epub3(chapter(body, true))));
    ASSERT_EQ(plan.page, PreviewPage::text);
    EXPECT_EQ(plan.text, "Chapter One\nIt was a dark and stormy night.\nSecond\nline\u00a0\u2014end");

    const auto long_plan = plan_of(write_zip_in(dir, "long.epub", epub3(long_chapter())));
    ASSERT_EQ(long_plan.page, PreviewPage::text);
    EXPECT_TRUE(long_plan.text.starts_with("Chapter One\nParagraph 0 of the first chapter, with words.\nParagraph 1"));

    // Both spine pages now hold only an image. The navigation page still says One, so its text
    // must not count.
    auto no_text = epub3(chapter("<div><img src=\"x.png\" alt=\"\"/></div>"));
    EXPECT_EQ(plan_of(write_zip_in(dir, "pictures.epub", no_text)).page, PreviewPage::hex);
}
