/*
 * Gathers the listed families' handlers into sorted run-order lists, and finds the file keys and
 * availability flag that belong to a handler. Families supply the handlers and the format table
 * supplies the rows; the two meet only by name, when a row's block, check or preview entries hold
 * the handler's name. A misspelt name therefore still compiles but matches nothing. The handler
 * lists are built afresh on each call, while the pointers in them refer to the families' own
 * objects.
 */
#include "formats/registry.h"

#include "formats/archive/archive_family.h"
#include "formats/csv/csv_family.h"
#include "formats/epub/epub_family.h"
#include "formats/heif/heif_family.h"
#include "formats/image/image_family.h"
#include "formats/json/json_family.h"
#include "formats/jxl/jxl_family.h"
#include "formats/media/media_family.h"
#include "formats/odf/odf_family.h"
#include "formats/ooxml/ooxml_family.h"
#include "formats/pdf/pdf_family.h"
#include "formats/raw/raw_family.h"
#include "formats/tar/tar_family.h"
#include "formats/text/text_family.h"
#include "formats/toml/toml_family.h"
#include "formats/zip/zip_family.h"

#include <algorithm>

namespace tavrel {
namespace {

// The registry of handlers: one line per family that brings any. Their
// order is no frame's: each handler carries its place.
const FormatFamily* const FAMILIES[] = {
    &IMAGE_FAMILY,
    &HEIF_FAMILY,
    &JXL_FAMILY,
    &RAW_FAMILY,
    &OOXML_FAMILY,
    &ODF_FAMILY,
    &EPUB_FAMILY,
    &CSV_FAMILY,
    &PDF_FAMILY,
    &JSON_FAMILY,
    &TOML_FAMILY,
    &ZIP_FAMILY,
    &ARCHIVE_FAMILY,
    &TAR_FAMILY,
    &TEXT_FAMILY,
    &MEDIA_FAMILY,
};

// Takes the flag of the first matching row in table order and looks no further, so the answer fits
// every row of a handler only while they share one flag. With no matching row the result is null.
template <typename Serves>
AvailabilityFlag flag_where(Serves serves)
{
    for (const FormatRows* family : format_table())
        for (const FormatRow& row : family->rows)
            if (serves(row))
                return row.available;
    return nullptr;
}

// A row can name several preview steps, so this searches a list where blocks and checks compare a
// single name.
bool lists(const FormatRow& row, const PreviewHandler& handler)
{
    return std::find(row.preview.begin(), row.preview.end(), handler.name) != row.preview.end();
}

// Handler cannot be deduced from the arguments, so callers spell it out; member selects which of a
// family's lists is walked.
template <typename Handler, typename Member, typename Before>
std::vector<const Handler*> gathered(Member member, Before before)
{
    std::vector<const Handler*> handlers;
    for (const FormatFamily* family : FAMILIES)
        for (const Handler* handler : family->*member)
            handlers.push_back(handler);
    // Equal handlers stay in FAMILIES order, then in their family's own order. Block positions 90,
    // 110 and 47 come out as 47, 90, 110.
    std::stable_sort(handlers.begin(), handlers.end(),
                     [&](const Handler* a, const Handler* b) { return before(*a, *b); });
    return handlers;
}

}  // namespace

std::span<const FormatFamily* const> format_families() { return FAMILIES; }

std::vector<const BlockHandler*> registered_blocks()
{
    return gathered<BlockHandler>(&FormatFamily::blocks, [](const BlockHandler& a, const BlockHandler& b) {
        return a.position < b.position;
    });
}

std::vector<const CheckHandler*> registered_checks()
{
    return gathered<CheckHandler>(&FormatFamily::checks, [](const CheckHandler& a, const CheckHandler& b) {
        return a.position < b.position;
    });
}

std::vector<const PreviewHandler*> registered_steps()
{
    return gathered<PreviewHandler>(&FormatFamily::steps, [](const PreviewHandler& a, const PreviewHandler& b) {
        return a.step < b.step;
    });
}

// For the text block this includes "txt" and "rst" but not "sql", whose row sets no block.
std::vector<std::string_view> keys_of(const BlockHandler& handler)
{
    return table_keys_where([&](const FormatRow& row) { return row.block == handler.name; });
}

std::vector<std::string_view> keys_of(const CheckHandler& handler)
{
    return table_keys_where([&](const FormatRow& row) { return row.check == handler.name; });
}

std::vector<std::string_view> keys_of(const PreviewHandler& handler)
{
    return table_keys_where([&](const FormatRow& row) { return lists(row, handler); });
}

AvailabilityFlag flag_of(const BlockHandler& handler)
{
    return flag_where([&](const FormatRow& row) { return row.block == handler.name; });
}

AvailabilityFlag flag_of(const CheckHandler& handler)
{
    return flag_where([&](const FormatRow& row) { return row.check == handler.name; });
}

// An ungated step returns null before the table is searched, even if its rows carry a flag.
AvailabilityFlag flag_of(const PreviewHandler& handler)
{
    if (!handler.gated)
        return nullptr;
    return flag_where([&](const FormatRow& row) { return lists(row, handler); });
}

std::vector<std::string_view> scan_blocked_keys()
{
    return table_keys_where([](const FormatRow& row) { return row.scan_blocked; });
}

std::vector<std::string_view> preview_blocked_keys()
{
    return table_keys_where([](const FormatRow& row) { return row.preview_blocked; });
}

std::vector<std::string_view> played_keys()
{
    return table_keys_where([](const FormatRow& row) { return row.plays; });
}

}  // namespace tavrel
