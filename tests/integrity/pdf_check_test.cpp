/*
 * Runs the engine over PDFs and pins the rows that follow: healthy, encrypted, healthy with a
 * repair warning, or corrupt with a message. Files come from Qt, from a handwritten fixture, or
 * from qpdf's rewriting of that fixture, whose known layout lets edits aim at one object. The main
 * line drawn is between a fault that can be recovered with the content intact and the same fault
 * where content is lost. The last tests follow the page progress and share one FileContext between
 * two engines.
 */
#include "integrity/integrity.h"

#include "engine/engine.h"

#include "readers/pdf_structure.h"
#include "support/pdf_fixture.h"
#include "support/qpdf_pdf_fixture.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>

using Outcome = std::vector<std::pair<std::string, std::string>>;

namespace {

// The report without the two file-system entries.
Outcome outcome(const std::string& path)
{
    Outcome out;
    // Rows keep the order of the report, so comparing two outcomes checks order too. An unexpected
    // warning also fails a test that expects only two rows.
    for (const auto& entry : tavrel::run_integrity_engine(path))
        if (!entry.first.starts_with("System:"))
            out.push_back(entry);
    return out;
}

// Binary mode matters because PDF cross-references are byte offsets; translated line endings would
// shift them.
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
    // The first three lack the closing startxref in different ways: cut in the middle, cut just
    // before the keyword, and never written. The last is complete in form but has an empty page
    // tree, so it must get past the test for a short file and fail on its page count.
    const std::pair<std::string, std::string> cases[] = {
        {bytes.substr(0, bytes.size() / 2), "The file is cut short: it does not end with startxref and %%EOF"},
        {hand.substr(0, hand.rfind("startxref")), "The file is cut short: it does not end with startxref and %%EOF"},
        {"%PDF-1.4\nnothing else\n", "The file is cut short: it does not end with startxref and %%EOF"},
        {pdf_fixture::build({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}),
         "The document has no pages"},
    };
    for (const auto& [content, message] : cases) {
        const auto path = dir.write("damaged.pdf", content);
        Outcome report;
        // The scan runs inside the callback so that whatever the PDF libraries print is caught.
        // The report leaves through the captured variable and is compared once capturing is over.
        EXPECT_EQ(pdf_fixture::console_output_of([&] { report = outcome(path); }), "");
        EXPECT_EQ(report, (Outcome{{"Scan:Status", "CORRUPT ❌"}, {"Scan:ErrorMessage", message}}));
    }
}

TEST(PdfCheck, BytesBeforeTheHeaderAreNotDamage)
{
    TempDir dir;
    const Outcome healthy{{"Scan:Status", "HEALTHY ✅"},
                          {"Analysis:Structure Matrix", "PDF XREF table and page trees healthy."}};
    const std::string hand = pdf_fixture::one_page("x");
    // Each prefix moves the whole document by its own length, 3 bytes for the byte-order mark and
    // 128 for the zeros, while the stored offsets stay as they were. They must be understood as
    // counting from the header, since a repair warning would add a third row and fail the
    // comparison.
    for (const std::string& before : {std::string("\xEF\xBB\xBF"), std::string(128, '\0'),
                                      std::string("From: mail wrapper\r\n\r\n")})
        EXPECT_EQ(outcome(dir.write("wrapped.pdf", before + hand)), healthy);
}

TEST(PdfCheck, RepairedCrossReferencesAreHealthyWithAWarning)
{
    TempDir dir;
    std::string shifted = pdf_fixture::one_page("x");
    // Ten spaces in front of object 1 leave the table's offsets 10 too low for that object and
    // everything behind it. The objects themselves are untouched, so the table can be rebuilt
    // without losing anything.
    shifted.insert(shifted.find("1 0 obj"), 10, ' ');
    const Outcome report = outcome(dir.write("shifted.pdf", shifted));
    // An assertion, because the lines below index three rows.
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], (std::pair<std::string, std::string>{"Scan:Status", "HEALTHY ✅"}));
    EXPECT_EQ(report[1], (std::pair<std::string, std::string>{"Analysis:Structure Matrix",
                                                              "PDF XREF table and page trees healthy."}));
    EXPECT_EQ(report[2].first, "Scan:Warning");
    EXPECT_TRUE(report[2].second.starts_with("Repaired without loss: ")) << report[2].second;
}

