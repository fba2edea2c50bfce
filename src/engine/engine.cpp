#include "engine/engine.h"

#include "core/format_catalog.h"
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
#include <vector>
#include <sys/stat.h>

namespace tavrel {
namespace {

// A row for one of the catalog's blocks: its keys and flag come from there.
template <Block block>
constexpr FormatBlock catalog_row(std::string_view name, void (*run)(FileContext&, TagMap&),
                                  std::string_view failure_key)
{
    // An empty key list would make the row take every file.
    static_assert(!CATALOG_KEYS<block>.empty(), "no catalog row names this block");
    return {name, CATALOG_KEYS<block>, catalog_flag_of<block>(), run, failure_key};
}

// Rows are laid out top to bottom, each tested on its own: a failed row does
// not stop the next. The media row has no extensions: it applies to every
// file; it runs last, as a scan worker starts MediaInfo's parse ahead.
const FormatBlock BLOCKS[] = {
    {"media", {}, nullptr, media_block, "ParserWarning:MediaInfo", true},
    catalog_row<Block::workbook>("workbook", workbook_block, "ParserError:ExcelMetadata"),
    catalog_row<Block::docx>("docx", docx_block, "ParserError:DOCX"),
    catalog_row<Block::image>("image", image_block, "ParserError:Image"),
    catalog_row<Block::pdf>("pdf", pdf_block, "ParserError:PDF"),
    catalog_row<Block::json>("json", json_block, "ParserError:JSON"),
    catalog_row<Block::toml>("toml", toml_block, "ParserError:TOML"),
    catalog_row<Block::zip>("zip", zip_block, "ParserError:ZIP"),
    catalog_row<Block::tar>("tar", tar_block, "ParserError:TAR"),
    catalog_row<Block::csv>("csv", csv_block, "ParserError:CSV"),
    catalog_row<Block::text>("text", text_block, "ParserError:Text"),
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
    if (!read_file_status(file, status))
        return tags;
    const bool unread = is_unfollowed_link(file, status);
    try {
        const std::string extension = extension_key(path);
        write_file_group(path, status, tags);
        // Each row writes its own entries; laid out in the table's order they
        // are what the rows would have written one after another, so rows
        // may run out of order.
        std::vector<TagMap> written(blocks.size());
        const auto run = [&](std::size_t row) {
            const FormatBlock& block = blocks[row];
            if (!block.applies(extension, flags))
                return;
            if (unread) {
                written[row].set(std::string(block.failure_key), std::string(UNFOLLOWED_LINK_TEXT));
                return;
            }
            try {
                block.run(file, written[row]);
            } catch (const std::exception& failure) {
                written[row].set(std::string(block.failure_key), failure.what());
            } catch (...) {
                written[row].set(std::string(block.failure_key), "unknown failure");
            }
        };
        for (const bool last : {false, true})
            for (std::size_t row = 0; row < blocks.size(); ++row)
                if (blocks[row].runs_last == last)
                    run(row);
        for (const TagMap& entries : written)
            for (const auto& [key, value] : entries)
                tags.set(key, value);
    } catch (...) {
        tags.set("System:Status", "Engine Error");
    }
    return tags;
}

}  // namespace tavrel
