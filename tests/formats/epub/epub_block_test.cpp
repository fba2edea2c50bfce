/*
 * Checks the EPUB entries that describe_file reports for an EPUB 3 book, an EPUB 2 book and a
 * package without its container file. The books are assembled in memory as lists of ZIP members,
 * written to a temporary folder and described. Fields that a book lacks yield no entry, and a
 * package that cannot be followed yields a single parser error.
 */
#include "engine/engine.h"

#include "formats/epub/epub_fixtures.h"
#include "support/block_entries.h"

#include <gtest/gtest.h>

using namespace epub_fixture;

TEST(EpubBlock, MetadataCountsAndCoverOfBothVersions)
{
    TempDir dir;
    EXPECT_EQ(entries_of(tavrel::describe_file(write_zip_in(dir, "three.epub", epub3(long_chapter()))), "EPUB"),
              (Entries{
                  {"EPUB:Title", "The Book"},
                  {"EPUB:Creator", "Ann Author; Bob Writer"},
                  {"EPUB:Language", "en"},
                  {"EPUB:Identifier", "urn:uuid:12345678-1234-1234-1234-123456789abc"},
                  {"EPUB:Publisher", "Press"},
                  {"EPUB:Date", "2024-01-02"},
                  {"EPUB:Modified", "2024-02-03T04:05:06Z"},
                  {"EPUB:Rights", "CC BY 4.0"},
                  {"EPUB:Version", "3.0"},
                  {"EPUB:SpineItems", "2"},
                  {"EPUB:ManifestItems", "4"},
                  {"EPUB:Cover", "OEBPS/images/cover.png"},
              }));

    // EPUB 2 names its cover by a meta element; the unique identifier is
    // the second one here.
    const std::string metadata = "<dc:title>Old Book</dc:title><dc:identifier>first</dc:identifier>"
                                 "<dc:identifier id=\"uid\">the-one</dc:identifier>"
                                 "<meta name=\"cover\" content=\"cover\"/>";
    // The cover is found in steps: the meta element names the item id `cover`, that item has the
    // href images/cover.png, and the href is resolved against the folder of the package document,
    // giving OEBPS/images/cover.png.
    const std::string manifest = "<item id=\"cover\" href=\"images/cover.png\" media-type=\"image/png\"/>"
                                 "<item id=\"c1\" href=\"text/chapter%201.xhtml\" media-type=\"application/xhtml+xml\"/>";
    // One itemref and two manifest items, hence the counts 1 and 2 below.
    const auto two = write_zip_in(dir, "two.epub", book(opf("2.0", metadata, manifest, "<itemref idref=\"c1\"/>"), long_chapter()));
    EXPECT_EQ(entries_of(tavrel::describe_file(two), "EPUB"),
              (Entries{
                  {"EPUB:Title", "Old Book"},
                  {"EPUB:Identifier", "the-one"},
                  {"EPUB:Version", "2.0"},
                  {"EPUB:SpineItems", "1"},
                  {"EPUB:ManifestItems", "2"},
                  {"EPUB:Cover", "OEBPS/images/cover.png"},
              }));

    auto hollow = epub3(long_chapter());
    // Member 1 is META-INF/container.xml, which names the package document; without it nothing
    // else can be located.
    hollow.erase(hollow.begin() + 1);
    const Entries failed = entries_of(tavrel::describe_file(write_zip_in(dir, "hollow.epub", hollow)), "EPUB");
    EXPECT_EQ(failed, (Entries{{"ParserError:EPUB", "The package has no META-INF/container.xml"}}));
}