namespace {

// qpdf's one-page file with `edit` applied by hand.
std::string qpdf_page_edited(const std::function<void(std::string&)>& edit)
{
    // The edit works on the finished bytes, so the cross-reference table does not follow it. An
    // edit that changes a length ahead of later objects has to call with_offsets_fixed, unless
    // wrong offsets are wanted.
    std::string bytes = qpdf_pdf_fixture::rewritten(pdf_fixture::one_page("x"));
    edit(bytes);
    return bytes;
}

// Replaces the first occurrence only. The function returns void because ASSERT_NE needs that; a
// failed search ends this helper and marks the test failed, but the calling test goes on.
void replace_once(std::string& bytes, const std::string& from, const std::string& to)
{
    const auto at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
}

// startxref pointed at `blank`, put just before "xref".
void blank_before_xref(std::string& bytes, const std::string& blank)
{
    // The newline in front keeps the search from matching the end of "startxref". Adding 1 steps
    // over it, so xref is the index of the letter x.
    const auto xref = bytes.rfind("\nxref\n") + 1;
    bytes.insert(xref, blank);
    const auto start = bytes.rfind("startxref\n") + 10;
    // xref - 1 is the newline before the blank, so an empty blank gives one whitespace character
    // ahead of the keyword and "\r" gives two. The number follows every object and the table, so a
    // change in its digit count moves no offset that is stored.
    bytes.replace(start, bytes.find('\n', start) - start, std::to_string(xref - 1));
}

}  // namespace

TEST(PdfCheck, FaultsQpdfRecoversAndPopplerReadsThroughAreHealthyWithAWarning)
{
    // qpdf's layout: 1 catalog, 2 pages, 3 page, 4 content, 5 font.
    const std::pair<std::string, std::string> cases[] = {
        {qpdf_page_edited([](std::string& b) { replace_once(b, "/Size 6", "/Size 11"); }),
         "reported number of objects (11) is not one plus the highest object number (5)"},
        // Deleted objects listed as in use at offset 0, as Quartz writes them.
        {qpdf_page_edited([](std::string& b) {
             // The subsection count, the entries and /Size have to grow together, here from 6 to
             // 9, or a different fault would be reported. The additions come after the objects, so
             // their offsets still hold.
             replace_once(b, "xref\n0 6\n", "xref\n0 9\n");
             replace_once(b, "trailer", "0000000000 00000 n \n0000000000 00000 n \n0000000000 00000 n \ntrailer");
             replace_once(b, "/Size 6", "/Size 9");
         }),
         "object 6 0: object has offset 0; object 7 0: object has offset 0; object 8 0: object has offset 0"},
        {qpdf_page_edited([](std::string& b) { blank_before_xref(b, ""); }), "extraneous whitespace seen before xref"},
        // Two blanks send qpdf past the section, and it rebuilds the table.
        {qpdf_page_edited([](std::string& b) { blank_before_xref(b, "\r"); }),
         "extraneous whitespace seen before xref; file is damaged; xref table, offset "},
        {qpdf_page_edited([](std::string& b) {
             // The stray ">>" and its newline add 3 bytes, which would shift later offsets, so the
             // table is brought up to date. That leaves the misplaced token as the single fault.
             // The "endobk" case needs no such step because its length is unchanged.
             replace_once(b, "/Type /Font >>\nendobj", "/Type /Font >>\n>>\nendobj");
             b = qpdf_pdf_fixture::with_offsets_fixed(b);
         }),
         "expected endobj"},
        {qpdf_page_edited([](std::string& b) { replace_once(b, "/Type /Font >>\nendobj", "/Type /Font >>\nendobk"); }),
         "expected endobj"},
        {qpdf_page_edited([](std::string& b) {
             replace_once(b, "/Type /Font >>", "/Type /Font /Encoding >>");
             b = qpdf_pdf_fixture::with_offsets_fixed(b);
         }),
         "dictionary ended prematurely; using null as value for last key"},
    };
    TempDir dir;
    for (const auto& [bytes, repaired] : cases) {
        const Outcome report = outcome(dir.write("recovered.pdf", bytes));
        // Recovery has to give exactly status, analysis and warning. The warning is searched for
        // its telling part, as qpdf's text around it can hold offsets and further messages.
        ASSERT_EQ(report.size(), 3u) << repaired << ": " << report[1].second;
        EXPECT_EQ(report[0], (std::pair<std::string, std::string>{"Scan:Status", "HEALTHY ✅"}));
        EXPECT_EQ(report[2].first, "Scan:Warning");
        EXPECT_TRUE(report[2].second.starts_with("Repaired without loss: ")) << report[2].second;
        EXPECT_NE(report[2].second.find(repaired), std::string::npos) << report[2].second;
    }
}

