#include "formats/format_table.h"

#include "formats/archive/archive_rows.h"
#include "formats/csv/csv_rows.h"
#include "formats/epub/epub_rows.h"
#include "formats/executable/executable_rows.h"
#include "formats/heif/heif_rows.h"
#include "formats/image/image_rows.h"
#include "formats/json/json_rows.h"
#include "formats/jxl/jxl_rows.h"
#include "formats/media/media_rows.h"
#include "formats/odf/odf_rows.h"
#include "formats/ooxml/ooxml_rows.h"
#include "formats/pdf/pdf_rows.h"
#include "formats/raw/raw_rows.h"
#include "formats/tar/tar_rows.h"
#include "formats/text/text_rows.h"
#include "formats/toml/toml_rows.h"
#include "formats/zip/zip_rows.h"

#include <algorithm>

namespace tavrel {
namespace {

// The format table: one line per family. The order matters only where the
// frames do not set one: the keys a handler gathers come in this order.
const FormatRows* const TABLE[] = {
    &IMAGE_ROWS,
    &HEIF_ROWS,
    &JXL_ROWS,
    &RAW_ROWS,
    &OOXML_ROWS,
    &ODF_ROWS,
    &EPUB_ROWS,
    &CSV_ROWS,
    &PDF_ROWS,
    &JSON_ROWS,
    &TOML_ROWS,
    &ZIP_ROWS,
    &ARCHIVE_ROWS,
    &TAR_ROWS,
    &TEXT_ROWS,
    &MEDIA_ROWS,
    &EXECUTABLE_ROWS,
};

}  // namespace

std::span<const FormatRows* const> format_table() { return TABLE; }

const FormatRow* find_format(std::string_view key)
{
    for (const FormatRows* family : TABLE)
        for (const FormatRow& row : family->rows)
            if (std::find(row.keys.begin(), row.keys.end(), key) != row.keys.end())
                return &row;
    return nullptr;
}

}  // namespace tavrel
