/*
 * Runs whole files through describe_file and pins the PDF rows that come out, including their
 * order. pdf_entries narrows each listing to the PDF and parser error groups, so a missing, extra
 * or misplaced row there breaks the comparison while rows of other groups do not matter. The
 * inputs are small documents written to a temporary directory, plus two stored encrypted samples.
 */
#include "engine/engine.h"

#include "support/pdf_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using Entries = std::vector<std::pair<std::string, std::string>>;

namespace {

// Appends in the engine's order, so comparing the result also checks the order. Parser errors are
// kept so that a failed parse cannot pass for a short listing.
Entries pdf_entries(const std::string& path)
{
    Entries out;
    for (const auto& entry : tavrel::describe_file(path))
        if (entry.first.starts_with("PDF:") || entry.first.starts_with("ParserError:"))
            out.push_back(entry);
    return out;
}

}  // namespace

TEST(PdfBlock, PagesEncryptionThenInformationInFileOrder)
{
    TempDir dir;
    // The added dictionary becomes object 6, since the page uses 1 to 5, and /Info has to name
    // that number. Its keys run in reverse alphabetical order, so a sorted listing would fail.
    const auto path = dir.write(
        "info.pdf", pdf_fixture::one_page("x", {"<< /Title (Report) /Producer (hand) /ModDate (D:20240305140709Z)"
                                                " /CreationDate (D:20240101) /Author (Ann) >>"},
                                          "/Info 6 0 R "));
    EXPECT_EQ(pdf_entries(path), (Entries{{"PDF:PageCount", "1"},
                                          {"PDF:Encrypted", "False"},
                                          {"PDF:Title", "Report"},
                                          {"PDF:Producer", "hand"},
                                          {"PDF:ModDate", "D:20240305140709Z"},
                                          {"PDF:CreationDate", "D:20240101"},
                                          {"PDF:Author", "Ann"}}));
    EXPECT_EQ(pdf_entries(dir.write("bare.pdf", pdf_fixture::one_page("x"))),
              (Entries{{"PDF:PageCount", "1"}, {"PDF:Encrypted", "False"}}));
    // Entries named like the computed rows must neither replace nor repeat them: the count stays
    // 1, not 99, while /Note still passes through.
    const auto posing = dir.write("posing.pdf", pdf_fixture::one_page("x", {"<< /PageCount (99) /Encrypted (yes) /Note (n) >>"},
                                                                     "/Info 6 0 R "));
    EXPECT_EQ(pdf_entries(posing), (Entries{{"PDF:PageCount", "1"}, {"PDF:Encrypted", "False"}, {"PDF:Note", "n"}}));
}

TEST(PdfBlock, EncryptedFiles)
{
    // Without the password the pages cannot be counted: only the failure.
    const auto locked = pdf_entries(TAVREL_TEST_DATA "/pdf/user_password.pdf");
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0].first, "ParserError:PDF");
    EXPECT_FALSE(locked[0].second.empty());
    // This sample opens without a password, so its pages are counted and its texts listed although
    // it is encrypted.
    EXPECT_EQ(pdf_entries(TAVREL_TEST_DATA "/pdf/owner_password.pdf"),
              (Entries{{"PDF:PageCount", "1"},
                       {"PDF:Encrypted", "True"},
                       {"PDF:Author", "Tavrel tests"},
                       {"PDF:Title", "Encrypted sample"}}));
}

TEST(PdfBlock, UnreadableFilesPrintNothing)
{
    TempDir dir;
    const auto text = dir.write("notes.pdf", "plain words\n");
    Entries entries;
    // The entries are assigned to an outer variable so that they can be compared after the capture
    // has ended.
    EXPECT_EQ(pdf_fixture::console_output_of([&] { entries = pdf_entries(text); }), "");
    EXPECT_EQ(entries, (Entries{{"ParserError:PDF", "Couldn't read xref table"}}));
}

TEST(PdfBlock, InformationEntriesThatAreNotTextAreListedToo)
{
    TempDir dir;
    // Names keep their slash and arrays their PDF notation. /Empty has no row in the expected list
    // because its text is empty.
    const auto path = dir.write(
        "kinds.pdf", pdf_fixture::one_page("x", {"<< /Title (Report) /Trapped /False /Version 3 /Scale 0.25"
                                                " /Final true /Tags [(a) /b 1] /Empty () >>"},
                                          "/Info 6 0 R "));
    EXPECT_EQ(pdf_entries(path), (Entries{{"PDF:PageCount", "1"},
                                          {"PDF:Encrypted", "False"},
                                          {"PDF:Title", "Report"},
                                          {"PDF:Trapped", "/False"},
                                          {"PDF:Version", "3"},
                                          {"PDF:Scale", "0.25"},
                                          {"PDF:Final", "true"},
                                          {"PDF:Tags", "[(a) /b 1]"}}));
}