TEST(PdfCheck, TheSameFaultsAreCorruptWhereTheyLoseContent)
{
    const std::string sound = qpdf_pdf_fixture::rewritten(pdf_fixture::one_page("x"));
    // Index of the s in "stream", taken from an unedited file. It is used inside edits of freshly
    // made copies, so it relies on qpdf laying out the same input the same way each time.
    const auto keyword = sound.find("\nstream\n") + 1;
    const std::pair<std::string, std::string> cases[] = {
        // The page's font is listed at offset 0: qpdf reads it as null.
        {qpdf_page_edited([](std::string& b) {
             const auto font = b.find("5 0 obj");
             char entry[32];
             // Rebuilds the font's table entry from its real position: an object at byte 500 would
             // be listed as "0000000500 00000 n". Searching for the complete entry hits this
             // object and no other.
             std::snprintf(entry, sizeof entry, "%010zu 00000 n", font);
             replace_once(b, entry, "0000000000 00000 n");
         }),
         "object 5 0: object has offset 0"},
        // The page's last key has no value: Poppler reads on past the
        // dictionary's end into the next objects and loses the page.
        {qpdf_page_edited([](std::string& b) {
             replace_once(b, "/Type /Page >>", "/Type /Page /Annots >>");
             b = qpdf_pdf_fixture::with_offsets_fixed(b);
         }),
         "Page 1 cannot be read"},
        // The content's keyword "stream" damaged: qpdf reads the dictionary
        // alone, and the page's text is gone with the data.
        {qpdf_page_edited([&](std::string& b) { b.replace(keyword, 6, "s|ream"); }),
         "object 4 0, offset " + std::to_string(keyword) + ": expected endobj"},
        // The content's dictionary ends without a value for its last key:
        // Poppler reads the stream's data as more keys and shows no text.
        {qpdf_page_edited([](std::string& b) {
             // The key is added behind the dictionary's opening, so the position the message
             // reports, just after "<<", can be worked out from the sound file: the last "<<"
             // before the stream keyword, plus 2.
             replace_once(b, "/Filter /FlateDecode >>", "/Filter /FlateDecode /DecodeParms >>");
             b = qpdf_pdf_fixture::with_offsets_fixed(b);
         }),
         "object 4 0, offset " + std::to_string(sound.rfind("<<", keyword) + 2) +
             ": dictionary ended prematurely; using null as value for last key"},
    };
    TempDir dir;
    for (const auto& [bytes, message] : cases)
        EXPECT_EQ(outcome(dir.write("lost.pdf", bytes)),
                  (Outcome{{"Scan:Status", "CORRUPT ❌"}, {"Scan:ErrorMessage", message}}));
}

TEST(PdfCheck, PageContentBeyondTheParsingLimitIsNotParsed)
{
    constexpr std::size_t limit = tavrel::MAX_PAGE_CONTENT_BYTES;
    const std::string refused = "Page 1 content of " + std::to_string(limit + 1) +
                                " bytes exceeds the parsing limit of " + std::to_string(limit) + " bytes.";
    // Each stream alone is under the limit in the second case; the page is not.
    const std::vector<std::size_t> pages[] = {{limit + 1}, {limit / 2 + 1, limit / 2}};
    TempDir dir;
    for (const auto& sizes : pages) {
        const auto path = dir.path("blank.pdf");
        qpdf_pdf_fixture::write_blank_page(path, sizes);
        EXPECT_EQ(outcome(path), (Outcome{{"Scan:Status", "CORRUPT ❌"}, {"Scan:ErrorMessage", refused}}));
    }
}

