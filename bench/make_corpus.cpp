// Writes a mixed corpus for the whole-program benchmarks: every format the
// inspector checks, each as sound files and as damaged twins (truncated, or a
// byte flipped in the middle), at a few sizes.
//
//   tavrel-make-corpus DIR [COPIES]

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened comes back as an empty string, which write_damaged then leaves
// alone as too short.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary, so it is flushed and closed by the end of the statement, and a caller
// may read the file back at once.
void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The damaged twin: cut to 60 %, or, for formats that carry checksums over
// their data (PNG chunks, ZIP members, gzip streams), one byte flipped in the
// middle. A flipped byte in raw pixels or samples is no damage any reader
// could see, so other formats are only cut.
void write_damaged(const fs::path& sound, int variant)
{
    std::string bytes = read_file(sound);
    if (bytes.size() < 4)
        return;
    const fs::path damaged = sound.parent_path() / ("damaged-" + sound.filename().string());
    const std::string ext = sound.extension().string();
    const bool checksummed = ext == ".png" || ext == ".zip" || ext == ".tgz";
    // Only odd variants of the three checksummed suffixes get the flip: sample-1.png is flipped,
    // sample-2.png and sample-1.jpg are cut. XOR with a nonzero constant always changes the byte.
    // The .xlsx and .docx files are ZIP archives too, but their suffixes are not in the list, so
    // they are always cut.
    if (variant % 2 == 1 && checksummed)
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    else
        bytes.resize(bytes.size() * 6 / 10);
    // The twin lies beside the sound file under the same name with a prefix, so the suffix still
    // tells its format. The cut multiplies before it divides: 1001 bytes leave 600.
    write_file(damaged, bytes);
}

// The size grows with n, from 64 by 48 at n = 0 to 471 by 301 at n = 11, so each copy gives the
// image formats a different amount of data.
QImage picture(int n)
{
    QImage image(64 + 37 * n, 48 + 23 * n, QImage::Format_RGB32);
    QPainter painter(&image);
    // A new QImage has undefined pixels, so the bands must cover all of it. When the height is no
    // multiple of 8 the last band runs over the edge and is clipped: at 301 rows it starts at 296.
    for (int y = 0; y < image.height(); y += 8)
        painter.fillRect(0, y, image.width(), 8, QColor::fromHsv((y * 3 + n * 40) % 360, 160, 220));
    painter.drawText(10, 20, QString("Tavrel %1").arg(n));
    return image;
}

// Packs the named contents into a new archive, replacing any file at that path. The members must
// stay alive and unchanged until the function returns, since libzip reads their bytes only when
// the archive is closed.
void write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create " + path.string());
    for (const auto& [name, content] : members) {
        // The final 0 tells libzip not to free the buffer, which still belongs to the string in
        // `members`. The source object itself passes to the archive once it is added.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);  // copies the buffers while they are still alive
}

// Shared by the workbook and the document, so both carry the same creator and creation time for
// the inspector to find.
const char* CORE_XML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cp:coreProperties "
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>Bench</dc:creator>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-03-05T14:07:09Z</dcterms:created>"
    "</cp:coreProperties>";

// Builds the package's root relationships, where a reader starts: rId1 leads to the main part and
// rId2 to the core properties. The targets are relative to the package root, so the caller must
// store members named exactly `main_part` and docProps/core.xml.
std::string rels(const std::string& main_type, const std::string& main_part)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "relationships/" + main_type + "\" Target=\"" + main_part + "\"/>"
           "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/></Relationships>";
}

void write_xlsx(const fs::path& path, int n)
{
    std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // One cell a row in column A, holding seven times the row number. Rows count from 1, as the
    // format requires: n = 0 gives 50 rows, and A50 holds 350.
    for (int r = 1; r <= 50 * (n + 1); ++r)
        sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                 std::to_string(r * 7) + "</v></c></row>";
    sheet += "</sheetData></worksheet>";
    // The parts form a chain: the root relationships name the workbook, its sheet refers to rId1,
    // and the workbook's own relationships resolve that id to the worksheet, relative to xl/.
    // Renaming a part or an id means changing both ends of its link.
    write_zip(path, {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", rels("officeDocument", "xl/workbook.xml")},
        {"docProps/core.xml", CORE_XML},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    });
}

void write_docx(const fs::path& path, int n)
{
    std::string body;
    // The paragraph count scales with n: 20 at n = 0, numbered 0 to 19, and 240 at n = 11.
    for (int p = 0; p < 20 * (n + 1); ++p)
        body += "<w:p><w:r><w:t>Paragraph " + std::to_string(p) + " of the bench corpus.</w:t></w:r></w:p>";
    write_zip(path, {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", rels("officeDocument", "word/document.xml")},
        {"docProps/core.xml", CORE_XML},
        {"word/document.xml",
         "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:body>" + body + "<w:sectPr/></w:body></w:document>"},
    });
}

void write_pdf(const fs::path& path, int n)
{
    QPdfWriter writer(QString::fromStdString(path.string()));
    writer.setTitle(QString("Bench %1").arg(n));
    // Declared after the writer and so destroyed before it: the painter's destructor ends the
    // painting, which finishes the PDF while the writer still exists.
    QPainter painter(&writer);
    // Gives one to four pages in turn: n = 3 has four and n = 4 has one again. The writer starts
    // with its first page open, so a new page is asked for only from the second on.
    for (int page = 0; page <= n % 4; ++page) {
        if (page)
            writer.newPage();
        painter.drawText(200, 400, QString("Page %1 of the bench corpus").arg(page + 1));
    }
}

