#include "scan_test_support.h"
#include "support/pdf_fixture.h"
#include "support/temp_dir.h"

#include "core/json_text.h"
#include "engine/engine.h"
#include "integrity/integrity.h"
#include "readers/media_info.h"
#include "scan/protocol.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
using scan_test::finish_all;

const std::string MEDIA = TAVREL_TEST_DATA "/media/";

// MediaInfo may take a second over a file here; every file of these tests
// takes milliseconds, and the hooks' loops never end.
tavrel::ScanOptions options(unsigned workers)
{
    tavrel::ScanOptions options = scan_test::hooked_options(workers);
    options.library_budget = 1s;
    return options;
}

struct Report {
    std::string metadata, integrity;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& report)
{
    return out << report.metadata << "\n" << report.integrity;
}

// What the engines give in this process for the file read without MediaInfo,
// or with it when `failure` is empty.
Report in_process(const std::string& path, const std::string& failure = {})
{
    tavrel::FileContext file(path);
    if (!failure.empty())
        file.leave_out(std::string(tavrel::MEDIAINFO_LIBRARY), failure);
    Report report;
    tavrel::append_json_object(report.integrity, tavrel::run_integrity_engine(file, {}));
    tavrel::append_json_object(report.metadata, tavrel::describe_file(file, {}));
    return report;
}

// Reads `files` through a client, in order, and gives their reports in
// the same order.
std::vector<Report> scanned(const std::vector<std::string>& files, unsigned workers)
{
    tavrel::ScanClient scans(options(workers));
    std::vector<std::uint64_t> ids;
    for (const std::string& file : files)
        ids.push_back(scans.submit({file, tavrel::WANT_ENGINES, 60s}));
    auto results = finish_all(scans);
    std::vector<Report> reports;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const tavrel::ScanResult& result = results[ids[i]];
        EXPECT_EQ(result.failure, "") << files[i];
        reports.push_back({result.metadata_json, result.integrity_json});
    }
    return reports;
}

std::string copy_as(const TempDir& dir, const std::string& from, const std::string& name)
{
    std::filesystem::copy_file(from, dir.path(name));
    return dir.path(name);
}

}  // namespace

// MediaInfo crashing or looping inside its step costs only its own part: the
// file is read again without it, and its report has every other block, a
// verdict of its own readers and "Media:Error" saying what failed, right after
// the File group. A PDF is judged by qpdf and Poppler as ever, a film by its
// decoder alone; a damaged film stays corrupt.
TEST(LibraryIsolation, MediaInfoCrashingOrLoopingCostsOnlyItsPart)
{
    TempDir dir;
    pdf_fixture::write_with_qt(dir.path("source.pdf"), 3);
    const std::string film = MEDIA + "film.mp4";
    std::string cut_film;
    {
        std::ifstream in(film, std::ios::binary);
        cut_film.assign(std::istreambuf_iterator<char>(in), {});
        cut_film.resize(cut_film.size() * 6 / 10);
    }
    const std::string cut = dir.write("cut.mp4", cut_film);
    struct Case {
        std::string hook;
        std::string source;
        const char* extension;
        const char* failure;
        const char* status;
    };
    const Case cases[] = {
        {"media-segv", dir.path("source.pdf"), ".pdf", "MediaInfo crashed: SIGSEGV", "HEALTHY ✅"},
        {"media-loop", dir.path("source.pdf"), ".pdf", "MediaInfo was stopped after 1 s", "HEALTHY ✅"},
        {"media-segv", film, ".mp4", "MediaInfo crashed: SIGSEGV", "HEALTHY ✅"},
        {"media-loop", film, ".mp4", "MediaInfo was stopped after 1 s", "HEALTHY ✅"},
        {"media-segv", cut, ".mp4", "MediaInfo crashed: SIGSEGV", "CORRUPT ❌"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "tavrel-test-hook-" + c.hook + "-" + std::to_string(n++) + c.extension;
        SCOPED_TRACE(name);
        const std::string file = copy_as(dir, c.source, name);
        const Report report = scanned({file}, 1).front();
        EXPECT_EQ(report, in_process(file, c.failure));

        const tavrel::TagMap metadata = tavrel::scan_protocol::tag_map_from_json(report.metadata);
        const tavrel::TagMap integrity = tavrel::scan_protocol::tag_map_from_json(report.integrity);
        // The reason stands where the tracks would, after the File group and
        // what the content was identified as.
        auto after_file_group = metadata.begin();
        while (after_file_group != metadata.end() && (after_file_group->first.starts_with("File:") ||
                                                      after_file_group->first.starts_with("Identification:")))
            ++after_file_group;
        ASSERT_NE(after_file_group, metadata.end());
        EXPECT_EQ(*after_file_group, (tavrel::TagMap::Entry{"Media:Error", c.failure}));
        EXPECT_FALSE(metadata.contains("System:Status"));
        EXPECT_EQ(*integrity.find("Scan:Status"), c.status);
        // What the other readers found is all there: the PDF's own block.
        if (std::string_view(c.extension) == ".pdf") {
            EXPECT_TRUE(metadata.contains("PDF:PageCount"));
        }
    }
}

// A file gives the same report alone and anywhere in a batch, whatever the
// workers read before it, with one worker or several.
TEST(LibraryIsolation, TheSameReportAloneAndInAnyBatch)
{
    TempDir dir;
    pdf_fixture::write_with_qt(dir.path("source.pdf"), 2);
    std::vector<std::string> hooked = {
        copy_as(dir, dir.path("source.pdf"), "tavrel-test-hook-media-segv.pdf"),
        copy_as(dir, MEDIA + "tone.flac", "tavrel-test-hook-media-loop.flac"),
        // Crashes only in a worker that has read another file before: alone
        // it reads whole, and so it must everywhere.
        copy_as(dir, MEDIA + "subtitled.mkv", "tavrel-test-hook-media-segv-used.mkv"),
    };
    std::map<std::string, Report> alone;
    for (const std::string& file : hooked)
        alone[file] = scanned({file}, 1).front();
    EXPECT_EQ(alone[hooked[2]], in_process(hooked[2]));
    EXPECT_EQ(alone[hooked[0]], in_process(hooked[0], "MediaInfo crashed: SIGSEGV"));

    std::vector<std::string> batch;
    for (const char* name : {"film.mp4", "tone.wav", "tone.mp3", "silent.mp4"})
        batch.push_back(MEDIA + name);
    batch.push_back(dir.path("source.pdf"));
    batch.push_back(dir.write("notes.txt", "plain words\n"));
    // Every hooked file after others, and after one another.
    batch.insert(batch.begin() + 2, hooked[0]);
    batch.insert(batch.begin() + 4, hooked[2]);
    batch.insert(batch.end(), hooked[1]);
    batch.insert(batch.end(), hooked[2]);
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const std::vector<Report> reports = scanned(batch, workers);
        for (std::size_t i = 0; i < batch.size(); ++i)
            EXPECT_EQ(reports[i], alone.contains(batch[i]) ? alone[batch[i]] : in_process(batch[i])) << batch[i];
    }
}
