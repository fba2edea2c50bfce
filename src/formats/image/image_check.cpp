#include "formats/image/image_check.h"

#include "formats/image/image_evidence.h"
#include "readers/image_reader.h"

namespace tavrel {

CheckOutcome check_image(FileContext& file)
{
    const std::string& path = file.path();
    // The header read is the one the metadata block makes of the same file:
    // when it ran first, its result (or its failure) is taken as it is.
    file.shared<ImageHeader>([&] { return read_image_header(path); });
    CheckOutcome outcome = healthy("Image headers and pixel payload decompressed OK.");
    outcome.warning = decode_image_strictly(path, file.content_tap());
    outcome.evidence = image_evidence(path);
    return outcome;
}

}  // namespace tavrel