// One routine serves both the plain tar and the gzipped one; `filter` is libarchive's code for the
// compression laid over the same tar stream.
void write_tar(const fs::path& path, int filter, int n)
{
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter(a, filter);
    archive_write_open_filename(a, path.c_str());
    for (int m = 0; m < 5 + n; ++m) {
        // Member m is 1000 * (m + 1) bytes of a single letter: member-0 has 1000 times "a",
        // member-4 has 5000 times "e".
        const std::string content(1000 * (m + 1), static_cast<char>('a' + m % 26));
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, ("dir/member-" + std::to_string(m) + ".txt").c_str());
        // A tar header comes before its data and states the length, so the size must be set before
        // the header is written and must match the bytes that follow.
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(a, entry);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

std::string wav(int n)
{
    // Half a second of mono sound per step of n: at n = 0, 4000 samples or 8000 bytes.
    const std::uint32_t rate = 8000, samples = 4000 * static_cast<std::uint32_t>(n + 1);
    std::string pcm;
    for (std::uint32_t i = 0; i < samples; ++i) {
        // A sawtooth between -16000 and 15992, inside the 16-bit range. At n = 0 the phase moves
        // 200 per sample and wraps at 4000, so the wave repeats every 20 samples, which is 400 Hz.
        // The arithmetic is unsigned: the subtraction may wrap, and the cast to 16 bits brings the
        // negative value back.
        const auto v = static_cast<std::int16_t>(((i * (200 + 50 * n)) % 4000) * 8 - 16000);
        pcm.append(reinterpret_cast<const char*>(&v), 2);
    }
    // Both helpers copy the value in the machine's own byte order, which is the little-endian
    // order RIFF wants only on a little-endian machine.
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, so n = 0 gives 8036. The format chunk says PCM, one
    // channel, the rate, bytes per second, 2 bytes per frame and 16 bits per sample.
    return "RIFF" + u32(36 + static_cast<std::uint32_t>(pcm.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
           u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" +
           u32(static_cast<std::uint32_t>(pcm.size())) + pcm;
}

std::string text_lines(int n, const char* line)
{
    std::string text;
    for (int i = 0; i < 200 * (n + 1); ++i)
        text += line;
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavrel-make-corpus DIR [COPIES]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);  // drawing text needs the font database
    const fs::path dir = argv[1];
    // An argument that is not a number gives 0 copies; the media fixtures are still copied.
    const int copies = argc > 2 ? std::atoi(argv[2]) : 12;
    fs::create_directories(dir);
    const fs::path media_fixtures = fs::path(TAVREL_SOURCE_DIR) / "tests/data/media";

    for (int n = 0; n < copies; ++n) {
        const std::string stem = "sample-" + std::to_string(n);
        std::vector<fs::path> made;
        // Calls `make` at once rather than storing it, so the lambdas below may capture the loop's
        // variables by reference.
        auto add = [&](const std::string& suffix, const std::function<void(const fs::path&)>& make) {
            const fs::path path = dir / (stem + "." + suffix);
            make(path);
            made.push_back(path);
        };
        const QImage image = picture(n);
        // With no format named, Qt chooses the encoder from the file's suffix, so the list serves
        // as both suffix and format.
        for (const char* format : {"png", "jpg", "bmp", "tiff", "webp", "ico"})
            add(format, [&](const fs::path& p) { image.save(QString::fromStdString(p.string()), nullptr, 90); });
        add("xlsx", [&](const fs::path& p) { write_xlsx(p, n); });
        add("docx", [&](const fs::path& p) { write_docx(p, n); });
        add("pdf", [&](const fs::path& p) { write_pdf(p, n); });
        add("zip", [&](const fs::path& p) {
            write_zip(p, {{"readme.txt", text_lines(n, "zip member text\n")}, {"data.csv", "a,b\n1,2\n"}});
        });
        add("tar", [&](const fs::path& p) { write_tar(p, ARCHIVE_FILTER_NONE, n); });
        add("tgz", [&](const fs::path& p) { write_tar(p, ARCHIVE_FILTER_GZIP, n); });
        add("wav", [&](const fs::path& p) { write_file(p, wav(n)); });
        // The accented letter is spelled as its two UTF-8 bytes. The comma after it lies inside
        // the quotes, so each record still has three fields.
        add("csv", [&](const fs::path& p) { write_file(p, "id,name,value\n" + text_lines(n, "1,\"caf\xC3\xA9, au lait\",3.5\n")); });
        // The 30-digit number does not fit a 64-bit integer.
        add("json", [&](const fs::path& p) {
            write_file(p, "{\"name\":\"sample\",\"items\":[" + std::to_string(n) + ",2,3],\"big\":123456789012345678901234567890}");
        });
        add("toml", [&](const fs::path& p) { write_file(p, "title = \"bench\"\n[owner]\nname = \"Tavrel\"\n"); });
        add("txt", [&](const fs::path& p) { write_file(p, text_lines(n, "The quick brown fox jumps over the lazy dog.\r\n")); });
        // Must run before the loop below: it also leaves cut twins of the text formats, and that
        // loop then overwrites them under the same names.
        for (const fs::path& path : made)
            write_damaged(path, n);
        // Text formats are damaged by a byte that is not UTF-8 rather than cut.
        for (const char* suffix : {"csv", "json", "toml", "txt"})
            write_file(dir / ("damaged-" + stem + "." + suffix), "ok,\xFF\xFE" + std::string(suffix) + "\n");
    }
    if (fs::is_directory(media_fixtures)) {
        for (const auto& entry : fs::directory_iterator(media_fixtures)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".sh" || !entry.is_regular_file())
                continue;
            // Overwriting lets the tool run again into the same directory; by default copy_file
            // fails when the target exists.
            fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
            // Damages the copy, so the source tree stays untouched. Variant 0 is even, so every
            // fixture is cut, whatever its suffix.
            write_damaged(dir / entry.path().filename(), 0);
        }
    }
    return 0;
}
