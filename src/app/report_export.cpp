/*
 * Turns a list of scanned files into report text, either one JSON line or one CSV row per file.
 * The CSV side picks a few tags from each entry's two maps, joins some of them into a single
 * properties cell and quotes fields as they are appended. Everything is built in one string, and a
 * tag that is absent becomes an empty cell, so each row has the same seven columns as the header.
 */
#include "app/report_export.h"

#include "core/report_line.h"

#include <array>
#include <string_view>

namespace tavrel {
namespace {

std::string value_of(const TagMap& tags, std::string_view key)
{
    const std::string* value = tags.find(key);
    return value ? *value : std::string();
}

// The first of `keys` that the map holds.
std::string first_of(const TagMap& tags, std::initializer_list<std::string_view> keys)
{
    // Presence decides, not content: a key held with an empty value still ends the search.
    for (const std::string_view key : keys)
        if (const std::string* value = tags.find(key))
            return *value;
    return {};
}

// The few facts that say most about a file of each family, as "Name=value"
// pairs in this order.
constexpr std::array<std::string_view, 15> MAIN_PROPERTIES{
    "Image:Width",       "Image:Height",        "Image:ColorMode",  "Composite:Duration",
    "Video:Resolution",  "Audio:SampleRate",    "Audio:Channels",
    "PDF:PageCount",     "PDF:Encrypted",       "Excel:SheetCount", "DOCX:ParagraphCount",
    "CSV:ColumnCount",   "JSON:RootType",       "TAR:MemberCount",  "ZIP:MemberCount",
};

// Keys the map lacks leave no gap: with only width and height present the result is
// "Image:Width=800; Image:Height=600", and with none of them it is empty.
std::string main_properties(const TagMap& tags)
{
    std::string text;
    for (const std::string_view key : MAIN_PROPERTIES) {
        const std::string* value = tags.find(key);
        if (!value)
            continue;
        if (!text.empty())
            text += "; ";
        text += key;
        text += '=';
        text += *value;
    }
    return text;
}

void append_csv_field(std::string& out, std::string_view field)
{
    // Only a comma, a quote or a line break forces quoting. Inside quotes each quote is doubled,
    // so a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void append_csv_row(std::string& out, std::initializer_list<std::string_view> fields)
{
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first)
            out += ',';
        first = false;
        append_csv_field(out, field);
    }
    out += "\r\n";
}

}  // namespace

ReportFormat report_format_for(const QString& file_name)
{
    return file_name.endsWith(".csv", Qt::CaseInsensitive) ? ReportFormat::Csv
                                                          : ReportFormat::JsonLines;
}

std::string report_text(const std::vector<ReportEntry>& entries, ReportFormat format)
{
    std::string out;
    if (format == ReportFormat::JsonLines) {
        for (const ReportEntry& entry : entries)
            append_report_line(out, entry.path, entry.metadata, entry.integrity);
        return out;
    }
    append_csv_row(out, {"path", "status", "error", "size", "size_bytes", "format", "properties"});
    for (const ReportEntry& entry : entries) {
        // A negative size leaves the cell empty, so that -1 doesn't enter a sum; a real size of 0
        // is still written as "0".
        const std::string bytes = entry.size_bytes < 0 ? std::string() : std::to_string(entry.size_bytes);
        // The row takes views of temporary strings. They live until the end of this full
        // statement, so the call must not be split into a stored list and a later append.
        append_csv_row(out, {entry.path, value_of(entry.integrity, "Scan:Status"),
                             value_of(entry.integrity, "Scan:ErrorMessage"),
                             value_of(entry.metadata, "File:FileSize"), bytes,
                             first_of(entry.metadata, {"Image:Format", "Codec:ContainerFormat",
                                                       "File:FileTypeExtension"}),
                             main_properties(entry.metadata)});
    }
    return out;
}

}  // namespace tavrel
