#pragma once

#include "readers/ooxml_package.h"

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

private:
    OoxmlPackage package_;
    std::vector<std::string> sheet_names_;
    std::vector<std::string> sheet_parts_;  // parallel to sheet_names_
};

}  // namespace tavrel
