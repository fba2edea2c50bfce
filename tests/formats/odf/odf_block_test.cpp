/*
 * Checks the rows that describe_file puts into the ODF block, first for documents written by
 * office suites, then for packages built in a temporary folder. entries_of picks the block's name
 * and value pairs out of the report, and the lists are compared whole, so a missing, extra or
 * changed row fails the test. The built packages start from package(), which is given chosen
 * metadata or has a member removed before write_zip_in stores it.
 */
#include "engine/engine.h"

#include "formats/odf/odf_fixtures.h"
#include "support/block_entries.h"

#include <gtest/gtest.h>

using namespace odf_fixture;

TEST(OdfBlock, PropertiesAndStatisticsOfRealFiles)
{
    // A count of zero still gets its row, as ObjectCount shows here and in the spreadsheet below.
    EXPECT_EQ(entries_of(tavrel::describe_file(DATA + "index.odt"), "ODF"),
              (Entries{
                  {"ODF:Creator", "pista"},
                  {"ODF:Created", "1999-12-07 16:24:14"},
                  {"ODF:Modified", "2012-08-07 13:45:35"},
                  {"ODF:Generator", "LibreOffice/3.7$Linux_x86 LibreOffice_project/720e290-386c48f-abf2002-30b3fc"},
                  {"ODF:Language", "en-US"},
                  {"ODF:PageCount", "4"},
                  {"ODF:ParagraphCount", "8"},
                  {"ODF:WordCount", "13"},
                  {"ODF:CharacterCount", "73"},
                  {"ODF:TableCount", "1"},
                  {"ODF:ImageCount", "1"},
                  {"ODF:ObjectCount", "0"},
              }));
    // Fractions of a second stay in the value, here with six digits. No placeholder rows are
    // expected for a creator, a language or a page count; the block leaves such rows out.
    EXPECT_EQ(entries_of(tavrel::describe_file(DATA + "sheet.ods"), "ODF"),
              (Entries{
                  {"ODF:Created", "2016-07-09 21:56:56.233475"},
                  {"ODF:Modified", "2018-10-16 13:03:11.871640"},
                  {"ODF:Generator", "LibreOfficeDev/6.2.0.0.alpha0$Linux_X86_64 "
                                    "LibreOffice_project/7da83a670b9988bf31a3385c708a2dbee03f73cd"},
                  {"ODF:TableCount", "1"},
                  {"ODF:CellCount", "137"},
                  {"ODF:ObjectCount", "0"},
              }));
}

TEST(OdfBlock, EveryPropertyAndTheFailures)
{
    TempDir dir;
    // The elements stand in another order than the rows expected below: the generator comes first
    // here but seventh there, so the block's row order does not follow the XML.
    const std::string properties =
        "<meta:generator>Writer/7.4</meta:generator><dc:title>Annual report</dc:title>"
        "<dc:subject>Figures</dc:subject><meta:keyword>money</meta:keyword><meta:keyword>2024</meta:keyword>"
        "<meta:initial-creator>Ann</meta:initial-creator><dc:creator>Bob</dc:creator>"
        "<meta:creation-date>2024-03-05T14:07:09</meta:creation-date><dc:date>2024-03-06T08:00:00Z</dc:date>"
        "<dc:language>de-DE</dc:language>"
        "<meta:document-statistic meta:page-count=\"3\" meta:paragraph-count=\"12\" meta:word-count=\"340\" "
        "meta:character-count=\"2100\" meta:table-count=\"2\" meta:image-count=\"1\" meta:object-count=\"0\"/>"
        "<meta:user-defined meta:name=\"Owner\">not shown</meta:user-defined>";
    const auto path = write_zip_in(dir, "report.odt", package(TEXT_TYPE, content("<office:text/>"), meta(properties)));
    // dc:creator becomes Creator and meta:initial-creator InitialCreator. In times the T turns
    // into a space and a closing Z into +00:00, while a time without a zone gets none. The two
    // keyword elements join into one row, and the user-defined field yields no row.
    EXPECT_EQ(entries_of(tavrel::describe_file(path), "ODF"),
              (Entries{
                  {"ODF:Title", "Annual report"},
                  {"ODF:Subject", "Figures"},
                  {"ODF:Creator", "Bob"},
                  {"ODF:InitialCreator", "Ann"},
                  {"ODF:Created", "2024-03-05 14:07:09"},
                  {"ODF:Modified", "2024-03-06 08:00:00+00:00"},
                  {"ODF:Generator", "Writer/7.4"},
                  {"ODF:Keywords", "money, 2024"},
                  {"ODF:Language", "de-DE"},
                  {"ODF:PageCount", "3"},
                  {"ODF:ParagraphCount", "12"},
                  {"ODF:WordCount", "340"},
                  {"ODF:CharacterCount", "2100"},
                  {"ODF:TableCount", "2"},
                  {"ODF:ImageCount", "1"},
                  {"ODF:ObjectCount", "0"},
              }));

    // Writers indent: OpenOffice.org 2 ends its generator with a line break.
    const auto indented = write_zip_in(
        dir, "indented.odt",
        package(TEXT_TYPE, content("<office:text/>"),
                meta("<meta:generator>OpenOffice.org/2.4$Unix\n  </meta:generator><dc:title>\n  Plan A </dc:title>")));
    // Only the ends are trimmed: the line breaks and spaces around the title go, the space inside
    // "Plan A" stays.
    EXPECT_EQ(entries_of(tavrel::describe_file(indented), "ODF"),
              (Entries{{"ODF:Title", "Plan A"}, {"ODF:Generator", "OpenOffice.org/2.4$Unix"}}));

    // No meta.xml: nothing to show, and no failure.
    auto bare = package(TEXT_TYPE, content("<office:text/>"));
    // Index 2 is the metadata member in the list package() returns. If that order changed, this
    // would remove another part.
    bare.erase(bare.begin() + 2);
    EXPECT_EQ(entries_of(tavrel::describe_file(write_zip_in(dir, "bare.odt", bare)), "ODF"), Entries{});

    // The metadata ends inside its first tag, so it cannot be parsed as XML.
    const auto broken = write_zip_in(dir, "broken.ods", package(SPREADSHEET_TYPE, content(""), "<office:document-meta"));
    const Entries failed = entries_of(tavrel::describe_file(broken), "ODF");
    // The size is asserted first because the next line reads element 0. A single entry also means
    // that no property rows stand beside the error.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, "ParserError:ODF");
}
