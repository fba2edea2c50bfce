#include "engine/engine.h"

#include "core/path_text.h"
#include "formats/content_identification.h"
#include "formats/registry.h"
#include "model/file_facts.h"

#include <exception>
#include <vector>
#include <sys/stat.h>

namespace tavrel {
namespace {

// The registered blocks as the engine's table: each gathers the keys of the
// rows it serves, in the order of the blocks' positions. Entries are laid out
// in this order, each row tested on its own: a failed row does not stop the
// next.
struct BlockTable {
    std::vector<std::vector<std::string_view>> keys;
    std::vector<FormatBlock> rows;
};

const BlockTable& block_table()
{
    static const BlockTable table = [] {
        BlockTable built;
        const auto handlers = registered_blocks();
        // The rows' spans point into `keys`, which must not move after.
        built.keys.reserve(handlers.size());
        for (const BlockHandler* handler : handlers) {
            built.keys.push_back(handler->every_file ? std::vector<std::string_view>{} : keys_of(*handler));
            built.rows.push_back({handler->name, built.keys.back(), flag_of(*handler), handler->run,
                                  handler->failure_key, handler->runs_last});
        }
        return built;
    }();
    return table;
}

}  // namespace

std::span<const FormatBlock> format_blocks() { return block_table().rows; }

TagMap describe_file(const std::string& path, const Availability& flags)
{
    FileContext file(path);
    return describe_file(file, flags, format_blocks());
}

TagMap describe_file(const std::string& path, const Availability& flags,
                        std::span<const FormatBlock> blocks)
{
    FileContext file(path);
    return describe_file(file, flags, blocks);
}

TagMap describe_file(FileContext& file, const Availability& flags)
{
    return describe_file(file, flags, format_blocks());
}

TagMap describe_file(FileContext& file, const Availability& flags,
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
        // What the bytes are, whatever the name says; its own guard, like a
        // block's, so that libmagic failing costs only its two entries.
        try {
            identification_block(file, tags);
        } catch (const std::exception& failure) {
            tags.set("ParserError:Identification", failure.what());
        }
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
