#pragma once

#include "formats/ooxml/ooxml_package.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {

// An OOXML workbook (xlsx, xlsm, xltx, xltm) opened read-only. Opening reads
// the package relationships and the workbook part only, never a sheet, so a
// workbook with huge sheets opens as fast as a small one.
class WorkbookReader {
public:
    explicit WorkbookReader(const std::string& path);

    // Worksheets and chart sheets, hidden or not, in workbook order.
    const std::vector<std::string>& sheet_names() const { return sheet_names_; }
    // The core-properties record, or nothing when the package has none.
    std::optional<CoreProperties> core_properties() const { return package_.core_properties(); }

    // The first `max_rows` rows of the first sheet in workbook order, read as
    // a stream that stops there. Each row holds its cells' cached values up to
    // its last cell, a gap before a cell as empty texts; a row the sheet
    // leaves out or writes without cells comes as an empty row, so the rows
    // stay numbered as in the sheet. A chart sheet has no rows.
    //
    // Value forms: shared and inline strings as written; numbers as the
    // cached value is written ("42", "3.25", "1E-3"); booleans "True" and
    // "False"; formula results and errors as cached ("#DIV/0!"); a number
    // whose cell style has a date format as "YYYY-MM-DD" (date-only formats),
    // "HH:MM:SS" (time-only formats, below one day) or "YYYY-MM-DD HH:MM:SS",
    // rounded to the second, in the workbook's 1900 or 1904 date system.
    std::vector<std::vector<std::string>> first_sheet_rows(std::size_t max_rows) const;

private:
    OoxmlPackage package_;
    std::vector<std::string> sheet_names_;
    std::vector<std::string> sheet_parts_;  // parallel to sheet_names_
    std::vector<PackageRelationship> relationships_;
    bool date1904_ = false;
};

}  // namespace tavrel