TEST(PdfCheck, LostContentIsCorruptNamingWhereItWasLost)
{
    std::string bad_content = pdf_fixture::one_page("x");
    // Declares the plain content as deflate data, so decoding it must fail. The text replaced is
    // 10 characters long, the same dictionary opening that was searched for.
    bad_content.replace(bad_content.find("<< /Length"), 10, "<< /Filter /FlateDecode /Length");
    // 70000 saves with no restore between them, so the nesting only grows.
    std::string deep_saves;
    for (int i = 0; i < 70000; ++i)
        deep_saves += "q ";
    const std::pair<std::string, std::string> cases[] = {
        {bad_content, "object 4 0"},
        {pdf_fixture::with_object_stream(true), "object 5 0"},
        {pdf_fixture::one_page(") Tj ET " + deep_saves + "BT (x"), "Page 1 saves the graphics state"},
    };
    TempDir dir;
    for (const auto& [bytes, named] : cases) {
        const Outcome report = outcome(dir.write("lost.pdf", bytes));
        ASSERT_EQ(report.size(), 2u) << named;
        EXPECT_EQ(report[0].second, "CORRUPT ❌");
        EXPECT_NE(report[1].second.find(named), std::string::npos) << report[1].second;
    }
}

TEST(PdfCheck, ManyPagesAreAllReadWithProgress)
{
    TempDir dir;
    tavrel::FileContext file(dir.write("many.pdf", pdf_fixture::many_pages(3000)));
    std::vector<double> done;
    // Called during the scan with the page reached, the total and the unit. Collecting each
    // position allows the count and both ends to be checked afterwards.
    file.set_progress_sink([&](double at, double total, std::string_view unit) {
        EXPECT_EQ(total, 3000);
        EXPECT_EQ(unit, "pages");
        done.push_back(at);
    });
    const tavrel::TagMap report = tavrel::run_integrity_engine(file);
    EXPECT_EQ(report.begin()->first, "System:Readability");
    std::string status;
    for (const auto& [key, value] : report)
        if (key == "Scan:Status")
            status = value;
    EXPECT_EQ(status, "HEALTHY ✅");
    // One call per page, starting at 1 and not 0. The size is asserted first because front and
    // back need a vector that is not empty.
    ASSERT_EQ(done.size(), 3000u);
    EXPECT_EQ(done.front(), 1);
    EXPECT_EQ(done.back(), 3000);
}

TEST(PdfCheck, OneSharedDocumentGivesTheSameResultsAsReadingAlone)
{
    TempDir dir;
    // The extra dictionary becomes object 6, after the fixture's five, which is why the trailer
    // entry says 6 0 R. It gives the metadata engine a title to read from a file that also needs
    // repair.
    std::string shifted = pdf_fixture::one_page("x", {"<< /Title (T) /Trapped /False >>"}, "/Info 6 0 R ");
    shifted.insert(shifted.find("1 0 obj"), 10, ' ');
    std::string bad_content = pdf_fixture::one_page("x");
    bad_content.replace(bad_content.find("<< /Length"), 10, "<< /Filter /FlateDecode /Length");
    const auto qt = dir.path("qt.pdf");
    pdf_fixture::write_with_qt(qt, 6);
    for (const std::string& path : {qt, dir.write("shifted.pdf", shifted), dir.write("bad.pdf", bad_content),
                                    dir.write("text.pdf", "not a pdf"), std::string(TAVREL_TEST_DATA "/pdf/user_password.pdf")}) {
        tavrel::FileContext file(path);
        // Metadata runs first and the check second on the same context, and the report must equal
        // one made from the path alone. A second context then reverses the order, so neither
        // engine may leave anything in the shared document that alters the other's result. The
        // inputs include repaired, damaged, encrypted and non-PDF content, where the state left
        // behind would be most likely to differ.
        const tavrel::TagMap shared_metadata = tavrel::run_ultra_engine(file);
        const tavrel::TagMap shared_report = tavrel::run_integrity_engine(file);
        EXPECT_EQ(shared_report, tavrel::run_integrity_engine(path)) << path;
        // The check ran last on the shared document; the metadata must not care.
        tavrel::FileContext after(path);
        (void)tavrel::run_integrity_engine(after);
        EXPECT_EQ(tavrel::run_ultra_engine(after), shared_metadata) << path;
    }
}
