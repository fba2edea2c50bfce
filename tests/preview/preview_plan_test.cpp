/*
 * Builds small files in a temporary folder, asks for the preview plan of each path and compares
 * the page, text, size, rows and label style it carries. Taken together, the tests pin a route of
 * steps: the missing check and the program block come before the media, image and content steps,
 * and a step that cannot deliver passes the file on towards the hex dump. When the hex dump fails
 * too, the plan is a status message. Routing goes by the key taken from the name, except that
 * programs are also recognised by content.
 */
#include "preview/preview_plan.h"

#include "support/ooxml_fixture.h"
#include "support/pdf_fixture.h"
#include "support/tar_fixtures.h"
#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using tavrel::LabelStyle;
using tavrel::PreviewPage;
using tavrel::PreviewPlan;
using tavrel::PreviewStep;
using tavrel::plan_preview;

// The heading ends in a blank line, so the first dump line starts exactly at HEX_HEADING.size().
// Tests cut the text there, and an empty file gives the heading and nothing else.
const std::string HEX_HEADING = "\u2699\uFE0F RAW BINARY HEX DUMP \u2014 first 1 024 bytes\n\n";

// Starts at the missing check unless a later step is given, which lets a test resume the route as
// if the steps before it had already been tried.
PreviewPlan plan(const std::string& path, PreviewStep from = PreviewStep::missing)
{
    // No image data is asked for here, so an image plan from this helper has its width and height
    // but an empty image_png.
    return plan_preview(path, tavrel::Availability{}, from);
}

// The plan with the image the window shows, and that image decoded.
PreviewPlan plan_with_png(const std::string& path)
{
    return plan_preview(path, tavrel::Availability{}, PreviewStep::missing, tavrel::PreviewImageData::png);
}
// An empty or unreadable image_png decodes to a null image of size 0 x 0, so comparing the size
// also catches a plan without a picture.
QImage shown_image(const PreviewPlan& p)
{
    return QImage::fromData(QByteArray::fromStdString(p.image_png), "PNG");
}

// Graphic control extension, image descriptor and LZW data of one pixel.
const std::string GIF_FRAME("!\xf9\x04\x00\x0a\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00", 23);

// The save is checked with EXPECT because a fatal gtest assertion cannot stand in a function that
// returns a value. After a failed save the path is still returned, and the calling test goes on
// with the failure recorded.
std::string write_image(const TempDir& dir, const std::string& name, int width, int height,
                        const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor("#7560E8"));
    const std::string path = dir.path(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), format));
    return path;
}

// A path with nothing behind it and a link whose target does not exist have to give the same plan,
// so the check must follow links instead of looking at the directory entry.
TEST(PreviewPlan, MissingFileKeepsTheLabelStyle)
{
    TempDir dir;
    std::filesystem::create_symlink(dir.path("nowhere"), dir.path("dangling.txt"));
    for (const std::string& path : {dir.path("gone.txt"), dir.path("dangling.txt")}) {
        const PreviewPlan p = plan(path);
        EXPECT_EQ(p.page, PreviewPage::status) << path;
        EXPECT_EQ(p.text, "Target file is missing or unreachable.");
        // The style is "unchanged" here, not "normal" as in the status plan for a folder, so a
        // caller has to treat the two differently.
        EXPECT_EQ(p.label_style, LabelStyle::unchanged);
    }
}

// The block by name comes before anything else that could claim the file, and the comparison
// ignores case, as SETUP.EXE shows.
TEST(PreviewPlan, ExecutablesAreBlockedWhateverTheyHold)
{
    TempDir dir;
    // A folder would fail every reading step, so reaching the block shows that
    // the routing stopped before reading anything.
    std::filesystem::create_directory(dir.path("tool.exe"));
    const std::vector<std::string> names = {"tool.exe", "a.dll", "b.sys", "libc.so", "m.pyd",
                                            "setup.msi", "run.cmd", "SETUP.EXE"};
    for (const std::string& name : names) {
        // tool.exe already exists as a folder and cannot be written. The others hold three bytes
        // that do not make a program by content, since "MZ" without a PE header is let through in
        // the next test, so the name alone must cause the block.
        const std::string path = name == "tool.exe" ? dir.path(name) : dir.write(name, "MZ\x90");
        const PreviewPlan p = plan(path);
        EXPECT_EQ(p.page, PreviewPage::status) << name;
        EXPECT_EQ(p.label_style, LabelStyle::block) << name;
        // The message carries the bare file name without its folder, so the temporary path must
        // not turn up in it.
        EXPECT_EQ(p.text, "\u26A0\uFE0F SECURITY BLOCK\n\n" + name +
                              "\nExecutable / system binaries are restricted from live preview.");
    }
}

