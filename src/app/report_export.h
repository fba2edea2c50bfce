#pragma once

#include "core/tag_map.h"

#include <QString>

#include <string>
#include <vector>

namespace tavrel {

// One listed file's cached results.
struct ReportEntry {
    std::string path;
    const TagMap& metadata;
    const TagMap& integrity;
};

enum class ReportFormat { JsonLines, Csv };

// A name ending in ".csv" (any letter case) asks for CSV; every other name
// for JSON lines.
ReportFormat report_format_for(const QString& file_name);

// JSON lines: the command line's report line per file. CSV: a header and one
// row per file with path, status, error message, size, format and the main
// properties, quoted where a field needs it.
std::string report_text(const std::vector<ReportEntry>& entries, ReportFormat format);

}  // namespace tavrel
