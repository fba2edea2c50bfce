/*
 * Feeds small files from a temporary folder to the integrity engine, with chains of stub checks in
 * place of real ones, and compares the report with literal text. A stub's outcome or exception is
 * fixed, so the rows under test are those the engine builds around it: readability, size, status,
 * message, evidence and warning. The file's extension picks the link of the chain, and with it the
 * stub that runs. Later tests use checks that alter their own file before reading it, to see that
 * the engine notices the change.
 */
#include "integrity/integrity.h"
#include "formats/text/text_check.h"

#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the rows in the map's own iteration order, so comparing two results covers the order of
// the rows as well as their keys and text.
Entries entries(const tavrel::TagMap& report) { return {report.begin(), report.end()}; }

constexpr std::string_view IMAGE_KEYS[] = {"jpg", "png"};
constexpr std::string_view DOC_KEYS[] = {"docx"};
// The overlap with the two lists above is deliberate: docx reaches this list only when the doc
// link is passed by, and png never does because the image link stands earlier in CHAIN.
constexpr std::string_view TEXT_KEYS[] = {"txt", "docx", "png"};
constexpr std::string_view LOG_KEYS[] = {"log"};

tavrel::CheckOutcome sound(tavrel::FileContext&) { return tavrel::healthy("Looks fine."); }
tavrel::CheckOutcome broken(tavrel::FileContext&) { throw std::runtime_error("decoder says no"); }
// std::bad_alloc is not a std::runtime_error, so this takes the engine through a different
// exception type than broken does.
tavrel::CheckOutcome starved(tavrel::FileContext&) { throw std::bad_alloc(); }
tavrel::CheckOutcome locked(tavrel::FileContext&) { return {"ENCRYPTED 🔒", "Locked.", {}, {}}; }
// Fills every part of an outcome: the third text comes out as Scan:Warning, and the evidence as
// the Scan:Evidence and Scan:Coverage rows. The other stubs leave these out, and their reports
// lack those rows.
tavrel::CheckOutcome mended(tavrel::FileContext&) {
    return {"HEALTHY ✅", "Reads fine.", "Offsets repaired.",
            tavrel::evidence(tavrel::EvidenceLevel::decoded, "every frame", "3 of 4 frames")};
}
// Condition of the doc link. Default flags let it pass, as ReportShapes hands over {} and still
// expects the locked outcome for letter.docx.
bool docx_flag(const tavrel::Availability& flags) { return flags.has_docx; }

// Order matters, since the first link that lists the extension and whose condition holds is used.
// The last column is the status for a check that throws: broken gives no status of its own, so
// PHOTO.JPG gets its CORRUPT from here.
const tavrel::IntegrityCheck CHAIN[] = {
    {"image", IMAGE_KEYS, nullptr, broken, "CORRUPT ❌"},
    {"doc", DOC_KEYS, docx_flag, locked, "CORRUPT ❌"},
    {"text", TEXT_KEYS, nullptr, sound, "ENCODING ERROR ⚠️"},
    {"log", LOG_KEYS, nullptr, mended, "CORRUPT ❌"},
};

const tavrel::IntegrityCheck STARVING_CHAIN[] = {
    {"image", IMAGE_KEYS, nullptr, starved, "CORRUPT ❌"},
};

}  // namespace