// The reverse of the test above: the names are harmless or say nothing, and the first bytes or the
// file mode decide.
TEST(PreviewPlan, ProgramsAreBlockedByTheirContentWhateverTheirName)
{
    TempDir dir;
    // A real program of this system, under names that say nothing of it.
    const std::string ls = dir.path("ls_binary");
    std::filesystem::copy_file("/bin/ls", ls);
    std::filesystem::copy_file("/bin/ls", dir.path("notes.txt"));
    // The smallest header that counts as PE here: 0x40 bytes starting with "MZ", with the value
    // 0x40 at offset 0x3C. That value is the offset of the "PE" signature, which is appended right
    // behind those 0x40 bytes. A different length of the first part would leave the offset
    // pointing elsewhere.
    std::string pe(0x40, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x40;
    // The length 4 is passed because the literal holds NUL bytes, and a string built without it
    // would end after "PE".
    pe += std::string("PE\0\0", 4) + std::string(64, '\x01');
    // Holds the same bytes as not_run.sh below, which is not blocked. The execute permission set
    // by chmod is what makes this one a program.
    const std::string script = dir.write("run_me", "#!/bin/sh\necho hi\n");
    ::chmod(script.c_str(), 0755);
    struct Case {
        std::string path;
        bool blocked;
    };
    const Case cases[] = {
        {ls, true},
        {dir.path("notes.txt"), true},
        {dir.write("app.dat", pe), true},
        {dir.write("fat.bin", std::string("\xca\xfe\xba\xbe\0\0\0\2", 8)), true},
        {dir.write("lib.bin", std::string("\xcf\xfa\xed\xfe\x07\0\0\x01", 8)), true},
        {script, true},
        // Not programs: "MZ" without the PE header it points at, a "#!"
        // line that may not run, text that mentions ELF.
        {dir.write("mz.txt", "MZ is where the text starts, nothing more"), false},
        {dir.write("not_run.sh", "#!/bin/sh\necho hi\n"), false},
        {dir.write("elf.txt", "ELF and \x7f are just words here"), false},
    };
    // The trace adds the path to a failure inside this round, so the expectations need not repeat
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const PreviewPlan p = plan(c.path);
        if (c.blocked) {
            EXPECT_EQ(p.label_style, LabelStyle::block);
            EXPECT_EQ(p.text, "\u26A0\uFE0F SECURITY BLOCK\n\n" + std::filesystem::path(c.path).filename().string() +
                                  "\nExecutable / system binaries are restricted from live preview.");
        } else {
            // For files that are no programs the test asks just that they are neither blocked nor
            // answered with a status message. Which content page they reach is left to the other
            // tests.
            EXPECT_NE(p.label_style, LabelStyle::block);
            EXPECT_NE(p.page, PreviewPage::status);
        }
    }
}

// The bytes are plain text, so reaching the media page shows that the key decides and the content
// is not probed. The plan hands the path over in source, and the player has to find out by itself
// whether it can play the file.
TEST(PreviewPlan, AudioAndVideoKeysGoToThePlayerUnread)
{
    TempDir dir;
    for (const char* name : {"song.mp3", "clip.ts", "movie.MKV", "voice.opus", "old.vob"}) {
        const std::string path = dir.write(name, "not a medium at all");
        const PreviewPlan p = plan(path);
        EXPECT_EQ(p.page, PreviewPage::media) << name;
        EXPECT_EQ(p.source, path);
        EXPECT_EQ(p.label_style, LabelStyle::normal);
    }
}

// Starting at the image step skips the media step, as is needed once a player has given up on a
// file. The same keys that led to the player above must now end on another page.
TEST(PreviewPlan, ResumingAfterTheMediaStepFallsThroughByKey)
{
    TempDir dir;
    // "ts" stands on the text list too; "mp3" on no later list.
    const PreviewPlan ts = plan(dir.write("clip.ts", "let x = 1;\r\n"), PreviewStep::image);
    EXPECT_EQ(ts.page, PreviewPage::text);
    EXPECT_EQ(ts.text, "let x = 1;\n");
    EXPECT_EQ(ts.label_style, LabelStyle::normal);
    const PreviewPlan mp3 = plan(dir.write("song.mp3", "abc"), PreviewStep::image);
    EXPECT_EQ(mp3.page, PreviewPage::hex);
    // A full line has 16 bytes in 47 columns, 16 pairs and 15 spaces, then 3 spaces before the
    // bar. Three bytes fill 8 columns, so 39 + 3 = 42 spaces keep the bar in its column.
    EXPECT_EQ(mp3.text, HEX_HEADING + "00000000:  61 62 63" + std::string(42, ' ') + "|abc|");
}

