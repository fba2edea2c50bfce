/*
 * Checks the integrity verdict on EPUB books. Each test starts from the members of a sound book,
 * changes one thing, writes the ZIP and compares status and message. Broken structure, spine
 * chapters that are not well-formed, damaged bytes and lists or tokens past their bounds are
 * corrupt, while a misplaced, compressed or absent mimetype member only adds a warning to a
 * healthy verdict.
 */
#include "formats/epub/epub_fixtures.h"
#include "formats/epub/epub_package.h"
#include "readers/xml_part_stream.h"
#include "support/scan_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace epub_fixture;

namespace {

const std::string HEALTHY = "HEALTHY ✅";
const std::string CORRUPT = "CORRUPT ❌";
const std::string SOUND = "EPUB container structure valid.";

}  // namespace

TEST(EpubCheck, ContainerManifestAndChapters)
{
    TempDir dir;
    // The edits below go by position: 0 is the mimetype, 1 the container file, 2 the package
    // document, 3 the cover image, 4 the navigation document, and the last member is the chapter.
    // A change in the order that epub3() returns would make them hit other members.
    const auto sound = epub3(long_chapter());
    auto second = sound;
    std::swap(second[0], second[1]);
    auto wrong_type = sound;
    // Wrong content in the mimetype member is corrupt, unlike a wrong position, which is only
    // noted.
    wrong_type[0].content = "application/zip";
    auto no_container = sound;
    no_container.erase(no_container.begin() + 1);
    auto no_rootfile = sound;
    no_rootfile[1].content = "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles/></container>";
    auto no_opf = sound;
    no_opf.erase(no_opf.begin() + 2);
    auto missing_item = sound;
    missing_item.erase(missing_item.begin() + 3);
    auto broken_chapter = sound;
    // The paragraph closes while `em` is still open, so the chapter is not well-formed although
    // its ZIP checksum is right.
    broken_chapter.back().content = chapter("<p>unclosed <em>emphasis</p>");
    auto unknown_spine = epub3(long_chapter());
    // The added itemref points to an id that no manifest item has.
    unknown_spine[2].content = opf("3.0", EPUB3_METADATA, EPUB3_MANIFEST, EPUB3_SPINE + "<itemref idref=\"gone\"/>");
    // A chapter outside the spine is not parsed: only its CRC is tested.
    auto broken_nav = sound;
    // Cut off with three elements open, yet the book is expected to stay healthy.
    broken_nav[4].content = "<html><body><nav>";

    const std::tuple<const char*, std::vector<fixture::ZipMember>, std::string, std::string> CASES[] = {
        {"sound.epub", sound, HEALTHY, SOUND},
        {"nav.epub", broken_nav, HEALTHY, SOUND},
        {"type.epub", wrong_type, CORRUPT, "The book's mimetype member is not application/epub+zip"},
        {"nocontainer.epub", no_container, CORRUPT, "The package has no META-INF/container.xml"},
        {"norootfile.epub", no_rootfile, CORRUPT, "META-INF/container.xml names no package document"},
        {"noopf.epub", no_opf, CORRUPT, "The package document OEBPS/content.opf is missing"},
        {"noitem.epub", missing_item, CORRUPT, "The manifest item OEBPS/images/cover.png is missing"},
        {"spine.epub", unknown_spine, CORRUPT, "The spine names the item gone, which the manifest lacks"},
    };
    for (const auto& [name, members, status, message] : CASES)
        EXPECT_EQ(outcome(write_zip_in(dir, name, members)), (std::pair<std::string, std::string>{status, message})) << name;
    const auto [status, message] = outcome(write_zip_in(dir, "chapter.epub", broken_chapter));
    EXPECT_EQ(status, CORRUPT);
    // Only the member's path is compared, not the parser's own wording. The path shows the decoded
    // name, with a space.
    EXPECT_TRUE(message.starts_with("OEBPS/text/chapter 1.xhtml: ")) << message;
}

// Packagers that rewrite ZIP files for reproducible builds sort the members
// (Debian's books arrive so): the content is whole, the order only noted.
TEST(EpubCheck, MisplacedMimetypeIsANote)
{
    TempDir dir;
    const auto sound = epub3(long_chapter());
    auto second = sound;
    // Puts the container file first and the mimetype second.
    std::swap(second[0], second[1]);
    auto sorted = sound;
    // Moves the mimetype from the front to the very end and keeps the order of the others.
    std::rotate(sorted.begin(), sorted.begin() + 1, sorted.end());
    auto without = sound;
    without.erase(without.begin());
    const std::tuple<std::string, std::string> CASES[] = {
        {write_zip_in(dir, "second.epub", second), "The mimetype member is not the book's first member"},
        {write_zip_in(dir, "sorted.epub", sorted), "The mimetype member is not the book's first member"},
        {write_zip_in_first_deflated(dir, "compressed.epub", sound), "The mimetype member is compressed"},
        {write_zip_in(dir, "without.epub", without), "The book has no mimetype member"},
    };
    for (const auto& [path, note] : CASES) {
        const auto report = tavrel::run_integrity_engine(path);
        EXPECT_EQ(*report.find("Scan:Status"), HEALTHY) << path;
        // find() gives a null pointer when the report has no such entry, so this must stop the
        // test before the next line dereferences it.
        ASSERT_NE(report.find("Scan:Warning"), nullptr) << path;
        EXPECT_EQ(*report.find("Scan:Warning"), note) << path;
    }
    // The untouched book carries no warning, so the notes above come from the edits alone.
    EXPECT_EQ(tavrel::run_integrity_engine(write_zip_in(dir, "first.epub", sound)).find("Scan:Warning"), nullptr);
}

