/*
 * Exercises PdfReader on its own: opening a file, reading the information dictionary, counting
 * pages and extracting text. Documents are generated in a temporary directory or taken from stored
 * encrypted samples, and info_of turns the dictionary into pairs that compare in order. Opening
 * and reading fail at different points: a damaged file throws from the constructor, while a locked
 * one constructs and throws from its accessors. Several tests also pin the exact message or
 * require that nothing reaches the console.
 */
#include "formats/pdf/pdf_reader.h"

#include "support/pdf_fixture.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

using tavrel::PdfReader;

namespace {

// Binary mode keeps the bytes as stored, which matters because the caller cuts the file by byte
// count. A file that cannot be opened yields an empty string.
std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using Info = std::vector<std::pair<std::string, std::string>>;

Info info_of(const PdfReader& pdf)
{
    Info out;
    for (const auto& entry : pdf.info())
        out.emplace_back(entry.name, entry.value);
    return out;
}

}  // namespace

TEST(PdfReader, InformationDictionaryInTheFilesOrderDatesAsStored)
{
    TempDir dir;
    // #3A in a name is the escape for a colon, hence Custom:Thing. The title is UTF-16 with its
    // FEFF mark: 00C9, 0074 and 00E9 read as "Été", expected here in UTF-8.
    const auto path = dir.write(
        "info.pdf", pdf_fixture::one_page("Hello PDF",
                                          {"<< /Zeta (last letter) /Author (Ann) /CreationDate (D:20240305140709+01'00')"
                                           " /Custom#3AThing (x) /Title <FEFF00C9007400E9> /Trapped /True >>"},
                                          "/Info 6 0 R "));
    const PdfReader pdf(path);
    EXPECT_FALSE(pdf.encrypted());
    EXPECT_FALSE(pdf.locked());
    EXPECT_EQ(pdf.page_count(), 1);
    const Info expected{{"Zeta", "last letter"}, {"Author", "Ann"}, {"CreationDate", "D:20240305140709+01'00'"},
                        {"Custom:Thing", "x"}, {"Title", "Été"}, {"Trapped", "/True"}};
    EXPECT_EQ(info_of(pdf), expected);
    EXPECT_EQ(pdf.page_text(0), "Hello PDF");
}

TEST(PdfReader, InformationEntriesOfEveryKindInPlainText)
{
    // 150 times "7 " plus the two brackets makes 302 characters, so this value passes the 200 at
    // which the expected text is cut.
    std::string long_array = "[";
    for (int i = 0; i < 150; ++i)
        long_array += "7 ";
    long_array += "]";
    const std::pair<std::string, std::string> cases[] = {
        {"/Trapped /False", "/False"},
        {"/Odd /A#20b", "/A#20b"},
        {"/Pages 42", "42"},
        {"/Negative -7", "-7"},
        {"/Ratio 1.5", "1.5"},
        {"/Marked true", "true"},
        {"/Draft false", "false"},
        {"/Box [0 0 612.5 792]", "[0 0 612.5 792]"},
        {"/Nested << /Kind /Note /Words [(a\\)b) 2] >>", "<< /Kind /Note /Words [(a\\)b) 2] >>"},
        {"/Pointer 7 0 R", "Indirect title"},
        {"/Long " + long_array, long_array.substr(0, 200)},
    };
    TempDir dir;
    for (const auto& [entry, text] : cases) {
        // The neighbours on both sides show that the tested entry neither hides nor moves others.
        // "(Indirect title)" is the second added object, number 7, which the /Pointer case refers
        // to.
        const auto path = dir.write("kind.pdf", pdf_fixture::one_page("x", {"<< /Before (b) " + entry + " /After (a) >>",
                                                                           "(Indirect title)"},
                                                                     "/Info 6 0 R "));
        // Takes the name without its slash: in "/Odd /A#20b" the first space is at 4, so three
        // characters from 1 give "Odd".
        const std::string name = entry.substr(1, entry.find(' ') - 1);
        EXPECT_EQ(info_of(PdfReader(path)), (Info{{"Before", "b"}, {name, text}, {"After", "a"}})) << entry;
    }
    // Present means present with a value: an empty text and null add nothing.
    const auto empty = dir.write("empty.pdf", pdf_fixture::one_page("x", {"<< /Title () /Subject <> /Gone null /Kept (k) >>"},
                                                                   "/Info 6 0 R "));
    EXPECT_EQ(info_of(PdfReader(empty)), (Info{{"Kept", "k"}}));
}

TEST(PdfReader, LargeInformationDictionariesKeepTheirOrder)
{
    // Poppler sorts dictionaries of more than 32 entries for lookups.
    std::string dictionary = "<<";
    Info expected;
    // Counting down from Key60 to Key1 gives 60 entries, above the 32, in an order that sorting by
    // name would not reproduce.
    for (int i = 60; i > 0; --i) {
        const std::string name = "Key" + std::to_string(i);
        dictionary += " /" + name + " (v" + std::to_string(i) + ")";
        expected.emplace_back(name, "v" + std::to_string(i));
    }
    TempDir dir;
    const PdfReader pdf(dir.write("many.pdf", pdf_fixture::one_page("x", {dictionary + " >>"}, "/Info 6 0 R ")));
    EXPECT_EQ(info_of(pdf), expected);
}

