// The preview a worker plans comes back to the window as the plan the planner
// made here: page, texts, rows, label style, emptied table, media error and
// the scaled image, also when the routing starts at a later step.

#include "core/file_context.h"
#include "engine/engine.h"
#include "preview/preview_plan.h"
#include "scan/preview_answer.h"
#include "scan/scan_test_support.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using tavrel::PreviewPlan;
using tavrel::PreviewStep;

// Compares the fields shared by all pages first, then the ones that matter only for the wanted
// page. The label `what` goes into each message because one test calls this in a loop over many
// files.
void expect_same_plan(const PreviewPlan& got, const PreviewPlan& want, const std::string& what)
{
    EXPECT_EQ(got.page, want.page) << what;
    EXPECT_EQ(got.label_style, want.label_style) << what;
    EXPECT_EQ(got.table_emptied, want.table_emptied) << what;
    EXPECT_EQ(got.text, want.text) << what;
    EXPECT_EQ(got.rows, want.rows) << what;
    EXPECT_EQ(got.media_error, want.media_error) << what;
    // The wanted page picks the extra checks. A different page in `got` has already been recorded
    // above, but that check does not stop the function.
    if (want.page == tavrel::PreviewPage::media) {
        EXPECT_EQ(got.source, want.source) << what;
    }
    if (want.page == tavrel::PreviewPage::image) {
        EXPECT_EQ(got.width, want.width) << what;
        EXPECT_EQ(got.height, want.height) << what;
        // The PNG data is decoded before it is compared, so the test depends on the pixels and not
        // on how the bytes were compressed.
        const QImage got_image = QImage::fromData(QByteArray::fromStdString(got.image_png), "PNG");
        const QImage want_image = QImage::fromData(QByteArray::fromStdString(want.image_png), "PNG");
        // Two images that both failed to decode would compare as equal below, so a null one has to
        // stop the comparison here.
        ASSERT_FALSE(got_image.isNull()) << what;
        EXPECT_EQ(got_image.size(), want_image.size()) << what;
        EXPECT_EQ(got_image.convertToFormat(QImage::Format_ARGB32), want_image.convertToFormat(QImage::Format_ARGB32))
            << what;
    }
}

TEST(PreviewAnswer, TheWorkersPlanIsThePlannersOwnFromAnyStep)
{
    TempDir dir;
    const std::string png = dir.path("picture.png");
    image_fixtures::picture(40, 30).save(QString::fromStdString(png), "PNG");
    const std::string fifo = dir.path("stream.ts");
    // Nothing ever writes to this FIFO, so an ordinary blocking open for reading, in a worker or
    // in this process, would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        // The same step goes into the request as bits and straight to the planner, so both
        // routings start at the same place.
        PreviewStep from;
    };
    // Besides ordinary files the list holds a path that is never created, a folder and the FIFO,
    // whose plans must also survive the trip.
    const std::vector<Case> cases{
        {png, PreviewStep::missing},
        {dir.write("table.csv", "name,size\n<b>x</b>\n\nc,3,extra\n"), PreviewStep::missing},
        {dir.write("notes.txt", "one\ntwo\n"), PreviewStep::missing},
        {dir.write("setup.exe", "MZ"), PreviewStep::missing},
        {dir.path("gone.txt"), PreviewStep::missing},
        {dir.root(), PreviewStep::missing},
        {fifo, PreviewStep::missing},
        {TAVREL_TEST_DATA "/media/tone.wav", PreviewStep::missing},
        // What the window asks for after the player refused a medium.
        {TAVREL_TEST_DATA "/media/tone.wav", PreviewStep::image},
        {TAVREL_TEST_DATA "/preview/clip.mp4", PreviewStep::image},
    };

    tavrel::ScanClient scans(scan_test::options(2));
    // With two workers the results may finish in another order, so ids[i] ties each result to
    // cases[i].
    std::vector<std::uint64_t> ids;
    for (const Case& c : cases)
        ids.push_back(scans.submit({c.path,
                                    tavrel::WANT_PREVIEW | tavrel::WANT_PREVIEW_IMAGE | tavrel::preview_from_bits(c.from),
                                    tavrel::PREVIEW_BUDGET}));
    auto results = scan_test::finish_all(scans);
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const tavrel::ScanResult& result = results.at(ids[i]);
        const std::string what = cases[i].path + " from step " + std::to_string(static_cast<int>(cases[i].from));
        EXPECT_EQ(result.failure, "") << what;
        // The expected plan is made in this process with PNG image data, to match the image asked
        // for in the request.
        expect_same_plan(tavrel::preview_plan_from_result(result),
                         tavrel::plan_preview(cases[i].path, {}, cases[i].from, tavrel::PreviewImageData::png), what);
    }
}

TEST(PreviewAnswer, ReadersTheFrontEndMayNotUseAreLeftOutInTheWorker)
{
    TempDir dir;
    const std::string toml = dir.write("config.toml", "[server]\nport = 8080\n");
    tavrel::ScanClient scans(scan_test::options(1));
    // The same flags reach the worker as request bits and the local planner as a struct.
    const tavrel::Availability without_toml{true, false};
    const auto id = scans.submit({toml, tavrel::WANT_ENGINES | tavrel::WANT_PREVIEW |
                                            tavrel::scan_protocol::availability_bits(without_toml),
                                  tavrel::ENGINES_BUDGET});
    auto results = scan_test::finish_all(scans);
    ASSERT_TRUE(results.contains(id));
    expect_same_plan(tavrel::preview_plan_from_result(results.at(id)), tavrel::plan_preview(toml, without_toml),
                     toml);
    tavrel::FileContext file(toml);
    EXPECT_EQ(tavrel::scan_protocol::tag_map_from_json(results.at(id).metadata_json),
              tavrel::describe_file(file, without_toml));
    // Without a difference between the two descriptions, the checks above would also pass for a
    // worker that ignored the flags.
    EXPECT_NE(tavrel::describe_file(file, {}), tavrel::describe_file(file, without_toml));
}

}  // namespace
