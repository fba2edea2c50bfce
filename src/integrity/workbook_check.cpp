/*
 * Healthy here means that opening the workbook and listing its sheets threw nothing; the names are
 * dropped.
 */
#include "integrity/workbook_check.h"

#include "readers/workbook_reader.h"

namespace tavrel {

CheckOutcome check_workbook(FileContext& file)
{
    const std::string& path = file.path();
    const WorkbookReader workbook(path);
    (void)workbook.sheet_names();
    return healthy("OpenXML ZIP container intact.");
}

}  // namespace tavrel