TEST(PdfReader, NoInformationDictionaryAndQtWrittenPages)
{
    TempDir dir;
    EXPECT_TRUE(PdfReader(dir.write("bare.pdf", pdf_fixture::one_page("x"))).info().empty());

    const auto qt = dir.path("qt.pdf");
    pdf_fixture::write_with_qt(qt, 3);
    const PdfReader pdf(qt);
    // Page indexes start at 0, so with three pages index 2 is "Page 3" and index 3 is the first
    // one refused.
    ASSERT_EQ(pdf.page_count(), 3);
    EXPECT_EQ(pdf.page_text(2), "Page 3");
    EXPECT_THROW(pdf.page_text(3), std::runtime_error);
}

TEST(PdfReader, PasswordProtectedFilesAreEncryptedAndLocked)
{
    // Construction must succeed without the password, so that callers can ask locked() before
    // using the accessors, which throw.
    const PdfReader locked(TAVREL_TEST_DATA "/pdf/user_password.pdf");
    EXPECT_TRUE(locked.encrypted());
    EXPECT_TRUE(locked.locked());
    EXPECT_THROW(locked.page_count(), std::runtime_error);
    EXPECT_THROW(locked.info(), std::runtime_error);
    EXPECT_THROW(locked.page_text(0), std::runtime_error);

    const PdfReader open(TAVREL_TEST_DATA "/pdf/owner_password.pdf");
    EXPECT_TRUE(open.encrypted());
    EXPECT_FALSE(open.locked());
    EXPECT_EQ(open.page_count(), 1);
    EXPECT_EQ(open.page_text(0), "Secret text");
}

TEST(PdfReader, EveryPageIsReadInOrderWithProgress)
{
    TempDir dir;
    const PdfReader pdf(dir.write("many.pdf", pdf_fixture::many_pages(40)));
    std::vector<std::pair<int, int>> seen;
    pdf.read_all_text([&](int done, int total) { seen.emplace_back(done, total); });
    // Stops here on a wrong count, because the loop below indexes 40 elements. The callback is
    // expected once per page, after counting it: (1, 40) first and (40, 40) last.
    ASSERT_EQ(seen.size(), 40u);
    for (int n = 1; n <= 40; ++n)
        EXPECT_EQ(seen[n - 1], std::make_pair(n, 40));
    EXPECT_EQ(pdf.page_text(39), "Page 40");
}

TEST(PdfReader, PagesThatKeepSavingTheGraphicsStateAreRefused)
{
    TempDir dir;
    std::string saves;
    // With <= the loop writes one save more than the limit, the smallest number that must be
    // refused.
    for (int i = 0; i <= tavrel::MAX_SAVED_STATES; ++i)
        saves += "q ";
    // Has as many saves as the refused page, but each is restored at once, so the depth never
    // exceeds one. It shows that open saves count, not their total.
    std::string balanced;
    for (int i = 0; i <= tavrel::MAX_SAVED_STATES; ++i)
        balanced += "q Q ";
    // The text closes the page's string and text object, places the operators between them, then
    // opens a new pair for the fixture's own ending to close.
    const PdfReader deep(dir.write("deep.pdf", pdf_fixture::one_page(") Tj ET " + saves + "BT (x")));
    const std::string message = "Page 1 saves the graphics state more than " +
                                std::to_string(tavrel::MAX_SAVED_STATES) + " times without restoring it";
    try {
        (void)deep.page_text(0);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(failure.what(), message);
    }
    EXPECT_THROW(deep.read_all_text({}), std::runtime_error);
    const PdfReader flat(dir.write("flat.pdf", pdf_fixture::one_page("a) Tj ET " + balanced + "BT (b")));
    // An empty callback is allowed when no progress is wanted.
    EXPECT_NO_THROW(flat.read_all_text({}));
}

TEST(PdfReader, UnreadableFilesFailWithPopplersMessageAndPrintNothing)
{
    TempDir dir;
    const auto qt = dir.path("qt.pdf");
    pdf_fixture::write_with_qt(qt, 2);
    const std::string bytes = bytes_of(qt);
    // Half the bytes lose the end of the file, where the cross-reference data is found. The loop
    // below also tries plain text and a directory.
    const auto half = dir.write("half.pdf", bytes.substr(0, bytes.size() / 2));
    const auto text = dir.write("text.pdf", "hello, this is not a PDF\n");
    const std::string console = pdf_fixture::console_output_of([&] {
        for (const auto& path : {half, text, dir.root()}) {
            try {
                PdfReader{path};
                ADD_FAILURE() << path << " opened";
            } catch (const std::exception& failure) {
                EXPECT_STRNE(failure.what(), "") << path;
            }
        }
        const PdfReader locked(TAVREL_TEST_DATA "/pdf/user_password.pdf");
        EXPECT_TRUE(locked.locked());
    });
    EXPECT_EQ(console, "");
    // The loop above has already established that this file does not open; here only the wording
    // is pinned.
    try {
        PdfReader{text};
    } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), "Couldn't read xref table");
    }
}
