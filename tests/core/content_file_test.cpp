/*
 * Checks how file opening and reading fail: special files are refused, and system errors surface
 * as exceptions.
 */
#include "core/content_file.h"
#include "core/utf8.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

TEST(ContentFile, RefusesAFifoWithoutWaitingForAWriter)
{
    TempDir dir;
    const std::string fifo = dir.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
    // lost refusal would show as a hanging test.
    EXPECT_THROW(tavrel::ContentFile file(fifo), std::runtime_error);
    EXPECT_THROW(tavrel::read_text_file(fifo, tavrel::Utf8Mode::lenient), std::runtime_error);
    // A character device, so the refusal covers more than FIFOs.
    EXPECT_THROW(tavrel::refuse_special_file("/dev/null"), std::runtime_error);
}

TEST(ContentFile, ReportsTheSystemMessage)
{
    TempDir dir;
    try {
        tavrel::ContentFile file(dir.path("missing"));
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    // A folder opens but cannot be read as bytes.
    tavrel::ContentFile folder(dir.root());
    char byte;
    EXPECT_THROW(folder.read(&byte, 1), std::runtime_error);
}
