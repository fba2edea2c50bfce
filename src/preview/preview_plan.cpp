#include "preview/preview_plan.h"

#include "preview/executable_content.h"

#include "core/content_file.h"
#include "core/format_catalog.h"
#include "core/human_size.h"
#include "core/palette.h"
#include "core/path_text.h"
#include "core/utf8.h"
#include "preview/hex_dump.h"
#include "readers/csv_reader.h"
#include "readers/document_reader.h"
#include "readers/image_reader.h"
#include "readers/pdf_reader.h"
#include "readers/tar_archive.h"
#include "readers/workbook_reader.h"
#include "readers/zip_archive.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tavrel {
namespace {

using namespace std::string_view_literals;

// The key lists come from the format catalog; the order the steps are tried
// in is this planner's own.
constexpr auto BLOCKED = catalog_keys_of<Preview::blocked>();
constexpr auto MEDIA = catalog_keys_of<Preview::media>();

constexpr std::size_t TEXT_CHARS = 30000;
// 30000 characters of text take at most 120 KB; a file that needs far more
// bytes than that is mostly undecodable, and its preview stops here rather
// than read gigabytes of binary looking for characters.
constexpr std::uint64_t TEXT_BYTES = 1024 * 1024;
// Rows numbered 0 to 200 are shown; taking the row numbered 201 ends the
// reading, so the reader is asked for at most 202.
constexpr std::size_t TABLE_ROWS = 201;
constexpr int PDF_PAGES = 5;

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view key)
{
    return std::find(list.begin(), list.end(), key) != list.end();
}

