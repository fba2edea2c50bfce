#include "formats/ooxml/workbook_reader.h"

#include "readers/w3c_date_time.h"
#include "readers/xml_part_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace tavrel {
namespace {

bool ends_with(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Text kept for the rows at most: a sheet of huge cells is refused rather
// than exhausting memory.
constexpr std::size_t MAX_ROW_TEXT_BYTES = 64u * 1024 * 1024;
constexpr std::size_t MAX_COLUMNS = 16384;  // column XFD, the format's last

enum class DateForm { none, date, time, date_time };

// What a number format shows of a date: quoted text, escaped characters and
// bracketed colours or conditions do not count; "m" is a month unless the
// format shows hours or seconds, in which case it is taken for minutes.
DateForm classify_format(std::string_view code)
{
    bool date = false, time = false, month = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
        if (c == '"') {
            i = code.find('"', i + 1);
            if (i == std::string_view::npos)
                break;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const auto close = code.find(']', i);
            // [h], [mm] and [ss] are elapsed-time codes, not colours.
            const std::string_view inside = code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
            if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos)
                time = true;
            if (close == std::string_view::npos)
                break;
            i = close;
        } else if (c == 'y' || c == 'd') {
            date = true;
        } else if (c == 'h' || c == 's') {
            time = true;
        } else if (c == 'm') {
            month = true;
        }
    }
    if (month && !time)
        date = true;
    if (date)
        return time ? DateForm::date_time : DateForm::date;
    return time ? DateForm::time : DateForm::none;
}

DateForm builtin_format(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return DateForm::date;
    if (id == 22)
        return DateForm::date_time;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return DateForm::time;
    return DateForm::none;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(long long days, int& year, int& month, int& day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// A date serial in the workbook's date system shown in `form`; the value as
// written when it is no number or outside the years 1900 to 9999.
std::string date_text(const std::string& written, DateForm form, bool date1904)
{
    char* end = nullptr;
    const double written_serial = std::strtod(written.c_str(), &end);
    if (end == written.c_str() || *end != '\0' || !std::isfinite(written_serial) || written_serial < 0 ||
        written_serial >= 2958466)
        return written;
    double serial = written_serial;
    long long epoch_days;  // of day 0, counted from 1970-01-01
    if (date1904) {
        epoch_days = -24107;  // 1904-01-01
    } else {
        epoch_days = -25569;  // 1899-12-30; serials below 60 predate the phantom 1900-02-29
        if (serial < 60)
            serial += 1;
    }
    const long long total = std::llround(serial * 86400.0);
    const long long seconds = total % 86400;
    int year = 0, month = 0, day = 0;
    civil_from_days(epoch_days + total / 86400, year, month, day);
    char buffer[48];
    const int hour = static_cast<int>(seconds / 3600), minute = static_cast<int>(seconds / 60 % 60),
              second = static_cast<int>(seconds % 60);
    if (form == DateForm::time && written_serial < 1)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour, minute, second);
    else if (form == DateForm::date)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                      second);
    return buffer;
}

// "C5" -> 2; nothing for a reference without letters or past the last column.
std::optional<std::size_t> column_of(std::string_view reference)
{
    std::size_t column = 0, letters = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
        if (++letters > 3)
            return std::nullopt;
    }
    if (letters == 0 || column > MAX_COLUMNS)
        return std::nullopt;
    return column - 1;
}

std::optional<std::size_t> number_of(std::string_view text)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return static_cast<std::size_t>(std::stoul(std::string(text)));
}

// The "id" attribute in the relationships namespace, whatever its prefix.
std::string relationship_id(const QXmlStreamReader& reader)
{
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        if (attribute.name() == QLatin1StringView("id") && !attribute.namespaceUri().isEmpty())
            return attribute.value().toString().toStdString();
    return {};
}

bool is_true(const std::string& value) { return value == "1" || value == "true"; }

// A cell as the sheet stores it, before shared strings and styles are applied.
struct RawCell {
    std::size_t column = 0;
    std::string type;
    std::string value;       // <v>, or the text of an inline string
    std::size_t style = 0;
};

using RawRows = std::vector<std::vector<RawCell>>;

// Text kept for the first rows, the shared strings they use included, counted
// against one budget over every part read for them.
class RowTextBudget {
public:
    void spend(std::size_t bytes, const std::string& part)
    {
        spent_ += bytes;
        if (spent_ > MAX_ROW_TEXT_BYTES)
            throw std::runtime_error(part + ": the first rows hold more text than can be shown");
    }

private:
    std::size_t spent_ = 0;
};