TEST(EpubCheck, DamagedBytesAndTheEvidence)
{
    TempDir dir;
    const auto path = write_zip_in(dir, "book.epub", epub3(long_chapter()));
    const auto report = tavrel::run_integrity_engine(path);
    EXPECT_EQ(*report.find("Scan:Status"), HEALTHY);
    EXPECT_EQ(*report.find("Scan:Evidence"), "Checksums verified: CRC-32 of every member, 2 XHTML spine items well-formed");
    // Only the member count is pinned; what follows the comma is left open.
    EXPECT_TRUE(report.find("Scan:Coverage")->starts_with("7 of 7 members tested (100%), "))
        << *report.find("Scan:Coverage");

    const std::string bytes = fixture::file_bytes(path);
    const auto chapter_at = bytes.find("chapter 1.xhtml");
    std::string flipped = bytes;
    // A ZIP local header keeps the name in plain bytes just before the member's data. The name has
    // 15 characters, so 120 bytes from its start is 105 past its end, inside the compressed
    // chapter.
    flipped[chapter_at + 120] = static_cast<char>(flipped[chapter_at + 120] ^ 0x01);
    std::string overwritten = bytes;
    // Replaces 32 bytes with 32 zeros, so the length and the later offsets stay as they were.
    overwritten.replace(bytes.size() / 4, 32, std::string(32, '\0'));
    // Cutting 10 bytes breaks the end-of-central-directory record, which takes at least 22 bytes
    // at the end of a ZIP file.
    for (const auto& copy : {bytes.substr(0, bytes.size() / 2), bytes.substr(0, bytes.size() - 10), flipped, overwritten})
        EXPECT_EQ(outcome(dir.write("damaged.epub", copy)).first, CORRUPT);
    EXPECT_EQ(outcome(dir.write("text.epub", "no book\n")).first, CORRUPT);
}

// What a hostile package document or chapter could make grow: the manifest,
// the spine and one token of a chapter, each refused past its bound.
TEST(EpubCheck, ListsAndTokensPastTheirBounds)
{
    TempDir dir;
    std::string items = EPUB3_MANIFEST;
    std::string refs = EPUB3_SPINE;
    // The lists already hold the sound book's entries, so adding the full limit takes both past
    // it.
    for (std::size_t i = 0; i < tavrel::MAX_EPUB_ITEMS; ++i) {
        // Each id is new, so that the number of items is the only thing wrong; the spine may
        // repeat one id, and each repeat counts.
        items += "<item id=\"x" + std::to_string(i) + "\" href=\"title.xhtml\" media-type=\"a/b\"/>";
        refs += "<itemref idref=\"titlepage\"/>";
    }
    auto many_items = epub3(long_chapter());
    many_items[2].content = opf("3.0", EPUB3_METADATA, items, EPUB3_SPINE);
    auto long_spine = epub3(long_chapter());
    long_spine[2].content = opf("3.0", EPUB3_METADATA, EPUB3_MANIFEST, refs);
    // A run of text is one token until the next tag. With a budget of 16 MiB this run has 17 MiB
    // and is refused, and the one below has 15 MiB and passes, so the bound is held from both
    // sides.
    auto long_token = epub3(chapter("<p>" + std::string(tavrel::XML_TOKEN_BUDGET_BYTES + (1 << 20), 'a') + "</p>"));
    auto under_budget = epub3(chapter("<p>" + std::string(tavrel::XML_TOKEN_BUDGET_BYTES - (1 << 20), 'a') + "</p>"));
    const std::tuple<const char*, std::vector<fixture::ZipMember>, std::string, std::string> CASES[] = {
        {"items.epub", many_items, CORRUPT, "OEBPS/content.opf: the manifest lists more than 1000000 items (line 1)"},
        {"spine.epub", long_spine, CORRUPT, "OEBPS/content.opf: the spine lists more than 1000000 items (line 1)"},
        {"token.epub", long_token, CORRUPT,
         "OEBPS/text/chapter 1.xhtml: more than 16 MiB of XML without a complete token (line 1)"},
        {"under.epub", under_budget, HEALTHY, SOUND},
    };
    for (const auto& [name, members, status, message] : CASES)
        EXPECT_EQ(outcome(write_zip_in(dir, name, members)), (std::pair<std::string, std::string>{status, message})) << name;
}
