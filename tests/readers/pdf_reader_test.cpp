/*
 * Opens PDF files with PdfReader and checks what it reports: information entries, page count and
 * text, encryption state, and damage to the cross-reference table. Inputs are built in a temporary
 * directory as hand-made bytes or Qt output, and the password-protected ones come from the test
 * data folder. Damaged inputs are intact files with bytes edited or cut, so a verdict can be tied
 * to one change. Expected failures are exceptions from the constructor or the accessors.
 */
#include "readers/pdf_reader.h"

#include "support/pdf_fixture.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

using tavrel::PdfReader;

namespace {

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
    // The names and strings use PDF's escapes: #3A is a colon, so Custom#3AThing reads as
    // Custom:Thing, and the hex string opens with the UTF-16BE mark FEFF, after which 00C9, 0074
    // and 00E9 give Été.
    const auto path = dir.write(
        "info.pdf", pdf_fixture::one_page("Hello PDF",
                                          {"<< /Zeta (last letter) /Author (Ann) /CreationDate (D:20240305140709+01'00')"
                                           " /Custom#3AThing (x) /Title <FEFF00C9007400E9> /Trapped /True >>"},
                                          "/Info 6 0 R "));
    const PdfReader pdf(path);
    EXPECT_FALSE(pdf.encrypted());
    EXPECT_FALSE(pdf.locked());
    EXPECT_EQ(pdf.page_count(), 1);
    // The name /Trapped carries no text, which the frontend cannot give.
    const Info expected{{"Zeta", "last letter"}, {"Author", "Ann"}, {"CreationDate", "D:20240305140709+01'00'"},
                        {"Custom:Thing", "x"}, {"Title", "Été"}};
    EXPECT_EQ(info_of(pdf), expected);
    EXPECT_EQ(pdf.page_text(0), "Hello PDF");
    EXPECT_FALSE(pdf.cross_reference_damage());
}

TEST(PdfReader, LargeInformationDictionariesKeepTheirOrder)
{
    // Poppler sorts dictionaries of more than 32 entries for lookups.
    std::string dictionary = "<<";
    Info expected;
    // Counting down makes file order differ from sorted order: the file has Key60 first and Key1
    // last, while a byte-wise sort would begin with Key1, Key10, Key11.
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
    ASSERT_EQ(pdf.page_count(), 3);
    EXPECT_EQ(pdf.page_text(2), "Page 3");
    EXPECT_FALSE(pdf.cross_reference_damage());
    // Page indexes start at zero, so with three pages index 2 is the last and index 3, equal to
    // the count, must throw.
    EXPECT_THROW(pdf.page_text(3), std::runtime_error);
}

TEST(PdfReader, PasswordProtectedFilesAreEncryptedAndLocked)
{
    const PdfReader locked(TAVREL_TEST_DATA "/pdf/user_password.pdf");
    EXPECT_TRUE(locked.encrypted());
    EXPECT_TRUE(locked.locked());
    EXPECT_THROW(locked.page_count(), std::runtime_error);
    EXPECT_THROW(locked.info(), std::runtime_error);
    EXPECT_THROW(locked.page_text(0), std::runtime_error);

    // An owner password alone leaves the document encrypted but readable without a password, so
    // the two flags differ here.
    const PdfReader open(TAVREL_TEST_DATA "/pdf/owner_password.pdf");
    EXPECT_TRUE(open.encrypted());
    EXPECT_FALSE(open.locked());
    EXPECT_EQ(open.page_count(), 1);
    EXPECT_EQ(open.page_text(0), "Secret text");
}

TEST(PdfReader, DamageThatPopplerRepairsSilentlyIsStillFound)
{
    TempDir dir;
    const std::string sound = pdf_fixture::one_page("Hi");
    std::string far_offset = sound;
    // The searched text is 10 characters long, so the 9 lands before the first digit: an offset of
    // 612 would become 9612, beyond the end of so small a file.
    far_offset.insert(far_offset.rfind("startxref\n") + 10, "9");
    std::string shifted = sound;  // every offset now points 10 bytes early
    shifted.insert(shifted.find("1 0 obj"), 10, ' ');
    std::string wrong_entry = sound;  // object 3's entry points at object 2
    const auto xref = wrong_entry.find("xref\n");
    // Table entries take 20 bytes, the first 10 being the offset. Skipping the heading and entries
    // 0 to 2 gives entry 3, and the copy below takes the offset from 20 bytes earlier, entry 2.
    const auto entry3 = xref + std::string("xref\n0 7\n").size() + 3 * 20;
    wrong_entry.replace(entry3, 10, wrong_entry.substr(entry3 - 20, 10));
    std::string no_end = sound.substr(0, sound.rfind("startxref"));

    const std::pair<std::string, std::string> cases[] = {
        {far_offset, "The startxref entry does not give an offset inside the file"},
        {shifted, "The startxref entry does not point at a cross-reference section"},
        {wrong_entry, "Object 3 is not where the cross-reference table puts it"},
        {no_end, "The file does not end with a startxref entry; it may be truncated"},
    };
    // Entries ending in a bare newline (19 bytes) are sloppy, not damaged.
    std::string short_entries = sound;
    // Each pass shortens one entry by a byte, and the loop ends because the replacement no longer
    // matches the search text.
    for (std::size_t at; (at = short_entries.find(" n \n")) != std::string::npos;)
        short_entries.replace(at, 4, " n\n");
    const auto trimmed = short_entries.find("startxref\n") + 10;
    // The number after startxref is written again from where the table is found now, so that only
    // the short entries differ from a regular file.
    short_entries.replace(trimmed, short_entries.find('\n', trimmed) - trimmed,
                          std::to_string(short_entries.find("xref\n0 ")));
    EXPECT_EQ(PdfReader(dir.write("short.pdf", short_entries)).cross_reference_damage().value_or("none"), "none");

    for (const auto& [bytes, damage] : cases) {
        const PdfReader pdf(dir.write("damaged.pdf", bytes));
        EXPECT_EQ(pdf.page_text(0), "Hi");  // Poppler repairs and reads on
        EXPECT_EQ(pdf.cross_reference_damage().value_or("none"), damage);
    }
}

TEST(PdfReader, UnreadableFilesFailWithPopplersMessageAndPrintNothing)
{
    TempDir dir;
    const auto qt = dir.path("qt.pdf");
    pdf_fixture::write_with_qt(qt, 2);
    const std::string bytes = bytes_of(qt);
    const auto half = dir.write("half.pdf", bytes.substr(0, bytes.size() / 2));
    const auto text = dir.write("text.pdf", "hello, this is not a PDF\n");
    const std::string console = pdf_fixture::console_output_of([&] {
        for (const auto& path : {half, text, dir.root()}) {
            try {
                // Braces are needed: with parentheses this statement would declare a variable
                // named path instead of opening the file.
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
    // The loop above already reports a text file that opens, so only the wording is checked here.
    try {
        PdfReader{text};
    } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), "Couldn't read xref table");
    }
}
