#include "formats/heif/heif_check.h"

#include "core/content_file.h"
#include "formats/heif/heif_reader.h"

namespace tavrel {

CheckOutcome check_heif(FileContext& file)
{
    { ContentFile refuse_special(file.path()); }
    heif_module().decode_all(file.path(), [&](int done, int total) { file.report_progress(done, total, "images"); });
    return healthy("HEIF container and every image decoded OK.");
}

}  // namespace tavrel
