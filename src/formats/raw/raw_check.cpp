#include "formats/raw/raw_check.h"

#include "core/content_file.h"
#include "formats/evidence.h"
#include "formats/raw/raw_reader.h"

namespace tavrel {

CheckOutcome check_raw(FileContext& file)
{
    { ContentFile refuse_special(file.path()); }
    const RawUnpack unpacked = raw_module().unpack(file.path());
    CheckOutcome outcome = healthy(unpacked.preview_checked
                                       ? "Camera raw data unpacked and embedded preview decoded OK."
                                       : "Camera raw data unpacked OK.");
    const std::string coverage = count_text(unpacked.pixels, "raw pixel", "raw pixels") + " unpacked";
    // Raw formats carry no checksum. Compressed raw data that decodes to its
    // end has its structure proved; plain samples prove nothing of the kind.
    if (unpacked.uncompressed)
        outcome.evidence = evidence(EvidenceLevel::structure, "uncompressed raw samples read to their end", coverage);
    else
        outcome.evidence =
            evidence(EvidenceLevel::decoded, "compressed raw data decoded; raw formats store no checksum", coverage);
    return outcome;
}

}  // namespace tavrel
