#include "formats/heif/heif_check.h"

#include "core/content_file.h"
#include "formats/heif/heif_reader.h"

namespace tavrel {

CheckOutcome check_heif(FileContext& file)
{
    { ContentFile refuse_special(file.path()); }
    int images = 0;
    heif_module().decode_all(file.path(), [&](int done, int total) {
        images = total;
        file.report_progress(done, total, "images");
    });
    CheckOutcome outcome = healthy("HEIF container and every image decoded OK.");
    // HEVC and AV1 carry no checksum: a changed bit that still decodes
    // cannot be seen.
    outcome.evidence = evidence(EvidenceLevel::decoded, "every image decoded; HEVC and AV1 store no checksum",
                                images > 0 ? count_text(static_cast<std::uint64_t>(images), "image", "images") + " decoded"
                                           : std::string());
    return outcome;
}

}  // namespace tavrel