// The first `max_rows` rows of a sheet part, cells as stored; rows the sheet
// leaves out come as empty rows.
RawRows read_raw_rows(const OoxmlPackage& package, const std::string& part, std::size_t max_rows,
                      RowTextBudget& budget)
{
    RawRows raw_rows;
    XmlPartStream xml(package.open_part(part), part);
    bool in_data = false, in_row = false, in_cell = false, in_value = false, in_inline = false;
    int phonetic_depth = 0;  // inside <rPh>, reading hints that are not the cell's text
    int text_depth = 0;      // inside a <t> of an inline string
    RawCell cell;
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
        const int depth = xml.depth();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 2 && xml.is_start("sheetData")) {
                in_data = true;
            } else if (in_data && depth == 3 && xml.is_start("row")) {
                // Rows the sheet leaves out are delivered empty.
                if (const auto number = number_of(xml.attribute("r")))
                    while (raw_rows.size() + 1 < *number && raw_rows.size() < max_rows)
                        raw_rows.emplace_back();
                if (raw_rows.size() >= max_rows)
                    break;
                raw_rows.emplace_back();
                in_row = true;
            } else if (in_row && depth == 4 && xml.is_start("c")) {
                const auto& row = raw_rows.back();
                const std::size_t next_column = row.empty() ? 0 : row.back().column + 1;
                const auto column = column_of(xml.attribute("r"));
                cell = RawCell{column && *column >= next_column ? *column : next_column, xml.attribute("t"), {},
                               number_of(xml.attribute("s")).value_or(0)};
                in_cell = cell.column < MAX_COLUMNS;
            } else if (in_cell && depth == 5 && xml.is_start("v")) {
                in_value = true;
            } else if (in_cell && depth == 5 && xml.is_start("is")) {
                in_inline = true;
            } else if (in_inline && xml.is_start("rPh") && phonetic_depth == 0) {
                phonetic_depth = depth;
            } else if (in_inline && phonetic_depth == 0 && xml.is_start("t")) {
                text_depth = depth;
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (in_value || (text_depth != 0 && depth == text_depth)) {
                const std::string text = xml.text();
                budget.spend(text.size(), part);
                cell.value += text;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == phonetic_depth)
                phonetic_depth = 0;
            if (depth == text_depth)
                text_depth = 0;
            if (in_value && depth == 5)
                in_value = false;
            else if (in_inline && depth == 5)
                in_inline = false;
            else if (in_cell && depth == 4) {
                raw_rows.back().push_back(std::move(cell));
                in_cell = false;
            } else if (in_row && depth == 3) {
                in_row = false;
                if (raw_rows.size() >= max_rows)
                    break;
            } else if (in_data && depth == 2)
                break;
        }
    }
    return raw_rows;
}

// The shared strings the rows name, by index, each empty until read.
std::map<std::size_t, std::string> shared_strings_named(const RawRows& raw_rows)
{
    std::map<std::size_t, std::string> shared;
    for (const auto& row : raw_rows)
        for (const auto& cell : row)
            if (cell.type == "s")
                if (const auto index = number_of(cell.value))
                    shared.emplace(*index, std::string());
    return shared;
}

// Fills in the wanted shared strings from their part, read only as far as
// the largest index wanted.
void read_shared_strings(const OoxmlPackage& package, const std::string& part,
                         std::map<std::size_t, std::string>& shared, RowTextBudget& budget)
{
    const std::size_t needed = shared.rbegin()->first;
    XmlPartStream xml(package.open_part(part), part);
    std::size_t index = 0;
    bool in_item = false;
    int phonetic_depth = 0, text_depth = 0;
    std::string* target = nullptr;
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
        if (token == QXmlStreamReader::StartElement && xml.depth() == 2 && xml.is_start("si")) {
            in_item = true;
            const auto wanted = shared.find(index);
            target = wanted == shared.end() ? nullptr : &wanted->second;
        } else if (token == QXmlStreamReader::StartElement && in_item && xml.is_start("rPh") &&
                   phonetic_depth == 0) {
            phonetic_depth = xml.depth();
        } else if (token == QXmlStreamReader::StartElement && in_item && phonetic_depth == 0 &&
                   xml.is_start("t")) {
            text_depth = xml.depth();
        } else if (token == QXmlStreamReader::Characters && target && text_depth != 0 &&
                   xml.depth() == text_depth) {
            // Counted with the rows' own text, before it is kept.
            budget.spend(static_cast<std::size_t>(xml.text_view().size()), part);
            *target += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.depth() == phonetic_depth)
                phonetic_depth = 0;
            if (xml.depth() == text_depth)
                text_depth = 0;
            if (in_item && xml.depth() == 2) {
                in_item = false;
                if (index++ == needed)
                    break;
            }
        }
    }
}

