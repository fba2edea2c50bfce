#include "integrity/integrity.h"

#include "support/pdf_fixture.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>

using Outcome = std::vector<std::pair<std::string, std::string>>;

namespace {

// The report without the two file-system entries.
Outcome outcome(const std::string& path)
{
    Outcome out;
    for (const auto& entry : tavrel::run_integrity_engine(path))
        if (!entry.first.starts_with("System:"))
            out.push_back(entry);
    return out;
}

std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(PdfCheck, SoundFilesFromQtAndByHand)
{
    TempDir dir;
    const auto qt = dir.path("qt.pdf");
    pdf_fixture::write_with_qt(qt, 4);
    const Outcome healthy{{"Scan:Status", "HEALTHY ✅"},
                          {"Analysis:Structure Matrix", "PDF XREF table and page trees healthy."}};
    EXPECT_EQ(outcome(qt), healthy);
    EXPECT_EQ(outcome(dir.write("hand.pdf", pdf_fixture::one_page("x"))), healthy);
}

TEST(PdfCheck, EncryptedFilesAreNotErrors)
{
    const Outcome encrypted{{"Scan:Status", "ENCRYPTED 🔒"},
                            {"Analysis:Structure Matrix", "PDF headers intact; content is password-protected."}};
    EXPECT_EQ(outcome(TAVREL_TEST_DATA "/pdf/user_password.pdf"), encrypted);
    EXPECT_EQ(outcome(TAVREL_TEST_DATA "/pdf/owner_password.pdf"), encrypted);
}

TEST(PdfCheck, DamagedFilesAreCorruptAndNothingIsPrinted)
{
    TempDir dir;
    const auto qt = dir.path("qt.pdf");
    pdf_fixture::write_with_qt(qt, 3);
    const std::string bytes = bytes_of(qt);
    const std::string hand = pdf_fixture::one_page("x");
    std::string misplaced = hand;
    misplaced.insert(misplaced.find("1 0 obj"), 10, ' ');
    const std::pair<std::string, std::string> cases[] = {
        {bytes.substr(0, bytes.size() / 2), "Couldn't read xref table"},
        {hand.substr(0, hand.rfind("startxref")), "The file does not end with a startxref entry; it may be truncated"},
        {misplaced, "The startxref entry does not point at a cross-reference section"},
        {"%PDF-1.4\nnothing else\n", "Couldn't read xref table"},
        {pdf_fixture::build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}),
         "The document has no pages"},
    };
    for (const auto& [content, message] : cases) {
        const auto path = dir.write("damaged.pdf", content);
        Outcome report;
        EXPECT_EQ(pdf_fixture::console_output_of([&] { report = outcome(path); }), "");
        EXPECT_EQ(report, (Outcome{{"Scan:Status", "CORRUPT ❌"}, {"Scan:ErrorMessage", message}}));
    }
}
