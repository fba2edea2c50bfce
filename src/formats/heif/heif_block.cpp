/*
 * Turns an inspected HEIF container into metadata rows. heif_block takes the shared HeifFile,
 * finds the primary image, and writes its rows followed by those of the colour profile. The EXIF
 * bytes go last through read_exif_block to exif_rows, the same function image_block ends in, so
 * both families show EXIF and position alike.
 */
#include "formats/heif/heif_block.h"

#include "formats/heif/heif_reader.h"
#include "formats/image/image_block.h"
#include "readers/exif_reader.h"

#include <string>
#include <vector>

namespace tavrel {

namespace {

// A chroma depth that is negative or equal to the luma depth is left out: 10 and 10 give "10",
// while 8 and 10 give "8 (chroma 10)".
std::string bit_depth_text(const HeifImage& image)
{
    if (image.luma_bits < 0)
        return "unknown";
    if (image.chroma_bits < 0 || image.chroma_bits == image.luma_bits)
        return std::to_string(image.luma_bits);
    return std::to_string(image.luma_bits) + " (chroma " + std::to_string(image.chroma_bits) + ")";
}

// The transfer characteristics that mean a high dynamic range.
std::string hdr_text(int transfer)
{
    switch (transfer) {
    case 16: return "PQ (SMPTE ST 2084)";
    case 18: return "HLG (ARIB STD-B67)";
    // Any other code, the unset -1 included, gives an empty string, which makes heif_block leave
    // out the HDR row.
    default: return {};
    }
}

}  // namespace

void heif_block(FileContext& file, TagMap& tags)
{
    const HeifFile& heif = heif_file(file);
    if (!heif.brand.empty())
        tags.set("HEIF:Brand", heif.brand);
    // The first image stands in when none is marked primary. The index counts from 0 and is shown
    // from 1, so index 2 among four images reads "3 of 4".
    std::size_t primary_at = 0;
    for (std::size_t i = 0; i < heif.images.size(); ++i)
        if (heif.images[i].primary)
            primary_at = i;
    if (!heif.images.empty()) {
        const HeifImage& primary = heif.images[primary_at];
        tags.set("HEIF:Width", std::to_string(primary.width));
        tags.set("HEIF:Height", std::to_string(primary.height));
        tags.set("HEIF:BitDepth", bit_depth_text(primary));
        tags.set("HEIF:Chroma", heif.chroma);
        tags.set("HEIF:Alpha", primary.alpha ? "Yes" : "No");
    }
    tags.set("HEIF:ImageCount", std::to_string(heif.images.size()));
    if (!heif.images.empty())
        tags.set("HEIF:PrimaryImage", std::to_string(primary_at + 1) + " of " + std::to_string(heif.images.size()));
    if (heif.profile == "nclx") {
        tags.set("HEIF:ColorProfile", "nclx: primaries " + std::to_string(heif.primaries) + ", transfer " +
                                          std::to_string(heif.transfer) + ", matrix " + std::to_string(heif.matrix) +
                                          (heif.full_range ? ", full range" : ", limited range"));
        if (const std::string hdr = hdr_text(heif.transfer); !hdr.empty())
            tags.set("HEIF:HDR", hdr);
    } else if (heif.profile == "ICC") {
        tags.set("HEIF:ColorProfile", "ICC, " + std::to_string(heif.icc_size) + " bytes");
    }
    if (heif.exif.empty())
        return;
    std::vector<ExifTag> exif;
    try {
        exif = read_exif_block(heif.exif);
    } catch (...) {
        // EXIF that cannot be read counts as none, as for other images.
        exif.clear();
    }
    exif_rows(exif, tags);
}

}  // namespace tavrel
