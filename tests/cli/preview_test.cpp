/*
 * Runs the tavrel-inspect program as a child process and compares the JSON it prints with fixed
 * text. The table test puts its files in a TempDir, lets run_preview fetch the output for each
 * path and preview_member cut out the object to compare. The last test checks that the member is
 * absent unless asked for.
 */
#include "support/temp_dir.h"

#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The checks are EXPECTs, so the output still reaches the caller after a failure. They hold for
// each path given, so even a missing target must exit with 0 and leave stderr empty.
std::string run_preview(const std::string& file)
{
    QProcess process;
    process.start(TAVREL_BIN_DIR "/tavrel-inspect", {"--preview", QString::fromStdString(file)});
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardError().toStdString(), "");
    return process.readAllStandardOutput().toStdString();
}

// The "preview" member: the line's last member, up to the closing brace.
std::string preview_member(const std::string& line)
{
    const auto at = line.find(",\"preview\":");
    if (at == std::string::npos || !line.ends_with("}\n"))
        return "no preview member in: " + line;
    // The marker is 11 characters and the closing "}\n" is 2, hence 13. For {"a":1,"preview":{}}
    // and its newline, size is 21 and at is 6, which leaves the 2 characters {}.
    return line.substr(at + 11, line.size() - at - 13);
}

TEST(InspectPreview, EachPageInItsJsonShape)
{
    TempDir dir;
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::black);
    ASSERT_TRUE(icon.save(QString::fromStdString(dir.path("icon.png"))));
    std::filesystem::create_directory(dir.path("folder"));
    const std::string normal = "\"style\":\"color:#9E96D0;font-style:italic;font-size:14px;\"";
    struct Case {
        std::string path, json;
    };
    // Building the table also writes the files, so they exist before the loop starts. Images are
    // scaled to fit 520 with their shape kept: 16x16 grows to 520x520, and 30x60 becomes 260x520.
    // In the CSV row a doubled quote stands for one, and the blank line stays as an empty row.
    const std::vector<Case> cases = {
        {dir.write("abc.bin", "abc"),
         "{\"page\":\"hex\",\"text\":\"\u2699\uFE0F RAW BINARY HEX DUMP \u2014 first 1 024 bytes\\n\\n"
         "00000000:  61 62 63" + std::string(42, ' ') + "|abc|\"}"},
        {dir.path("icon.png"), "{\"page\":\"image\",\"width\":520,\"height\":520}"},
        {dir.write("say.txt", "\"hi\"\r\n\tthere"), "{\"page\":\"text\",\"text\":\"\\\"hi\\\"\\n\\tthere\"}"},
        {dir.write("data.csv", "a,\"b\"\"\"\n\nc\n"), "{\"page\":\"table\",\"rows\":[[\"a\",\"b\\\"\"],[],[\"c\"]]}"},
        {dir.write("song.mp3", "x"), "{\"page\":\"media\",\"source\":\"" + dir.path("song.mp3") + "\"}"},
        {dir.path("gone.txt"),
         "{\"page\":\"status\",\"text\":\"Target file is missing or unreachable.\"," + normal + "}"},
        {dir.write("setup.exe", "MZ"),
         "{\"page\":\"status\",\"text\":\"\u26A0\uFE0F SECURITY BLOCK\\n\\nsetup.exe\\n"
         "Executable / system binaries are restricted from live preview.\","
         "\"style\":\"color:#FF5555;font-weight:bold;font-size:14px;\"}"},
        {dir.write("logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"60\">"
                               "<text x=\"1\" y=\"20\">A</text></svg>"),
         "{\"page\":\"image\",\"width\":260,\"height\":520}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preview_member(run_preview(c.path)), c.json) << c.path;

    // Just the start of the message is compared; the reason after it is left open.
    const std::string folder = preview_member(run_preview(dir.path("folder")));
    EXPECT_TRUE(folder.starts_with("{\"page\":\"status\",\"text\":\"No preview available: ")) << folder;
}

TEST(InspectPreview, WithoutTheOptionThereIsNoPreviewMember)
{
    TempDir dir;
    QProcess process;
    process.start(TAVREL_BIN_DIR "/tavrel-inspect", {QString::fromStdString(dir.write("a.txt", "x"))});
    process.waitForFinished(60000);
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(out.find("\"preview\""), std::string::npos) << out;
    // Two braces show that the last member is itself an object, closed right before the line's own
    // brace.
    EXPECT_TRUE(out.ends_with("}}\n")) << out;
}

}  // namespace