// The box is 750 wide and 520 high, and the smaller of the two ratios scales both sides. For 100 x
// 400 the ratios are 7.5 and 1.3, which gives 130 x 520. For 2000 x 1000 they are 0.375 and 0.52,
// which gives 750 x 375. Small images are enlarged by the same rule: 16 x 16 grows by 32.5 to 520
// x 520.
TEST(PreviewPlan, ImagesAreScaledToFitTheBoxBothWays)
{
    TempDir dir;
    struct Case {
        std::string path;
        int width, height;
    };
    const std::vector<Case> cases = {
        {write_image(dir, "icon.png", 16, 16, "PNG"), 520, 520},
        {write_image(dir, "wide.jpg", 2000, 1000, "JPG"), 750, 375},
        {write_image(dir, "tall.BMP", 100, 400, "BMP"), 130, 520},
        {write_image(dir, "tiny.ico", 16, 16, "ICO"), 520, 520},
        {write_image(dir, "photo.webp", 300, 100, "WEBP"), 750, 250},
        {write_image(dir, "scan.tiff", 1500, 1040, "TIFF"), 750, 520},
        // Qt reads GIF but cannot write it: two 1 x 1 frames written by hand.
        {dir.write("anim.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19) +
                                   GIF_FRAME + GIF_FRAME + ";"),
         520, 520},
    };
    for (const Case& c : cases) {
        const PreviewPlan p = plan_with_png(c.path);
        // A fatal check, because the sizes below mean nothing on another page. It ends the whole
        // test, so later formats are not tried after a failure.
        ASSERT_EQ(p.page, PreviewPage::image) << c.path;
        EXPECT_EQ(p.width, c.width) << c.path;
        EXPECT_EQ(p.height, c.height) << c.path;
        // The encoded picture must already have the scaled size, so the window can show it without
        // scaling it again.
        EXPECT_EQ(shown_image(p).size(), QSize(c.width, c.height)) << c.path;
        // Asked for the size alone, the plan carries no image.
        const PreviewPlan size_only = plan(c.path);
        EXPECT_EQ(size_only.page, PreviewPage::image) << c.path;
        EXPECT_EQ(size_only.width, c.width) << c.path;
        EXPECT_EQ(size_only.height, c.height) << c.path;
        EXPECT_EQ(size_only.image_png, "") << c.path;
    }
}

TEST(PreviewPlan, LargeCameraSizedImageStillLoads)
{
    // 36 Mi pixels take 144 MB decoded, past Qt's default 128 MB limit.
    TempDir dir;
    // At 4 bytes a pixel, 6000 x 6000 needs 144,000,000 bytes. Under its default limit Qt would
    // refuse the allocation and give a null image, and the file would end up in the hex dump
    // instead of on the image page.
    const PreviewPlan p = plan_with_png(write_image(dir, "camera.png", 6000, 6000, "PNG"));
    ASSERT_EQ(p.page, PreviewPage::image);
    EXPECT_EQ(shown_image(p).size(), QSize(520, 520));
}

// The key "svg" counts for the image step and for the text step, so a drawing that fails to load
// is shown as its source rather than as a hex dump.
TEST(PreviewPlan, SvgShowsAsImageWhenItLoadsElseAsSource)
{
    TempDir dir;
    const PreviewPlan good = plan(dir.write(
        "logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                    "<rect width=\"40\" height=\"20\" fill=\"red\"/><text x=\"2\" y=\"15\">Hi</text></svg>"));
    EXPECT_EQ(good.page, PreviewPage::image);
    // 40 x 20 allows the ratios 18.75 and 26. The smaller one gives 750 x 375.
    EXPECT_EQ(good.width, 750);
    EXPECT_EQ(good.height, 375);
    const PreviewPlan bad = plan(dir.write("broken.svg", "<svg <b>not closed"));
    EXPECT_EQ(bad.page, PreviewPage::text);
    EXPECT_EQ(bad.text, "<svg <b>not closed");
}

