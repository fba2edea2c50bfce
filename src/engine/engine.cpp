#include "engine/engine.h"

#include "core/path_text.h"
#include "engine/csv_block.h"
#include "engine/docx_block.h"
#include "engine/file_facts.h"
#include "engine/image_block.h"
#include "engine/json_block.h"
#include "engine/media_block.h"
#include "engine/pdf_block.h"
#include "engine/tar_block.h"
#include "engine/text_block.h"
#include "engine/toml_block.h"
#include "engine/workbook_block.h"
#include "engine/zip_block.h"

#include <exception>
#include <sys/stat.h>

namespace tavrel {
namespace {

constexpr std::string_view WORKBOOK_KEYS[] = {"xlsx", "xlsm", "xltx", "xltm"};
constexpr std::string_view DOCX_KEYS[] = {"docx", "docm"};
constexpr std::string_view IMAGE_KEYS[] = {"jpg", "jpeg", "png", "webp", "tiff", "bmp", "gif", "ico", "svg"};
constexpr std::string_view PDF_KEYS[] = {"pdf"};
constexpr std::string_view JSON_KEYS[] = {"json"};
constexpr std::string_view TOML_KEYS[] = {"toml"};
constexpr std::string_view ZIP_KEYS[] = {"zip"};
constexpr std::string_view TAR_KEYS[] = {"tar", "gz", "bz2", "tgz", "xz"};
constexpr std::string_view CSV_KEYS[] = {"csv"};
constexpr std::string_view TEXT_KEYS[] = {"txt", "md",   "log", "py",  "js",   "ts",
                                          "html", "css", "sh",  "bat", "yaml", "yml",
                                          "xml", "ini",  "cfg", "rst"};

bool docx_available(const Availability& flags) { return flags._HAS_DOCX; }
bool toml_available(const Availability& flags) { return flags._HAS_TOML; }

// Rows run top to bottom, each tested on its own: a failed row does not stop
// the next. The media row has no extensions: it applies to every file.
const FormatBlock BLOCKS[] = {
    {"media", {}, nullptr, media_block, "ParserWarning:MediaInfo"},
    {"workbook", WORKBOOK_KEYS, nullptr, workbook_block, "ParserError:ExcelMetadata"},
    {"docx", DOCX_KEYS, docx_available, docx_block, "ParserError:DOCX"},
    {"image", IMAGE_KEYS, nullptr, image_block, "ParserError:Image"},
    {"pdf", PDF_KEYS, nullptr, pdf_block, "ParserError:PDF"},
    {"json", JSON_KEYS, nullptr, json_block, "ParserError:JSON"},
    {"toml", TOML_KEYS, toml_available, toml_block, "ParserError:TOML"},
    {"zip", ZIP_KEYS, nullptr, zip_block, "ParserError:ZIP"},
    {"tar", TAR_KEYS, nullptr, tar_block, "ParserError:TAR"},
    {"csv", CSV_KEYS, nullptr, csv_block, "ParserError:CSV"},
    {"text", TEXT_KEYS, nullptr, text_block, "ParserError:Text"},
};

}  // namespace

std::span<const FormatBlock> format_blocks() { return BLOCKS; }

TagMap run_ultra_engine(const std::string& path, const Availability& flags)
{
    FileContext file(path);
    return run_ultra_engine(file, flags, format_blocks());
}

TagMap run_ultra_engine(const std::string& path, const Availability& flags,
                        std::span<const FormatBlock> blocks)
{
    FileContext file(path);
    return run_ultra_engine(file, flags, blocks);
}

TagMap run_ultra_engine(FileContext& file, const Availability& flags)
{
    return run_ultra_engine(file, flags, format_blocks());
}

TagMap run_ultra_engine(FileContext& file, const Availability& flags,
                        std::span<const FormatBlock> blocks)
{
    const std::string& path = file.path();
    TagMap tags;
    // One status reading serves the existence test and the File group; a
    // dangling link or an unreadable status counts as nothing there.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return tags;
    try {
        const std::string extension = extension_key(path);
        write_file_group(path, status, tags);
        for (const FormatBlock& block : blocks) {
            if (!block.applies(extension, flags))
                continue;
            try {
                block.run(file, tags);
            } catch (const std::exception& failure) {
                tags.set(std::string(block.failure_key), failure.what());
            } catch (...) {
                tags.set(std::string(block.failure_key), "unknown failure");
            }
        }
    } catch (...) {
        tags.set("System:Status", "Engine Error");
    }
    return tags;
}

}  // namespace tavrel