// A dangling link and a path whose status cannot be read count as missing.
bool exists(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

// Runs one step; any failure inside it means "fall through".
template <typename Step>
bool attempt(Step&& step)
{
    try {
        return step();
    } catch (...) {
        return false;
    }
}

bool plan_image(const std::string& path, PreviewImageData image_data, PreviewPlan& plan)
{
    // Read quietly (Qt's plug-ins and the libraries under them would warn
    // about damage they decode past) and scaled once, up or down, so only
    // the shown size is kept; no image falls through.
    std::optional<PreviewImage> image =
        read_preview_image(path, IMAGE_BOX_WIDTH, IMAGE_BOX_HEIGHT, image_data == PreviewImageData::png);
    if (!image)
        return false;
    plan.page = PreviewPage::image;
    plan.width = image->width;
    plan.height = image->height;
    plan.image_png = std::move(image->png);
    return true;
}

using Rows = std::vector<std::vector<std::string>>;

Rows csv_rows(const std::string& path)
{
    CsvReader reader(path, Utf8Mode::lenient);
    Rows rows;
    std::vector<std::string> fields;
    // Every record is a row, a blank line too (a row without cells).
    for (std::size_t taken = 0; reader.next(fields); ++taken) {
        if (taken == TABLE_ROWS)
            break;
        rows.push_back(fields);
    }
    return rows;
}

Rows workbook_rows(const std::string& path)
{
    const WorkbookReader workbook(path);
    Rows rows;
    Rows sheet = workbook.first_sheet_rows(TABLE_ROWS + 1);
    // A row without cells keeps its number but is not shown.
    for (std::size_t number = 0; number < sheet.size() && number < TABLE_ROWS; ++number)
        if (!sheet[number].empty())
            rows.push_back(std::move(sheet[number]));
    return rows;
}

bool plan_table(const std::string& path, const std::string& key, PreviewPlan& plan)
{
    Rows rows = key == "csv" ? csv_rows(path) : workbook_rows(path);
    if (rows.empty())
        return false;
    plan.rows = std::move(rows);
    plan.page = PreviewPage::table;
    return true;
}

// Paragraphs with something to read, joined by line breaks; a document
// without any still shows, as an empty view. The shared digest holds the
// first characters of that text, as many as the view shows.
bool plan_document(FileContext& file, PreviewPlan& plan)
{
    static_assert(DOCUMENT_TEXT_CHARS == TEXT_CHARS);
    plan.text = shared_document(file).visible_text;
    plan.page = PreviewPage::text;
    return true;
}

// Up to five pages, each under its marker; a page without text still shows
// its marker. A failure on any page discards them all.
bool plan_pdf(FileContext& file, PreviewPlan& plan)
{
    const PdfReader& pdf = shared_pdf(file);
    const int pages = pdf.page_count();
    if (pages <= 0)
        return false;
    std::string text;
    for (int n = 1; n <= std::min(PDF_PAGES, pages); ++n)
        text += "--- PAGE " + std::to_string(n) + " ---\n" + pdf.page_text(n - 1) + "\n\n";
    plan.text = std::move(text);
    plan.page = PreviewPage::text;
    return true;
}

// Every member of the central directory, however many there are.
bool plan_zip(FileContext& file, PreviewPlan& plan)
{
    std::string text = "ZIP Archive Contents:\n\n";
    {
        const ZipArchive& archive = zip_archive(file);
        bool first = true;
        for (const ZipEntry& entry : archive.entries()) {
            if (!first)
                text += '\n';
            first = false;
            text += decoded_name(entry, NameRule::unicode_path_first);
            text += "  (" + _human_size(entry.uncompressed_size) + ')';
        }
    }
    plan.text = std::move(text);
    plan.page = PreviewPage::text;
    return true;
}

// Every member's name, from the walk the metadata block and the integrity
// check share.
bool plan_tar(FileContext& file, PreviewPlan& plan)
{
    std::string text = "TAR Archive Contents:\n\n";
    bool first = true;
    for (const std::string& name : tar_contents(file).names) {
        if (!first)
            text += '\n';
        first = false;
        text += name;
    }
    plan.text = std::move(text);
    plan.page = PreviewPage::text;
    return true;
}

bool plan_text(const std::string& path, PreviewPlan& plan)
{
    plan.text = read_text_prefix(path, Utf8Mode::lenient, TEXT_CHARS, TEXT_BYTES);
    plan.page = PreviewPage::text;
    return true;
}

void plan_hex(const std::string& path, PreviewPlan& plan)
{
    try {
        std::string bytes(HEX_DUMP_BYTES, '\0');
        {
            ContentFile file(path);
            bytes.resize(file.read_full(bytes.data(), bytes.size()));
        }
        plan.text = hex_dump_text(bytes);
        plan.page = PreviewPage::hex;
    } catch (const std::exception& error) {
        plan.page = PreviewPage::status;
        plan.text = std::string("No preview available: ") + error.what();
    } catch (...) {
        plan.page = PreviewPage::status;
        plan.text = "No preview available: unknown failure";
    }
}

}  // namespace

std::string normal_status_style()
{
    return "color:" + std::string(C.txt2) + ";font-style:italic;font-size:14px;";
}

std::string_view page_name(PreviewPage page)
{
    switch (page) {
    case PreviewPage::status: return "status";
    case PreviewPage::image: return "image";
    case PreviewPage::table: return "table";
    case PreviewPage::text: return "text";
    case PreviewPage::media: return "media";
    case PreviewPage::hex: return "hex";
    }
    return "status";
}

PreviewPlan plan_preview(const std::string& path, const Availability& flags, PreviewStep from,
                         PreviewImageData image_data)
{
    FileContext file(path);
    return plan_preview(file, flags, from, image_data);
}

