#include "engine/engine.h"
#include "formats/content_families.h"
#include "formats/format_table.h"
#include "integrity/integrity.h"
#include "readers/content_identity.h"

#include "support/console_capture.h"
#include "support/ooxml_fixture.h"
#include "support/tar_fixtures.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// An image as Qt writes it, in the format `format` names ("PNG", "JPEG").
std::string qt_image(const char* format)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

// An HEIC image, or with `-A` an AVIF one, as heif-enc writes it from `jpeg`.
std::string heif_enc(const std::string& jpeg, const std::string& path, const char* options = "")
{
    const std::string command =
        std::string("heif-enc -q 60 ") + options + " -o '" + path + "' '" + jpeg + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string warning_of(const std::string& path)
{
    const tavrel::TagMap report = tavrel::run_integrity_engine(path);
    const std::string* warning = report.find("Scan:Warning");
    return warning ? *warning : "";
}

const std::string HTML = "<!DOCTYPE html>\n<html><head><title>Notes</title></head><body><p>Hello.</p></body></html>\n";

}  // namespace

// The name's check stays; content of another family than the key names adds
// a warning, content of the same family none.
TEST(ContentIdentification, ANameContradictedByItsContentIsWarnedOf)
{
    TempDir dir;
    const std::string png = qt_image("PNG");
    const std::string jpeg = qt_image("JPEG");
    const std::string program = file_bytes("/bin/true");
    ASSERT_FALSE(program.empty());
    const auto docx = ooxml_fixture::document_package(ooxml_fixture::paragraph({"A letter."}));
    // The same package with the member that marks it stored last: libmagic
    // then sees only a ZIP archive.
    auto docx_marked_last = docx;
    std::rotate(docx_marked_last.begin(), docx_marked_last.begin() + 1, docx_marked_last.end());
    // A package cut short after its first member is still one, though
    // neither its directory nor the members libmagic looks for are there.
    const std::string whole_docx = file_bytes(ooxml_fixture::write_zip(dir.path("whole.docx"), docx));
    const std::string first_member_only = whole_docx.substr(0, whole_docx.find("PK\x03\x04", 4));
    const std::string tgz = dir.path("made.tgz");
    fixture::write_tar(tgz, {{"a.txt", "text in a tar"}}, fixture::TarFilter::gzip);
    const std::string tgz_bytes = file_bytes(tgz);
    const std::string for_heif = dir.write("for_heif.jpg", jpeg);
    const std::string heic_bytes = file_bytes(heif_enc(for_heif, dir.path("written.heic")));
    const std::string avif_bytes = file_bytes(heif_enc(for_heif, dir.path("written.avif"), "-A"));

    struct Case {
        std::string path;
        std::string warning;  // empty: none
    };
    const Case cases[] = {
        {dir.write("photo.png", png), ""},
        {dir.write("photo.jpg", png), "The content is a PNG image (image/png); the name says .jpg."},
        {dir.write("photo.jpeg", jpeg), ""},
        {dir.write("PHOTO.JPG", jpeg), ""},
        {dir.write("shot.png", jpeg), "The content is a JPEG image (image/jpeg); the name says .png."},
        {dir.write("phone.heif", heic_bytes), ""},
        {dir.write("phone.heic", avif_bytes), ""},
        {dir.write("phone.jpg", heic_bytes), "The content is an HEIF image (image/heic); the name says .jpg."},
        {dir.write("page.pdf", HTML), "The content is text (text/html); the name says .pdf."},
        // A format behind some text is still found under its own name.
        {dir.write("mailed.pdf", "From: a mail wrapper\r\n\r\n%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n"),
         ""},
        {dir.write("page.html", HTML), ""},
        {dir.write("page.txt", HTML), ""},
        {ooxml_fixture::write_zip(dir.path("letter.docx"), {{"notes.txt", "no package here"}}),
         "The content is a ZIP archive (application/zip); the name says .docx."},
        {ooxml_fixture::write_zip(dir.path("report.docx"), docx), ""},
        {ooxml_fixture::write_zip(dir.path("memo.docx"), docx_marked_last), ""},
        {ooxml_fixture::write_zip(dir.path("letter.zip"), docx), ""},
        {dir.write("cut.docx", first_member_only), ""},
        {tgz, ""},
        {dir.write("made.tar.gz", tgz_bytes), ""},
        {dir.write("made.zip", tgz_bytes),
         "The content is gzip-compressed data (application/gzip); the name says .zip."},
        {dir.write("data.json", "{\"a\": [1, 2, 3]}\n"), ""},
        {dir.write("data.txt", "{\"a\": [1, 2, 3]}\n"), ""},
        {dir.write("table.csv", "name,size\na,1\nb,2\nc,3\n"), ""},
        {dir.write("app.ts", "export const answer: number = 42;\n"), ""},
        // Names that promise nothing, content that libmagic cannot tell.
        {dir.write("README", png), ""},
        {dir.write("picture.dat", png), ""},
        {dir.write("noise.png", std::string("\x01\x02\x03\xfe\xff\x00\x10\x7f", 8)), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(warning_of(c.path), c.warning) << c.path;

    // A program named as text: libmagic names an ELF file's kind from its
    // header, which the first bytes alone may not settle.
    const std::string elf = warning_of(dir.write("notes.txt", program));
    EXPECT_TRUE(elf.starts_with("The content is an ELF program or library (application/x-")) << elf;
    EXPECT_TRUE(elf.ends_with("); the name says .txt.")) << elf;
}

// The warning is a row of its own after the verdict's, in a failed report too,
// and the verdict is still the one of the check the name chose.
TEST(ContentIdentification, TheWarningFollowsTheVerdictsRows)
{
    TempDir dir;
    const tavrel::TagMap failed = tavrel::run_integrity_engine(dir.write("page.pdf", HTML));
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(*failed.find("Scan:Status"), "CORRUPT ❌");
    EXPECT_TRUE(failed.contains("Scan:ErrorMessage"));
    EXPECT_EQ((failed.end() - 1)->first, "Scan:Warning");

    const tavrel::TagMap healthy = tavrel::run_integrity_engine(dir.write("photo.jpg", qt_image("PNG")));
    EXPECT_EQ((healthy.end() - 1)->first, "Scan:Warning");
    EXPECT_EQ(healthy.find("Scan:ErrorMessage"), nullptr);
    // A file no check reads is left unread by the scan.
    EXPECT_EQ(tavrel::run_integrity_engine(dir.write("picture.xltm", qt_image("PNG"))).find("Scan:Warning"), nullptr);
}

// Every file's metadata says what its bytes are right after the File group.
TEST(ContentIdentification, TheGroupFollowsTheFileGroup)
{
    TempDir dir;
    const tavrel::TagMap tags = tavrel::describe_file(dir.write("photo.jpg", qt_image("PNG")));
    std::vector<std::string> keys;
    for (const auto& [key, value] : tags)
        keys.push_back(key);
    ASSERT_GE(keys.size(), 8u);
    EXPECT_EQ(keys[5], "File:FileTypeExtension");
    EXPECT_EQ(keys[6], "Identification:MIMEType");
    EXPECT_EQ(keys[7], "Identification:Description");
    EXPECT_EQ(*tags.find("Identification:MIMEType"), "image/png");
    const std::string description = *tags.find("Identification:Description");
    EXPECT_TRUE(description.starts_with("PNG image data, 16 x 12")) << description;

    // Text under a text name is named by its encoding alone, which costs a
    // fiftieth of libmagic's guess at its language; under another name the
    // guess is made, as the text may still be the named format.
    const std::string html_page = dir.write("page.html", HTML);
    EXPECT_EQ(*tavrel::describe_file(html_page).find("Identification:MIMEType"), "text/plain");
    EXPECT_EQ(*tavrel::describe_file(dir.write("page.pdf", HTML)).find("Identification:MIMEType"), "text/html");

    // What holds no content is named from its status, never opened.
    const std::string fifo = dir.path("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* mime_type;
        const char* description;
    } entries[] = {
        {dir.root(), "inode/directory", "directory"},
        {fifo, "inode/fifo", "fifo (named pipe)"},
        {dir.write("empty.txt", ""), "application/x-empty", "empty"},
    };
    for (const auto& entry : entries) {
        const tavrel::TagMap named = tavrel::describe_file(entry.path);
        EXPECT_EQ(*named.find("Identification:MIMEType"), entry.mime_type) << entry.path;
        EXPECT_EQ(*named.find("Identification:Description"), entry.description) << entry.path;
    }
}

// Only the first bytes are identified: text whose binary tail lies beyond
// them is text, which the whole file would not be.
TEST(ContentIdentification, OnlyAPrefixIsRead)
{
    TempDir dir;
    std::string bytes(tavrel::IDENTIFIED_PREFIX_BYTES, 'a');
    for (std::size_t i = 79; i < bytes.size(); i += 80)
        bytes[i] = '\n';
    const std::string tail(4096, '\0');
    const std::string text_then_binary = dir.write("log.txt", bytes + tail);
    tavrel::FileContext file(text_then_binary);
    EXPECT_EQ(tavrel::content_identity(file).mime_type, "text/plain");
    EXPECT_EQ(tavrel::identify_bytes(bytes + tail).mime_type, "text/plain");
    EXPECT_EQ(tavrel::identify_bytes(tail + bytes).mime_type, "application/octet-stream");
}

// The families speak of names the program knows, each key of the format
// table at most once within a family.
TEST(ContentIdentification, TheFamiliesNameKnownKeysAndTypes)
{
    for (const tavrel::ContentFamily& family : tavrel::content_families()) {
        std::set<std::string_view> keys;
        for (const tavrel::ContentKind& kind : family.kinds) {
            EXPECT_FALSE(kind.mime_types.empty()) << kind.noun;
            for (std::string_view key : kind.keys) {
                EXPECT_NE(tavrel::find_format(key), nullptr) << family.name << ": " << key;
                EXPECT_TRUE(keys.insert(key).second) << family.name << ": " << key;
            }
        }
    }
    EXPECT_EQ(tavrel::content_kind_of("application/octet-stream").kind, nullptr);
    EXPECT_EQ(std::string(tavrel::content_kind_of("text/x-c").kind->noun), "text");
}

// libmagic says nothing on the console, also over hostile bytes: a PDF
// header with nothing after it, an ELF header that claims a thousand program
// headers, a ZIP local header naming OOXML parts, all cut short.
TEST(ContentIdentification, LibmagicPrintsNothing)
{
    std::string elf("\x7f" "ELF\x02\x01\x01", 7);
    elf.resize(64, '\0');
    elf[56] = '\xe8';
    elf[57] = '\x03';
    const std::string hostile[] = {
        "%PDF-", elf, std::string("PK\x03\x04\x14\0\0\0\0\0", 10) + "[Content_Types].xml",
        std::string(100000, '\xff'), "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY b \"c\">]>",
    };
    const std::string printed = console_output_of([&] {
        for (const std::string& bytes : hostile)
            for (const auto depth : {tavrel::TextTests::skip, tavrel::TextTests::run})
                EXPECT_FALSE(tavrel::identify_bytes(bytes, depth).mime_type.empty());
    });
    EXPECT_EQ(printed, "");
}