// Unlike "svg", the key "png" is on no text list, so a failed load goes through to the hex dump
// and no error page is shown.
TEST(PreviewPlan, ImageThatDoesNotLoadReachesTheHexDump)
{
    TempDir dir;
    const PreviewPlan p = plan(dir.write("photo.png", "abc"));
    EXPECT_EQ(p.page, PreviewPage::hex);
    EXPECT_EQ(p.text, HEX_HEADING + "00000000:  61 62 63" + std::string(42, ' ') + "|abc|");
}

// Names without an extension have the empty key and are read as text, in contrast to unknown
// extensions such as "dat", which get the hex dump.
TEST(PreviewPlan, TextKeysAndTheEmptyKey)
{
    TempDir dir;
    struct Case {
        std::string name, bytes, text;
    };
    // Both "\r\n" and a lone "\r" turn into "\n", and a byte order mark stays in the text as
    // U+FEFF. In the last case the bytes FF and FE go while the NUL stays, so 8 bytes become 6.
    // The literal is split after \x7f because the "E" behind it would otherwise be read as another
    // hex digit.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"notes.txt", "", ""},
        {".gitignore", "build/\n", "build/\n"},
        {"Makefile", "all:\r\n\ttrue\r", "all:\n\ttrue\n"},
        {"notes.gitignore", "*.o", "*.o"},
        {"page.html", "<b>bold</b>", "<b>bold</b>"},
        {"main.CPP", "\xEF\xBB\xBFint x;", "\uFEFFint x;"},
        // Undecodable bytes are dropped, so binary content still shows.
        // (An ELF header would be refused as a program: see below.)
        {"blob", std::string("\x7f" "ELG\xff\xfe\x00\x01", 8), std::string("\x7f" "ELG\x00\x01", 6)},
    };
    for (const Case& c : cases) {
        const PreviewPlan p = plan(dir.write(c.name, c.bytes));
        EXPECT_EQ(p.page, PreviewPage::text) << c.name;
        EXPECT_EQ(p.text, c.text) << c.name;
        EXPECT_EQ(p.label_style, LabelStyle::normal);
    }
}

TEST(PreviewPlan, TextStopsAt30000Characters)
{
    TempDir dir;
    std::string bytes;
    // 40000 characters in 80000 bytes. A limit counted in bytes would stop after 15000 characters,
    // while the right cut at 30000 characters falls at byte 60000.
    for (int i = 0; i < 40000; ++i)
        bytes += "\u00e9";  // two bytes each, so characters and bytes differ
    const PreviewPlan p = plan(dir.write("long.md", bytes));
    ASSERT_EQ(p.page, PreviewPage::text);
    EXPECT_EQ(p.text, bytes.substr(0, 60000));
}

// An empty file does not make the dump fail: the plan has the hex page with the heading and no
// lines.
TEST(PreviewPlan, KeysOnNoListGoToTheHexDump)
{
    TempDir dir;
    const PreviewPlan text = plan(dir.write("notes.dat", "abc"));
    EXPECT_EQ(text.page, PreviewPage::hex);
    EXPECT_EQ(text.text, HEX_HEADING + "00000000:  61 62 63" + std::string(42, ' ') + "|abc|");
    const PreviewPlan empty = plan(dir.write("nothing.bin", ""));
    EXPECT_EQ(empty.page, PreviewPage::hex);
    EXPECT_EQ(empty.text, HEX_HEADING);
}

TEST(PreviewPlan, HexDumpShowsTheFirst1024BytesOnly)
{
    TempDir dir;
    const PreviewPlan p = plan(dir.write("big.bin", std::string(5000, 'A')));
    ASSERT_EQ(p.page, PreviewPage::hex);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    ASSERT_EQ(p.text.rfind(HEX_HEADING, 0), 0u);
    const std::string lines = p.text.substr(HEX_HEADING.size());
    // 1024 bytes make 64 lines of 16. The breaks stand between the lines and not after the last
    // one, hence 63.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 63);
    // The last line starts at offset 1024 - 16 = 1008, which is 3F0 in hex. It is a full line, so
    // no padding comes before the three separating spaces.
    EXPECT_EQ(lines.substr(lines.rfind('\n') + 1),
              "000003F0:  " + [] {
                  std::string hex;
                  for (int i = 0; i < 16; ++i)
                      hex += i ? " 41" : "41";
                  return hex;
              }() + "   |" + std::string(16, 'A') + "|");
}

