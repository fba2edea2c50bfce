/*
 * Runs the tavrel-inspect program as a child process and checks what a caller sees: exit status,
 * standard output and standard error. Each test puts its arguments through one helper, which waits
 * for the exit and hands back all three. A missing file is still a report with status 0, while a
 * usage error gives 2 and prints nothing on standard output.
 */
#include "support/temp_dir.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome inspect(const QStringList& args)
{
    QProcess process;
    process.start(TAVREL_BIN_DIR "/tavrel-inspect", args);
    // QProcess buffers both channels while it waits, so a long output cannot block the child on a
    // full pipe.
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

}  // namespace

TEST(Inspect, PrintsOneLinePerFileInTheGivenOrder)
{
    TempDir dir;
    const auto file = dir.write("say \"hi\".dat", "hello");
    // Only the path is built here, nothing is written, so this entry takes the missing-file
    // report.
    const auto missing = dir.path("missing.pdf");
    const Outcome run = inspect({QString::fromStdString(missing), QString::fromStdString(file)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const auto newline = run.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(run.out.substr(0, newline), "{\"file\":\"" + missing + "\",\"metadata\":{},\"integrity\":"
              "{\"Scan:Status\":\"CRITICAL FAILURE ❌\",\"Scan:ErrorMessage\":"
              "\"File is physically missing or inaccessible.\"}}");
    const std::string second = run.out.substr(newline + 1);
    // The prefix stops where the modification date begins, since that value differs from run to
    // run.
    EXPECT_TRUE(second.starts_with("{\"file\":\"" + dir.root() +
                                   "/say \\\"hi\\\".dat\",\"metadata\":{\"File:FileName\":\"say \\\"hi\\\".dat\","
                                   "\"File:FileSize\":\"5 B\",\"File:FileModifyDate\":\""))
        << second;
    // The type follows the content, not the .dat name: "hello" has no newline, hence "no line
    // terminators".
    EXPECT_NE(second.find("\"File:FileTypeExtension\":\"dat\",\"Identification:MIMEType\":\"text/plain\","
                          "\"Identification:Description\":\"ASCII text, with no line terminators\","
                          "\"Codec:ContainerFileSize\":\"5 B\"},\"integrity\":{"),
              std::string::npos)
        << second;
    EXPECT_TRUE(second.ends_with("}}\n")) << second;
}

TEST(Inspect, UsageErrorsExitWithTwo)
{
    for (const QStringList& args : {QStringList{}, QStringList{"--bogus", "x"}}) {
        const Outcome run = inspect(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: tavrel-inspect"), std::string::npos);
    }
    // After "--" a name that looks like an option is a file.
    const Outcome run = inspect({"--", "--bogus"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("{\"file\":\"--bogus\",\"metadata\":{},\"integrity\":{")) << run.out;
}