// The date form of each cell style (cellXfs), in style order.
std::vector<DateForm> read_style_forms(const OoxmlPackage& package, const std::string& part)
{
    std::vector<DateForm> style_forms;
    XmlPartStream xml(package.open_part(part), part);
    std::map<int, DateForm> custom;
    bool in_formats = false, in_cell_formats = false;
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
        const int depth = xml.depth();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 2)
                in_formats = xml.is_start("numFmts"), in_cell_formats = xml.is_start("cellXfs");
            else if (in_formats && depth == 3 && xml.is_start("numFmt")) {
                if (const auto id = number_of(xml.attribute("numFmtId")))
                    custom[static_cast<int>(*id)] = classify_format(xml.attribute("formatCode"));
            } else if (in_cell_formats && depth == 3 && xml.is_start("xf")) {
                const int id = static_cast<int>(number_of(xml.attribute("numFmtId")).value_or(0));
                const auto declared = custom.find(id);
                style_forms.push_back(declared != custom.end() ? declared->second : builtin_format(id));
            }
        } else if (token == QXmlStreamReader::EndElement && in_cell_formats && depth == 2) {
            break;
        }
    }
    return style_forms;
}

// A cell's value as shown: its shared string, boolean word or date text.
std::string cell_text(const RawCell& cell, const std::map<std::size_t, std::string>& shared,
                      const std::vector<DateForm>& style_forms, bool date1904)
{
    if (cell.type == "s") {
        const auto index = number_of(cell.value);
        const auto found = index ? shared.find(*index) : shared.end();
        return found == shared.end() ? std::string() : found->second;
    }
    if (cell.type == "b")
        return cell.value == "1" ? "True" : cell.value == "0" ? "False" : cell.value;
    if (cell.type == "d") {
        const auto parsed = parse_w3c_date_time(cell.value);
        return parsed ? date_time_text(*parsed) : cell.value;
    }
    if ((cell.type.empty() || cell.type == "n") && !cell.value.empty() && cell.style < style_forms.size() &&
        style_forms[cell.style] != DateForm::none)
        return date_text(cell.value, style_forms[cell.style], date1904);
    return cell.value;  // numbers, inline strings, formula strings and errors as cached
}

// The first relationship of the workbook part whose type ends in
// `type_tail` and whose target the package holds.
const PackageRelationship* related_part(const OoxmlPackage& package,
                                        const std::vector<PackageRelationship>& relationships,
                                        std::string_view type_tail)
{
    for (const auto& r : relationships)
        if (!r.external && ends_with(r.type, type_tail) && package.has_part(r.target))
            return &r;
    return nullptr;
}

}  // namespace

WorkbookReader::WorkbookReader(const std::string& path) : package_(path)
{
    const std::string& part = package_.main_part();
    XmlPartStream xml(package_.open_part(part), part);
    std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
    bool in_sheets = false;
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
        if (token == QXmlStreamReader::StartElement) {
            if (xml.depth() == 1 && !xml.is_start("workbook"))
                throw std::runtime_error("The package's main part " + part + " is not a workbook");
            if (xml.depth() == 2 && xml.is_start("workbookPr"))
                date1904_ = is_true(xml.attribute("date1904"));
            if (xml.depth() == 2 && xml.is_start("sheets"))
                in_sheets = true;
            if (in_sheets && xml.depth() == 3 && xml.is_start("sheet"))
                sheets.emplace_back(xml.attribute("name"), relationship_id(xml.reader()));
        } else if (token == QXmlStreamReader::EndElement && in_sheets && xml.depth() == 2) {
            break;  // nothing after the sheet list is needed
        }
    }

    relationships_ = package_.relationships_of(part);
    for (const auto& [name, id] : sheets) {
        // Captured by name: clang before 16 cannot capture a structured binding.
        const auto relationship = std::find_if(relationships_.begin(), relationships_.end(),
                                               [&sheet_id = id](const PackageRelationship& r) { return r.id == sheet_id; });
        if (relationship == relationships_.end() || relationship->external)
            throw std::runtime_error("Sheet \"" + name + "\" has no part in the package");
        if (!package_.has_part(relationship->target))
            throw std::runtime_error("Sheet \"" + name + "\": part " + relationship->target + " is missing");
        sheet_names_.push_back(name);
        sheet_parts_.push_back(relationship->target);
    }
}

std::vector<std::vector<std::string>> WorkbookReader::first_sheet_rows(std::size_t max_rows) const
{
    if (sheet_parts_.empty() || max_rows == 0)
        return {};

    // The rows first, keeping cells as stored; only then are the shared
    // strings they name and the styles they use looked up.
    RowTextBudget budget;
    const RawRows raw_rows = read_raw_rows(package_, sheet_parts_.front(), max_rows, budget);

    std::map<std::size_t, std::string> shared = shared_strings_named(raw_rows);
    if (!shared.empty())
        if (const auto* strings = related_part(package_, relationships_, "/sharedStrings"))
            read_shared_strings(package_, strings->target, shared, budget);

    std::vector<DateForm> style_forms;
    if (const auto* styles = related_part(package_, relationships_, "/styles"))
        style_forms = read_style_forms(package_, styles->target);

    std::vector<std::vector<std::string>> rows;
    rows.reserve(raw_rows.size());
    for (const auto& raw : raw_rows) {
        std::vector<std::string> row;
        for (const auto& cell : raw) {
            row.resize(cell.column);  // empty texts for the gap before it
            row.push_back(cell_text(cell, shared, style_forms, date1904_));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tavrel