// The folder exists and has the empty key, so it passes the missing check and goes to the text
// step. Text and hex dump both need to read it, and with no step left the plan reports the
// system's reason.
TEST(PreviewPlan, FolderFailsTextAndHexWithTheSystemMessage)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path("folder"));
    const PreviewPlan p = plan(dir.path("folder"));
    EXPECT_EQ(p.page, PreviewPage::status);
    // A failed read is an ordinary message. The block style stays reserved for programs.
    EXPECT_EQ(p.label_style, LabelStyle::normal);
    EXPECT_EQ(p.text.rfind("No preview available: ", 0), 0u) << p.text;
    EXPECT_NE(p.text.find("Is a directory"), std::string::npos) << p.text;
}

// Opening a FIFO for reading waits until some process opens it for writing. Nobody does so here,
// so a plan that opened it would hang the test instead of failing it. The type has to be looked up
// beforehand.
TEST(PreviewPlan, FifoIsNeverOpenedForContent)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.path("pipe.txt").c_str(), 0600), 0);
    const PreviewPlan p = plan(dir.path("pipe.txt"));
    EXPECT_EQ(p.page, PreviewPage::status);
    EXPECT_EQ(p.text.rfind("No preview available: ", 0), 0u) << p.text;
}

// The media step does not read the file itself, so it needs its own check of the file type;
// otherwise the player would be the one to wait on the pipe.
TEST(PreviewPlan, FifoWithAMediaKeyIsNotHandedToThePlayer)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.path("stream.mp3").c_str(), 0600), 0);
    const PreviewPlan p = plan(dir.path("stream.mp3"));
    // The reason is kept in media_error and is also the tail of the final text, since no later
    // step can read the file either.
    EXPECT_EQ(p.media_error, "Not a regular file: a FIFO; its content is not read.");
    EXPECT_EQ(p.page, PreviewPage::status);
    EXPECT_EQ(p.text, "No preview available: Not a regular file: a FIFO; its content is not read.");
}

// Members are listed in the order they were written, folders included. Sizes below 1 KB are given
// in whole bytes, and 1536 bytes become 1536 / 1024 = 1.50 KB.
TEST(PreviewPlan, ZipListsEveryMemberWithItsSize)
{
    TempDir dir;
    const std::string path = dir.path("bundle.zip");
    fixture::write_zip(path, {fixture::ZipMember::folder_entry("docs/"),
                              fixture::ZipMember("docs/readme.txt", std::string(1536, 'x')),
                              fixture::ZipMember("caf\xe9.txt", "abc").raw_name(),
                              // libzip leaves the flag clear here and records the
                              // UTF-8 name in an Info-ZIP Unicode Path field.
                              fixture::ZipMember("na\u00efve.txt", "").utf8_name().cp437_comment("\x81")});
    const PreviewPlan p = plan(path);
    EXPECT_EQ(p.page, PreviewPage::text);
    // The unflagged name is code page 437, where 0xE9 is a capital theta.
    EXPECT_EQ(p.text, "ZIP Archive Contents:\n\ndocs/  (0 B)\ndocs/readme.txt  (1.50 KB)\n"
                      "caf\u0398.txt  (3 B)\nna\u00efve.txt  (0 B)");
}

