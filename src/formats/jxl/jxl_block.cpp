/*
 * Writes the header facts that jxl_file gathered as "JXL:" tags, then adds EXIF rows if the file
 * has an EXIF block. No pixels are decoded here, and an error from jxl_file leaves before any tag
 * is set.
 */
#include "formats/jxl/jxl_block.h"

#include "formats/image/image_block.h"
#include "formats/jxl/jxl_reader.h"
#include "readers/exif_reader.h"

#include <cstdio>
#include <vector>

namespace tavrel {

void jxl_block(FileContext& file, TagMap& tags)
{
    const JxlFile& jxl = jxl_file(file);
    tags.set("JXL:Width", std::to_string(jxl.width));
    tags.set("JXL:Height", std::to_string(jxl.height));
    // Non-zero exponent bits mark floating-point samples: 16 bits with 5 for the exponent give "16
    // (float)", 8 bits with none give "8".
    tags.set("JXL:BitsPerSample", std::to_string(jxl.bits_per_sample) + (jxl.exponent_bits ? " (float)" : ""));
    tags.set("JXL:ColorChannels", std::to_string(jxl.color_channels));
    tags.set("JXL:Alpha", jxl.alpha_bits ? "Yes" : "No");
    tags.set("JXL:Container", jxl.container ? "Yes" : "No (bare codestream)");
    tags.set("JXL:FrameCount", std::to_string(jxl.frames));
    tags.set("JXL:Animated", jxl.animated ? "Yes" : "No");
    if (jxl.animated) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f s", jxl.duration_seconds);
        tags.set("JXL:Duration", seconds);
        tags.set("JXL:Loops", jxl.loops == 0 ? "for ever" : std::to_string(jxl.loops));
    }
    if (jxl.jpeg_reconstruction)
        tags.set("JXL:JPEGReconstruction", "Yes");
    if (jxl.xmp_bytes)
        tags.set("JXL:XMP", std::to_string(jxl.xmp_bytes) + " bytes");
    if (jxl.exif.empty())
        return;
    // Declared outside the try, so a failed read still reaches exif_rows, with an empty list.
    std::vector<ExifTag> exif;
    try {
        exif = read_exif_block(jxl.exif);
    } catch (...) {
        // EXIF that cannot be read counts as none, as for other images.
        exif.clear();
    }
    exif_rows(exif, tags);
}

}  // namespace tavrel
