#include "engine/engine.h"
#include "integrity/integrity.h"
#include "preview/preview_plan.h"

#include "formats/raw/raw_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

bool mapped(std::string_view library)
{
    std::ifstream in("/proc/self/maps");
    std::stringstream maps;
    maps << in.rdbuf();
    return maps.str().find(library) != std::string::npos;
}

// Every frame over the file: metadata, verdict, preview.
void read_all(const std::string& path)
{
    (void)tavrel::describe_file(path);
    (void)tavrel::run_integrity_engine(path);
    (void)tavrel::plan_preview(path, tavrel::Availability{});
}

}  // namespace

// LibRaw is a module of its own: other images never load it, a raw file
// does. Run alone (as ctest runs each test), the process has loaded
// nothing of it before.
TEST(RawModule, LoadedOnlyForCameraRawFiles)
{
    if (mapped("libtavrel-raw.so"))
        GTEST_SKIP() << "an earlier test in this process loaded the module";
    TempDir dir;
    const QImage picture = image_fixtures::picture(30, 20);
    for (const auto& [format, name] : {std::pair{"jpeg", "p.jpg"}, {"png", "p.png"}, {"tiff", "p.tiff"}}) {
        const QByteArray bytes = image_fixtures::encoded(picture, format);
        read_all(dir.write(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    }
    read_all(dir.write("notes.txt", "two\nlines\n"));
    EXPECT_FALSE(mapped("libtavrel-raw.so"));
    EXPECT_FALSE(mapped("libraw_r.so"));
    read_all(raw_fixtures::write_dng(dir.path("a.dng")));
    EXPECT_TRUE(mapped("libtavrel-raw.so"));
    EXPECT_TRUE(mapped("libraw_r.so"));
}