// An archive without members is a valid listing and stays on the text page with the heading alone,
// while a file that cannot be opened as a ZIP goes on to the hex dump.
TEST(PreviewPlan, EmptyZipAndBrokenZip)
{
    TempDir dir;
    // An end-of-central-directory record alone: the smallest valid ZIP.
    const PreviewPlan empty = plan(dir.write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0')));
    EXPECT_EQ(empty.page, PreviewPage::text);
    EXPECT_EQ(empty.text, "ZIP Archive Contents:\n\n");
    const PreviewPlan broken = plan(dir.write("broken.zip", "abc"));
    EXPECT_EQ(broken.page, PreviewPage::hex);
}

// The same members are written under each compression, so the listing must not depend on the
// filter or on whether the name ends in "tgz" or a double extension. Unlike the ZIP listing it has
// no sizes, and the link appears by its own name without its target.
TEST(PreviewPlan, TarListsNamesOfPlainAndCompressedArchives)
{
    TempDir dir;
    const std::vector<fixture::TarMember> members = {
        {"src/", "", AE_IFDIR}, {"src/main.c", "int main;"}, {"link", "src/main.c", AE_IFLNK}};
    const std::string expected = "TAR Archive Contents:\n\nsrc/\nsrc/main.c\nlink";
    for (const auto& [name, filter] :
         std::vector<std::pair<std::string, fixture::TarFilter>>{
             {"a.tar", fixture::TarFilter::none}, {"a.tar.gz", fixture::TarFilter::gzip},
             {"a.tgz", fixture::TarFilter::gzip}, {"a.tar.bz2", fixture::TarFilter::bzip2},
             {"a.tar.xz", fixture::TarFilter::xz}}) {
        const std::string path = dir.path(name);
        fixture::write_tar(path, members, filter);
        const PreviewPlan p = plan(path);
        EXPECT_EQ(p.page, PreviewPage::text) << name;
        EXPECT_EQ(p.text, expected) << name;
    }
}

// The key "gz" alone does not tell whether a tar is inside. When there is none, the dump must show
// the file as it is on disk and not the unpacked text.
TEST(PreviewPlan, GzipWithoutTarShowsItsCompressedBytes)
{
    TempDir dir;
    const std::string path = dir.path("notes.txt.gz");
    {
        archive* writer = archive_write_new();
        // The raw format writes the data without any archive header, so unpacking the file yields
        // the bare text and nothing that could pass for a tar member. It takes regular files only,
        // which is why the entry type is set below.
        archive_write_set_format_raw(writer);
        archive_write_add_filter_gzip(writer);
        ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_write_header(writer, entry);
        archive_write_data(writer, "hello hello hello", 17);
        archive_entry_free(entry);
        // Closing flushes the compressor, so it has to come before the plan reads the file.
        archive_write_close(writer);
        archive_write_free(writer);
    }
    const PreviewPlan p = plan(path);
    EXPECT_EQ(p.page, PreviewPage::hex);
    // The offset column "00000000:  " takes 11 characters and the two bytes 5 more, 16 in all. 1F
    // 8B is the signature that starts a gzip file.
    EXPECT_EQ(p.text.substr(HEX_HEADING.size(), 16), "00000000:  1F 8B");
}

using Rows = std::vector<std::vector<std::string>>;

// The first record is an ordinary row, so 201 rows hold r1 to r201 and nothing is set apart as a
// header.
TEST(PreviewPlan, CsvShowsItsFirst201RecordsAsRows)
{
    TempDir dir;
    std::string csv;
    for (int i = 1; i <= 500; ++i)
        csv += "r" + std::to_string(i) + "\n";
    const PreviewPlan p = plan(dir.write("big.csv", csv));
    ASSERT_EQ(p.page, PreviewPage::table);
    EXPECT_TRUE(p.table_emptied);
    ASSERT_EQ(p.rows.size(), 201u);
    EXPECT_EQ(p.rows.front(), std::vector<std::string>{"r1"});  // no header row
    EXPECT_EQ(p.rows.back(), std::vector<std::string>{"r201"});
}

// Commas and line breaks inside quotes belong to the field, and a doubled quote stands for one.
// Rows are not padded to the same width, a blank line is a row without cells, and the undecodable
// byte FF is dropped.
TEST(PreviewPlan, CsvRecordsKeepQuotingRaggedRowsAndBlankLines)
{
    TempDir dir;
    const PreviewPlan p = plan(dir.write(
        "data.csv", "name,note\r\n\"Smith, J\",\"said \"\"hi\"\"\nthen left\"\n\nlone\nbad\xff,x,y\n"));
    ASSERT_EQ(p.page, PreviewPage::table);
    EXPECT_EQ(p.rows, (Rows{{"name", "note"}, {"Smith, J", "said \"hi\"\nthen left"}, {}, {"lone"},
                           {"bad", "x", "y"}}));
    // Blank lines are records too, so this file shows three empty rows and does not count as
    // empty, unlike the file of zero bytes in the next test.
    const PreviewPlan blank = plan(dir.write("blank.csv", "\n\n\n"));
    ASSERT_EQ(blank.page, PreviewPage::table);
    EXPECT_EQ(blank.rows, (Rows{{}, {}, {}}));
}

TEST(PreviewPlan, EmptyCsvEmptiesTheTableAndReachesTheHexDump)
{
    TempDir dir;
    const PreviewPlan p = plan(dir.write("empty.csv", ""));
    EXPECT_EQ(p.page, PreviewPage::hex);
    // The table is emptied before the step finds out that there is no record, so the flag is set
    // even though the plan ends on another page. A caller has to look at it apart from the page.
    EXPECT_TRUE(p.table_emptied);
    EXPECT_EQ(p.text, HEX_HEADING);
    // Other steps leave the table as it is.
    EXPECT_FALSE(plan(dir.write("a.txt", "x")).table_emptied);
}

TEST(PreviewPlan, CsvFailingOnThe202ndRecordFailsTheStep)
{
    TempDir dir;
    std::string good;
    for (int i = 0; i < 201; ++i)
        good += "ok\n";
    // One field more than the reader takes in a record.
    const std::string hostile(1024 * 1024, ',');
    // The reader takes one record more than it shows. When that 202nd record fails, the 201 good
    // rows are given up and the file goes to the hex dump.
    EXPECT_EQ(plan(dir.write("fails.csv", good + hostile + "\n")).page, PreviewPage::hex);
    // The record after it is never asked for.
    const PreviewPlan p = plan(dir.write("late.csv", good + "ok\n" + hostile + "\n"));
    ASSERT_EQ(p.page, PreviewPage::table);
    EXPECT_EQ(p.rows.size(), 201u);
}

// Cells are lettered from A upwards by one character, which is enough for 26 texts. The texts go
// into the XML as they are, so a caller must escape markup itself. Inline strings spare the
// package a shared string table.
std::string sheet_row(int number, const std::vector<std::string>& inline_texts)
{
    std::string xml = "<row r=\"" + std::to_string(number) + "\">";
    char column = 'A';
    for (const std::string& text : inline_texts)
        xml += "<c r=\"" + std::string(1, column++) + std::to_string(number) + "\" t=\"inlineStr\"><is><t>" +
               text + "</t></is></c>";
    return xml + "</row>";
}

TEST(PreviewPlan, WorkbookShowsTheFirstSheetEvenWhenHidden)
{
    TempDir dir;
    const std::string first = ooxml_fixture::worksheet(
        sheet_row(1, {"a", "b"}) + sheet_row(3, {"c"}) +
        "<row r=\"4\"><c r=\"A4\"><v>42</v></c><c r=\"C4\" t=\"b\"><v>1</v></c></row>");
    const std::string second = ooxml_fixture::worksheet(sheet_row(1, {"other"}));
    // The hidden sheet is listed first, and its rows must be shown. The second sheet holds other
    // text, so picking the first visible one would be noticed.
    const std::string path = ooxml_fixture::write_zip(
        dir.path("book.xlsx"),
        ooxml_fixture::workbook_package({{"Hidden", false, true, first}, {"Shown", false, false, second}}));
    const PreviewPlan p = plan(path);
    ASSERT_EQ(p.page, PreviewPage::table);
    // Row 2 is left out by the sheet and not shown; the gap at B4 is empty.
    EXPECT_EQ(p.rows, (Rows{{"a", "b"}, {"c"}, {"42", "", "True"}}));
}

// The limit is on the row number and not on the number of rows found. Counting the rows present
// would go on to r202 to make up for the missing row 2.
TEST(PreviewPlan, WorkbookRowsCountInTheNumberingWhenLeftOut)
{
    TempDir dir;
    std::string data;
    for (int r = 1; r <= 300; ++r)
        if (r != 2)
            data += sheet_row(r, {"r" + std::to_string(r)});
    const std::string path = ooxml_fixture::write_zip(
        dir.path("long.xlsm"), ooxml_fixture::workbook_package({{"S", false, false, ooxml_fixture::worksheet(data)}}));
    const PreviewPlan p = plan(path);
    ASSERT_EQ(p.page, PreviewPage::table);
    // Numbers 0 to 200 are sheet rows 1 to 201; row 2 among them is missing.
    ASSERT_EQ(p.rows.size(), 200u);
    EXPECT_EQ(p.rows.back(), std::vector<std::string>{"r201"});
}

TEST(PreviewPlan, WorkbookWithoutRowsOrBrokenReachesTheHexDump)
{
    TempDir dir;
    // The second sheet has a row, yet the plan must not move on to it: a first sheet without rows
    // fails the step.
    const std::string empty = ooxml_fixture::write_zip(
        dir.path("empty.xlsx"), ooxml_fixture::workbook_package({{"Blank"}, {"Data", false, false,
                                                                   ooxml_fixture::worksheet(sheet_row(1, {"x"}))}}));
    EXPECT_EQ(plan(empty).page, PreviewPage::hex);
    const std::string chart = ooxml_fixture::write_zip(
        dir.path("chart.xlsx"), ooxml_fixture::workbook_package({{"Chart", true}}));
    EXPECT_EQ(plan(chart).page, PreviewPage::hex);
    EXPECT_EQ(plan(dir.write("fake.xlsx", "abc")).page, PreviewPage::hex);
}

TEST(PreviewPlan, DocumentShowsParagraphsWithText)
{
    TempDir dir;
    using ooxml_fixture::paragraph;
    // Runs of one paragraph are joined without a gap. Paragraphs of nothing but white space are
    // left out, the no-break space included, while spaces around real text are kept. Entities are
    // decoded, so the markup shows as plain characters.
    const std::string path = ooxml_fixture::write_zip(
        dir.path("letter.docx"),
        ooxml_fixture::document_package(paragraph({"Dear ", "reader,"}) + paragraph({}) + paragraph({"  \t "}) +
                                        paragraph({"\u00a0"}) + paragraph({"  indented  "}) +
                                        paragraph({"&lt;b&gt;not markup&lt;/b&gt;"}) + ooxml_fixture::FINAL_SECTION));
    const PreviewPlan p = plan(path);
    ASSERT_EQ(p.page, PreviewPage::text);
    EXPECT_EQ(p.text, "Dear reader,\n  indented  \n<b>not markup</b>");

    // Without the document reader the same file reaches the hex dump.
    const PreviewPlan off = plan_preview(path, tavrel::Availability{false, true});
    EXPECT_EQ(off.page, PreviewPage::hex);
}

// A document without text counts as read and gives an empty text page, whereas a workbook without
// rows goes on to the hex dump.
TEST(PreviewPlan, DocumentWithoutTextShowsAnEmptyViewAndLongOnesStopAt30000)
{
    TempDir dir;
    using ooxml_fixture::paragraph;
    const PreviewPlan empty = plan(ooxml_fixture::write_zip(
        dir.path("blank.docm"), ooxml_fixture::document_package(paragraph({}) + ooxml_fixture::FINAL_SECTION)));
    EXPECT_EQ(empty.page, PreviewPage::text);
    EXPECT_EQ(empty.text, "");

    std::string body;
    for (int i = 0; i < 2000; ++i)
        body += paragraph({std::string(19, 'x') + "\u00e9"});  // 20 characters, 21 bytes
    const PreviewPlan p = plan(ooxml_fixture::write_zip(dir.path("long.docx"),
                                                        ooxml_fixture::document_package(body)));
    ASSERT_EQ(p.page, PreviewPage::text);
    // 1428 paragraphs of 20 characters and their breaks make 29988; then 12 more.
    std::string expected;
    // The cut falls inside the 1429th paragraph, after 12 of its 19 x, so the limit does not wait
    // for the end of a paragraph.
    for (int i = 0; i < 1428; ++i)
        expected += std::string(19, 'x') + "\u00e9\n";
    expected += std::string(12, 'x');
    EXPECT_EQ(p.text, expected);
    EXPECT_EQ(plan(dir.write("broken.docx", "PK")).page, PreviewPage::hex);
}

// With 12 pages in the file, a missing sixth marker shows that reading stops at five. Each page is
// its marker line, its text and a blank line, which is why the whole text ends in two line breaks.
TEST(PreviewPlan, PdfShowsTheTextOfItsFirstFivePages)
{
    TempDir dir;
    pdf_fixture::write_with_qt(dir.path("twelve.pdf"), 12);
    const PreviewPlan p = plan(dir.path("twelve.pdf"));
    ASSERT_EQ(p.page, PreviewPage::text);
    for (int n = 1; n <= 5; ++n) {
        const std::string marker = "--- PAGE " + std::to_string(n) + " ---\n";
        EXPECT_NE(p.text.find(marker + "Page " + std::to_string(n)), std::string::npos) << p.text;
    }
    EXPECT_EQ(p.text.find("--- PAGE 6 ---"), std::string::npos);
    EXPECT_TRUE(p.text.ends_with("\n\n"));
}

TEST(PreviewPlan, PdfWithoutTextWithoutPagesLockedOrBroken)
{
    TempDir dir;
    // References such as "2 0 R" count the strings from 1 in the order given here, so inserting or
    // moving one means renumbering the others.
    const std::string textless = pdf_fixture::build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        pdf_fixture::stream(""),
    });
    const PreviewPlan one = plan(dir.write("blank.pdf", textless));
    EXPECT_EQ(one.page, PreviewPage::text);
    // The marker line, then the empty text of the page, then the two line breaks that close it. A
    // page without text is still a page, so the step does not fail.
    EXPECT_EQ(one.text, "--- PAGE 1 ---\n\n\n");

    const std::string pageless = pdf_fixture::build(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    EXPECT_EQ(plan(dir.write("none.pdf", pageless)).page, PreviewPage::hex);
    // Nobody is asked for a password, so a locked file is handled like a broken one.
    EXPECT_EQ(plan(TAVREL_TEST_DATA "/pdf/user_password.pdf").page, PreviewPage::hex);
    EXPECT_EQ(plan(dir.write("broken.pdf", "%PDF-1.4 nothing")).page, PreviewPage::hex);
}

}  // namespace