TEST(ScanFrame, ReportShapes)
{
    TempDir dir;
    // Takes the size as text, so the expected digit grouping is spelled out by hand (999, 1,000
    // and 1,234,567) instead of being computed by code that could share a mistake with the engine.
    const auto valid = [](const char* size) { return std::string("Valid (") + size + " bytes) ✅"; };
    struct Case {
        std::string path;
        Entries report;
    };
    // The cases also pin precedence. setup.exe is empty and gets the empty-file status, not
    // BLOCKED, so size is judged before the kind of file. Upper-case .DLL and .JPG match the
    // lower-case keys. missing.jpg is only named, never written. chart.log passes its length of 29
    // explicitly because the PNG bytes contain zeros, at which a plain literal would end.
    const Case cases[] = {
        {dir.path("missing.jpg"),
         {{"Scan:Status", "CRITICAL FAILURE ❌"},
          {"Scan:ErrorMessage", "File is physically missing or inaccessible."}}},
        {dir.write("setup.exe", ""),
         {{"System:Readability", "Accessible ✅"},
          {"Scan:Status", "CORRUPT / EMPTY FILE ❌"},
          {"System:File Size Validation", "Failed — 0-Byte payload ❌"}}},
        {dir.write("tool.DLL", "MZ"),
         {{"System:Readability", "Accessible ✅"},
          {"System:File Size Validation", valid("2")},
          {"Scan:Status", "BLOCKED ⚠️"},
          {"Scan:Analysis", "Executable binaries skipped for security."}}},
        {dir.write("PHOTO.JPG", std::string(1234567, 'j')),
         {{"System:Readability", "Accessible ✅"},
          {"System:File Size Validation", valid("1,234,567")},
          {"Scan:Status", "CORRUPT ❌"},
          {"Scan:ErrorMessage", "decoder says no"},
          // Content of another kind than the name says comes last, after a
          // failure's message too.
          {"Scan:Warning", "The content is text (text/plain); the name says .jpg."}}},
        {dir.write("letter.docx", std::string(1000, 'd')),
         {{"System:Readability", "Accessible ✅"},
          {"System:File Size Validation", valid("1,000")},
          {"Scan:Status", "ENCRYPTED 🔒"},
          {"Analysis:Structure Matrix", "Locked."},
          {"Scan:Warning", "The content is text (text/plain); the name says .docx."}}},
        {dir.write("notes.txt", std::string(999, 't')),
         {{"System:Readability", "Accessible ✅"},
          {"System:File Size Validation", valid("999")},
          {"Scan:Status", "HEALTHY ✅"},
          {"Analysis:Structure Matrix", "Looks fine."}}},
        {dir.write("run.log", "ok"),
         {{"System:Readability", "Accessible ✅"},
          {"System:File Size Validation", valid("2")},
          {"Scan:Status", "HEALTHY ✅"},
          {"Analysis:Structure Matrix", "Reads fine."},
          {"Scan:Evidence", "Fully decoded, no checksum: every frame"},
          {"Scan:Coverage", "3 of 4 frames"},
          {"Scan:Warning", "Offsets repaired."}}},
        // The check's warning and the content's join in one row.
        {dir.write("chart.log", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29)),
         {{"System:Readability", "Accessible ✅"},
          {"System:File Size Validation", valid("29")},
          {"Scan:Status", "HEALTHY ✅"},
          {"Analysis:Structure Matrix", "Reads fine."},
          {"Scan:Evidence", "Fully decoded, no checksum: every frame"},
          {"Scan:Coverage", "3 of 4 frames"},
          {"Scan:Warning", "Offsets repaired. The content is a PNG image (image/png); the name says .log."}}},
        {dir.write("Makefile", "all:"),
         {{"System:Readability", "Accessible ✅"},
          {"System:File Size Validation", valid("4")},
          {"Scan:Status", "UNSUPPORTED FORMAT 🔍"},
          {"Analysis:Structure Matrix", "Raw byte check passed; no format-specific scanner available."},
          {"Scan:Evidence", "Not examined: no check reads this format; only its size was read"}}},
    };
    // The path is printed on a mismatch, as it is the only label that tells one case from another.
    for (const Case& c : cases)
        EXPECT_EQ(entries(tavrel::run_integrity_engine(c.path, {}, CHAIN)), c.report) << c.path;
}

TEST(ScanFrame, FirstMatchingLinkWinsAndAFalseFlagPassesItBy)
{
    TempDir dir;
    const auto doc = dir.write("letter.docx", "PK");
    // The image link is first for png, though the text link lists it too.
    EXPECT_EQ(*tavrel::run_integrity_engine(dir.write("a.png", "x"), {}, CHAIN).find("Scan:Status"),
              "CORRUPT ❌");
    // Only the first flag differs between these two calls, and it is the one docx_flag reads. With
    // true the doc link answers ENCRYPTED; with false the search goes on to the text link, whose
    // stub answers HEALTHY.
    EXPECT_EQ(*tavrel::run_integrity_engine(doc, {true, true}, CHAIN).find("Scan:Status"), "ENCRYPTED 🔒");
    EXPECT_EQ(*tavrel::run_integrity_engine(doc, {false, true}, CHAIN).find("Scan:Status"), "HEALTHY ✅");
}

TEST(ScanFrame, RunningOutOfMemoryIsTheCheckFailure)
{
    TempDir dir;
    const auto report = tavrel::run_integrity_engine(dir.write("big.png", "x"), {}, STARVING_CHAIN);
    EXPECT_EQ(*report.find("Scan:Status"), "CORRUPT ❌");
    // Only the presence of a message is checked, because the text of std::bad_alloc differs
    // between standard libraries.
    EXPECT_TRUE(report.contains("Scan:ErrorMessage"));
}

