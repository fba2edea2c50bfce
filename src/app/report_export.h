#pragma once

#include "core/tag_map.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

// One listed file's cached results.
struct ReportEntry {
    std::string path;
    const TagMap& metadata;
    const TagMap& integrity;
    // The size in bytes when the file was scanned; -1 when nothing was there.
    std::int64_t size_bytes = -1;
};

enum class ReportFormat { JsonLines, Csv };

// A name ending in ".csv" (any letter case) asks for CSV; every other name
// for JSON lines.
ReportFormat report_format_for(const QString& file_name);

// JSON lines: the command line's report line per file. CSV: a header and one
// row per file with path, status, error message, size (as shown and in
// bytes, which a spreadsheet can add up), format and the main properties,
// quoted where a field needs it.
std::string report_text(const std::vector<ReportEntry>& entries, ReportFormat format);

}  // namespace tavrel
