/*
 * Checks how examine_pdf_structure sorts files into three results: sound with no repairs, readable
 * with repairs listed, or lost content reported by an exception. Damage is made by editing the
 * bytes of a known good page, so each case differs from a sound file in one chosen place.
 * failure_of turns the exception into text for comparison.
 */
#include "formats/pdf/pdf_structure.h"

#include "support/pdf_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdexcept>

using tavrel::examine_pdf_structure;

namespace {

// The sound one-page file with `edit` applied.
std::string edited(const std::function<void(std::string&)>& edit)
{
    std::string bytes = pdf_fixture::one_page("Hi");
    edit(bytes);
    return bytes;
}

// Returns "none" when the examination succeeds. Only runtime errors are caught; another exception
// type would escape and fail the test.
std::string failure_of(const std::string& path)
{
    try {
        examine_pdf_structure(path);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "none";
}

}  // namespace

TEST(PdfStructure, SoundFilesAndBytesBeforeTheHeaderNeedNoRepair)
{
    TempDir dir;
    const auto qt = dir.path("qt.pdf");
    pdf_fixture::write_with_qt(qt, 3);
    const std::string sound = pdf_fixture::one_page("Hi");
    // Offsets count from "%PDF-", as readers count them, whatever comes first.
    const std::string inputs[] = {sound, "\xEF\xBB\xBF" + sound, std::string(300, 'm') + "\n" + sound,
                                  pdf_fixture::with_object_stream(false)};
    EXPECT_TRUE(examine_pdf_structure(qt).repairs.empty());
    for (const std::string& bytes : inputs) {
        const auto findings = examine_pdf_structure(dir.write("sound.pdf", bytes));
        // The message after << is evaluated only on failure, so front() is not called on an empty
        // list.
        EXPECT_TRUE(findings.repairs.empty()) << findings.repairs.front();
    }
}

TEST(PdfStructure, CrossReferenceDamageIsRepairedAndSaid)
{
    const std::string cases[] = {
        edited([](std::string& b) { b.insert(b.find("1 0 obj"), 10, ' '); }),  // every offset 10 bytes off
        edited([](std::string& b) { b.insert(b.rfind("startxref\n") + 10, "9"); }),  // startxref beyond the end
        edited([](std::string& b) {  // object 3's entry points at object 2
            // The heading "xref\n0 6\n" takes 9 bytes and each entry 20, so entry 3 starts 69
            // bytes in. Its first 10 characters are the offset, copied from the entry 20 bytes
            // before; the length stays the same.
            const auto entry3 = b.find("xref\n") + std::string("xref\n0 6\n").size() + 3 * 20;
            b.replace(entry3, 10, b.substr(entry3 - 20, 10));
        }),
    };
    TempDir dir;
    for (const std::string& bytes : cases) {
        const auto findings = examine_pdf_structure(dir.write("repaired.pdf", bytes));
        EXPECT_FALSE(findings.repairs.empty());
    }
}

TEST(PdfStructure, LostContentFailsNamingTheObject)
{
    const std::string sound = pdf_fixture::one_page("Hi");
    const std::pair<std::string, std::string> cases[] = {
        {sound.substr(0, sound.rfind("startxref")), "The file is cut short: it does not end with startxref and %%EOF"},
        {sound.substr(0, sound.size() - 7), "The file is cut short: it does not end with startxref and %%EOF"},
        {edited([](std::string& b) {
             // Declares compression over bytes that were never compressed, so the stream cannot be
             // decoded. The edit also adds 21 bytes and shifts what follows, yet the message has
             // to name object 4.
             b.replace(b.find("<< /Length"), 10, "<< /Filter /FlateDecode /Length");
         }),
         "object 4 0"},
        {pdf_fixture::with_object_stream(true), "object 5 0"},
        {edited([](std::string& b) { b.replace(b.find("/Contents 4 0 R"), 15, "/Contents 9 0 R"); }), "object 9 0"},
    };
    TempDir dir;
    for (const auto& [bytes, named] : cases) {
        const std::string failure = failure_of(dir.write("lost.pdf", bytes));
        // Searches for a part of the message, leaving the wording around the object number free.
        EXPECT_NE(failure.find(named), std::string::npos) << named << ": " << failure;
    }
}

TEST(PdfStructure, NothingIsPrinted)
{
    TempDir dir;
    const auto path = dir.write("lost.pdf", pdf_fixture::with_object_stream(true));
    // Uses a file whose examination fails, so that the error path is the one being watched for
    // output.
    EXPECT_EQ(pdf_fixture::console_output_of([&] { EXPECT_NE(failure_of(path), "none"); }), "");
}
