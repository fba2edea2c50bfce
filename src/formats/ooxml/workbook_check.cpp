#include "formats/ooxml/workbook_check.h"

#include "formats/zip/zip_check.h"
#include "formats/ooxml/workbook_reader.h"

namespace tavrel {

CheckOutcome check_workbook(FileContext& file)
{
    // Every part's CRC and local header first: the workbook reader parses
    // only the parts it needs, so damage elsewhere would pass unseen.
    Evidence proved;
    std::string warning = test_zip_members(file, &proved, "part");
    const std::string& path = file.path();
    const WorkbookReader workbook(path);
    (void)workbook.sheet_names();
    CheckOutcome outcome = healthy("OpenXML ZIP container intact.");
    outcome.warning = std::move(warning);
    outcome.evidence = std::move(proved);
    return outcome;
}

}  // namespace tavrel
