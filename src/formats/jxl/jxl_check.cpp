#include "formats/jxl/jxl_check.h"

#include "core/content_file.h"
#include "formats/evidence.h"
#include "formats/jxl/jxl_reader.h"

namespace tavrel {

CheckOutcome check_jxl(FileContext& file)
{
    { ContentFile refuse_special(file.path()); }
    const std::uint32_t frames = jxl_module().decode_all(file.path(), [](std::uint32_t) {});
    CheckOutcome outcome = healthy("JPEG XL codestream and every frame decoded OK.");
    // The codestream carries no checksum: a changed bit that still decodes
    // cannot be seen.
    outcome.evidence = evidence(EvidenceLevel::decoded, "every frame decoded; JPEG XL stores no checksum",
                                count_text(frames, "frame", "frames") + " decoded");
    return outcome;
}

}  // namespace tavrel