TEST(ScanFrame, FolderIsScannedByItsReportedSize)
{
    TempDir dir;
    // The expected status is the one for a file with content that no link claims, so a folder
    // counts neither as missing nor as empty.
    const auto report = tavrel::run_integrity_engine(dir.root(), {}, CHAIN);
    EXPECT_EQ(*report.find("Scan:Status"), "UNSUPPORTED FORMAT 🔍");
}


namespace {

// Checks that, while they read the file, see it change under them as another
// program's writes would: cut to half, or rewritten in place at its size.
// Each then really reads what is left with the text check.
tavrel::CheckOutcome read_while_cut(tavrel::FileContext& file)
{
    // The engine has already taken its size when a check runs, so cutting here makes the two
    // differ: 1,048,576 bytes at the start, 524,288 at the end.
    const auto size = std::filesystem::file_size(file.path());
    std::filesystem::resize_file(file.path(), size / 2);
    return tavrel::check_text(file);
}

tavrel::CheckOutcome read_while_rewritten(tavrel::FileContext& file)
{
    const auto size = std::filesystem::file_size(file.path());
    // Opening with in as well as out keeps the old content; out alone would first truncate the
    // file to nothing. The temporary stream closes at the end of this statement, so the bytes are
    // written before the time is read below.
    std::ofstream(file.path(), std::ios::binary | std::ios::in | std::ios::out) << std::string(size, 'w');
    // A clock too coarse to tell the two writes apart is set forward.
    const auto written = std::filesystem::last_write_time(file.path());
    std::filesystem::last_write_time(file.path(), written + std::chrono::seconds(1));
    return tavrel::check_text(file);
}

tavrel::CheckOutcome read_while_cut_broken(tavrel::FileContext& file)
{
    // The outcome is dropped on purpose. The exception that follows must not hide the change: the
    // test expects the size message, not "premature end of data".
    read_while_cut(file);
    throw std::runtime_error("premature end of data");
}

constexpr std::string_view TXT_KEYS[] = {"txt"};
constexpr std::string_view LOG_ONLY[] = {"log"};
constexpr std::string_view CSV_KEYS[] = {"csv"};

// Each link has one extension, so the file's name alone selects how it changes. The ENCODING ERROR
// status must not show up in the results, not even for the check that throws.
const tavrel::IntegrityCheck CHANGING_CHAIN[] = {
    {"cut", TXT_KEYS, nullptr, read_while_cut, "ENCODING ERROR ⚠️"},
    {"rewritten", LOG_ONLY, nullptr, read_while_rewritten, "ENCODING ERROR ⚠️"},
    {"cut-broken", CSV_KEYS, nullptr, read_while_cut_broken, "ENCODING ERROR ⚠️"},
};

}  // namespace

// A verdict is about the bytes the file holds when the scan ends: one that
// changed while its check read it gets no verdict on its old size, whatever
// the check found, and the size rows keep what was read at the start.
TEST(ScanFrame, AFileThatChangesWhileItIsReadIsReportedSo)
{
    TempDir dir;
    const std::string megabyte(1 << 20, 'a');
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir.write("shrinking.txt", megabyte), "The file changed while it was read: size 1,048,576 → 524,288 bytes"},
        {dir.write("rewritten.log", megabyte), "The file changed while it was read: it was modified during the scan"},
        {dir.write("cut.csv", megabyte), "The file changed while it was read: size 1,048,576 → 524,288 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The context is made while the file still has its full size, and a new one serves each
        // case.
        tavrel::FileContext file(c.path);
        EXPECT_EQ(entries(tavrel::run_integrity_engine(file, {}, CHANGING_CHAIN)),
                  (Entries{{"System:Readability", "Accessible ✅"},
                           {"System:File Size Validation", "Valid (1,048,576 bytes) ✅"},
                           {"Scan:Status", "ENGINE CRASH ❌"},
                           {"Scan:ErrorMessage", c.message}}));
    }
    // Left alone, the same file read by the same check keeps its verdict.
    const std::string still = dir.write("still.txt", megabyte);
    // No chain is passed here, so the engine's default one is used instead of the stubs.
    EXPECT_EQ(*tavrel::run_integrity_engine(still).find("Scan:Status"), "HEALTHY ✅");
}
