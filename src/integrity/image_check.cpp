#include "integrity/image_check.h"

#include "readers/image_reader.h"

namespace tavrel {

CheckOutcome check_image(FileContext& file)
{
    const std::string& path = file.path();
    verify_image_structure(path);
    decode_image_strictly(path);
    return healthy("Image headers and pixel payload decompressed OK.");
}

}  // namespace tavrel