namespace {

// The steps after the media step, tried in this order; the first one that
// lists the key and succeeds gives the page.
struct PlanStep {
    PreviewStep step;
    std::span<const std::string_view> keys;
    AvailabilityFlag available;
    bool (*plan)(FileContext& file, const std::string& key, PreviewImageData image_data, PreviewPlan& plan);
};

const PlanStep PLAN_STEPS[] = {
    {PreviewStep::image, CATALOG_KEYS<Preview::image>, catalog_flag_of<Preview::image>(),
     [](FileContext& file, const std::string&, PreviewImageData image_data, PreviewPlan& plan) {
         return plan_image(file.path(), image_data, plan);
     }},
    {PreviewStep::table, CATALOG_KEYS<Preview::table>, catalog_flag_of<Preview::table>(),
     [](FileContext& file, const std::string& key, PreviewImageData, PreviewPlan& plan) {
         // Emptied whether or not this step then shows it.
         plan.table_emptied = true;
         return plan_table(file.path(), key, plan);
     }},
    {PreviewStep::document, CATALOG_KEYS<Preview::document>, catalog_flag_of<Preview::document>(),
     [](FileContext& file, const std::string&, PreviewImageData, PreviewPlan& plan) {
         return plan_document(file, plan);
     }},
    {PreviewStep::pdf, CATALOG_KEYS<Preview::pdf>, catalog_flag_of<Preview::pdf>(),
     [](FileContext& file, const std::string&, PreviewImageData, PreviewPlan& plan) {
         return plan_pdf(file, plan);
     }},
    {PreviewStep::zip, CATALOG_KEYS<Preview::zip>, catalog_flag_of<Preview::zip>(),
     [](FileContext& file, const std::string&, PreviewImageData, PreviewPlan& plan) {
         return plan_zip(file, plan);
     }},
    {PreviewStep::tar, CATALOG_KEYS<Preview::tar>, catalog_flag_of<Preview::tar>(),
     [](FileContext& file, const std::string&, PreviewImageData, PreviewPlan& plan) {
         return plan_tar(file, plan);
     }},
    // Plain text needs no optional reader, so no flag stops this step: a
    // TOML file shows as text without the TOML parser.
    {PreviewStep::text, CATALOG_KEYS<Preview::text>, nullptr,
     [](FileContext& file, const std::string&, PreviewImageData, PreviewPlan& plan) {
         return plan_text(file.path(), plan);
     }},
};

}  // namespace

PreviewPlan plan_preview(FileContext& file, const Availability& flags, PreviewStep from,
                         PreviewImageData image_data)
{
    const std::string& path = file.path();
    PreviewPlan plan;
    const auto runs = [from](PreviewStep step) { return from <= step; };

    struct stat status {};
    const bool found = file.follows_links() ? exists(path) : read_file_status(file, status);
    if (runs(PreviewStep::missing) && !found) {
        plan.text = "Target file is missing or unreachable.";
        return plan;
    }
    const std::string key = extension_key(path);
    // A name that says "executable" is refused unread; any other name is
    // refused too when its first bytes are a program's.
    if (runs(PreviewStep::blocked) && (listed(BLOCKED, key) || is_executable_content(path))) {
        // Nothing of an executable is read past its first bytes.
        plan.label_style = LabelStyle::block;
        plan.text = "\u26A0\uFE0F SECURITY BLOCK\n\n" + std::string(base_name(path)) +
                    "\nExecutable / system binaries are restricted from live preview.";
        return plan;
    }
    plan.label_style = LabelStyle::normal;

    if (found && is_unfollowed_link(file, status)) {
        // Every step would fail to read it, as with a FIFO: the player's
        // step first, then the hex dump, whose failure is what shows.
        if (runs(PreviewStep::media) && listed(MEDIA, key))
            plan.media_error = UNFOLLOWED_LINK_TEXT;
        plan.text = "No preview available: " + std::string(UNFOLLOWED_LINK_TEXT);
        return plan;
    }
    if (runs(PreviewStep::media) && listed(MEDIA, key)) {
        try {
            refuse_special_file(path);
            plan.page = PreviewPage::media;
            plan.source = path;
            return plan;
        } catch (const std::exception& error) {
            plan.media_error = error.what();
        }
    }
    for (const PlanStep& step : PLAN_STEPS) {
        if (!runs(step.step) || std::find(step.keys.begin(), step.keys.end(), key) == step.keys.end() ||
            (step.available && !step.available(flags)))
            continue;
        if (attempt([&] { return step.plan(file, key, image_data, plan); }))
            return plan;
    }
    plan_hex(path, plan);
    return plan;
}

}  // namespace tavrel
