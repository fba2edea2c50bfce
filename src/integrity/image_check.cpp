#include "integrity/image_check.h"

#include "readers/image_reader.h"

namespace tavrel {

CheckOutcome check_image(const std::string& path)
{
    verify_image_structure(path);
    decode_image_strictly(path);
    return healthy("Image headers and pixel payload decompressed OK.");
}

}  // namespace tavrel
