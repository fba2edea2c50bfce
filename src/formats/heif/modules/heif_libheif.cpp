/*
 * Implements the HEIF module on libheif and exports it as a table of three functions. Each
 * function opens its own context, takes image handles from it and decodes through one helper that
 * caps the pixel count and turns strict decoding on. Errors passed to require leave as
 * std::runtime_error, and the unique_ptr aliases release contexts, handles and images when such an
 * exception passes. No state is kept between calls.
 */
#include "formats/heif/modules/heif_module.h"

#include <libheif/heif.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavrel {
namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;

// Turns a libheif error into an exception; a null or empty message becomes "libheif error".
void require(const heif_error& error)
{
    if (error.code == heif_error_Ok)
        return;
    // libheif ends some of its messages with a line break.
    std::string message = error.message && *error.message ? error.message : "libheif error";
    // Trailing breaks and spaces are cut so the text stays on one line when decode_all puts "Image
    // 2 of 5: " in front of it.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    throw std::runtime_error(message);
}

Context open_context(const std::string& path)
{
    Context context(heif_context_alloc());
    if (!context)
        throw std::bad_alloc();
    // A worker is one core's share: the decoders get no threads of their own.
    heif_context_set_max_decoding_threads(context.get(), 0);
    // This parses the container; pixels are decoded later, by decode.
    require(heif_context_read_from_file(context.get(), path.c_str(), nullptr));
    return context;
}

// The order of these ids becomes the order of HeifFile::images and the numbering in decode_all's
// messages. A count of zero or less gives an empty vector and skips the second call.
std::vector<heif_item_id> top_level_ids(heif_context* context)
{
    const int count = heif_context_get_number_of_top_level_images(context);
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count > 0 ? count : 0));
    if (!ids.empty())
        heif_context_get_list_of_top_level_image_IDs(context, ids.data(), count);
    return ids;
}

Handle handle_of(heif_context* context, heif_item_id id)
{
    heif_image_handle* handle = nullptr;
    // The raw pointer gets its owner once require has passed, so a failed call has no handle to
    // release.
    require(heif_context_get_image_handle(context, id, &handle));
    return Handle(handle);
}

// Pixels one image may have at most, as for every other image this program
// decodes: libheif alone lets a header ask for 32768 x 32768 (a gigapixel,
// gigabytes of planes) before a byte of it is checked.
constexpr std::uint64_t MAX_PIXELS = std::uint64_t{1} << 27;

// Undefined colour space and chroma keep the form the decoder delivers, which inspect needs to
// name the chroma; decode_primary_rgba asks for a conversion instead.
Image decode(heif_image_handle* handle, heif_colorspace space, heif_chroma chroma)
{
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    // Checked before decoding, so an oversized header costs no pixel memory. The factors are
    // widened to 64 bits first because their product can overflow an int. The limit itself is
    // accepted: 16384 x 8192 is exactly 2^27 and passes, 16384 x 8193 throws. Sizes of zero or
    // less skip this test and are left to the decoder.
    if (width > 0 && height > 0 &&
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > MAX_PIXELS)
        throw std::runtime_error("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels exceeds the decoding limit of " + std::to_string(MAX_PIXELS) +
                                 " pixels.");
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        throw std::bad_alloc();
    // A stream the decoder only works around is damage here, as a JPEG's
    // lost pixels are.
    options->strict_decoding = 1;
    heif_image* image = nullptr;
    require(heif_decode_image(handle, &image, space, chroma, options.get()));
    return Image(image);
}

const char* chroma_name(heif_chroma chroma)
{
    switch (chroma) {
    case heif_chroma_monochrome: return "monochrome";
    case heif_chroma_420: return "4:2:0";
    case heif_chroma_422: return "4:2:2";
    case heif_chroma_444: return "4:4:4";
    // Interleaved layouts share one name whatever their sample size or byte order.
    case heif_chroma_interleaved_RGB:
    case heif_chroma_interleaved_RRGGBB_BE:
    case heif_chroma_interleaved_RRGGBB_LE: return "RGB";
    case heif_chroma_interleaved_RGBA:
    case heif_chroma_interleaved_RRGGBBAA_BE:
    case heif_chroma_interleaved_RRGGBBAA_LE: return "RGBA";
    default: return "unknown";
    }
}

// Reads the first 12 bytes directly: a box size in 0 to 3, the type "ftyp" in 4 to 7, the brand in
// 8 to 11. A file that cannot be opened, is shorter, or starts with another box gives an empty
// brand, and heif_block then writes no brand row.
std::string major_brand(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    char head[12] = {};
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head || std::memcmp(head + 4, "ftyp", 4) != 0)
        return {};
    std::string brand(head + 8, 4);
    // Bytes outside printable ASCII become '?', so the result is four characters that can be shown
    // as they are.
    for (char& c : brand)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return brand;
}

std::string exif_of(heif_image_handle* handle)
{
    heif_item_id id = 0;
    // There is room for one id, so a second Exif block would not be looked at.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1)
        return {};
    const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
    // The block opens with the offset of the TIFF header after these four bytes.
    if (size < 4 || size > (std::size_t{64} << 20))
        return {};
    std::string bytes(size, '\0');
    require(heif_image_handle_get_metadata(handle, id, bytes.data()));
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The offset is big-endian and counts from the byte after itself. In a 20-byte block starting
    // 00 00 00 06, the offset 6 is within the 16 bytes that follow, so the result is the 10 bytes
    // from index 10 on.
    const std::uint32_t offset = (std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    // The subtraction cannot wrap, since size is at least 4 here. An offset equal to size - 4
    // passes and yields an empty string.
    if (offset > size - 4)
        return {};
    return bytes.substr(4 + offset);
}

HeifFile inspect(const std::string& path)
{
    const Context context = open_context(path);
    HeifFile file;
    file.brand = major_brand(path);
    heif_item_id primary = 0;
    // Fetched before the loop so that each image can be compared with it; a file without a primary
    // image throws here.
    require(heif_context_get_primary_image_ID(context.get(), &primary));
    for (const heif_item_id id : top_level_ids(context.get())) {
        const Handle handle = handle_of(context.get(), id);
        HeifImage image;
        image.id = id;
        image.width = heif_image_handle_get_width(handle.get());
        image.height = heif_image_handle_get_height(handle.get());
        image.luma_bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
        image.chroma_bits = heif_image_handle_get_chroma_bits_per_pixel(handle.get());
        image.alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
        image.primary = id == primary;
        file.images.push_back(image);
    }
    // The handles of the loop are gone by now, so the primary image gets a new one for its
    // profile, EXIF and decoding.
    const Handle handle = handle_of(context.get(), primary);
    switch (heif_image_handle_get_color_profile_type(handle.get())) {
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        // A profile that cannot be fetched is not an error: profile stays empty and the code
        // points stay -1. The structure belongs to this function once returned and needs libheif's
        // own free call.
        if (heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code == heif_error_Ok && nclx) {
            file.profile = "nclx";
            file.primaries = nclx->color_primaries;
            file.transfer = nclx->transfer_characteristics;
            file.matrix = nclx->matrix_coefficients;
            file.full_range = nclx->full_range_flag != 0;
            heif_nclx_color_profile_free(nclx);
        }
        break;
    }
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC:
        file.profile = "ICC";
        // Just the size is asked for; the profile bytes are not copied.
        file.icc_size = heif_image_handle_get_raw_color_profile_size(handle.get());
        break;
    default: break;
    }
    file.exif = exif_of(handle.get());
    // A failure here throws, so inspect returns a HeifFile only when the primary image decodes.
    const Image decoded = decode(handle.get(), heif_colorspace_undefined, heif_chroma_undefined);
    file.chroma = chroma_name(heif_image_get_chroma_format(decoded.get()));
    return file;
}

// Stops at the first image that fails. With three images and damage in the second, progress has
// seen (1, 3) and the exception reads "Image 2 of 3: " plus the cause.
void decode_all(const std::string& path, const std::function<void(int, int)>& progress)
{
    const Context context = open_context(path);
    const std::vector<heif_item_id> ids = top_level_ids(context.get());
    if (ids.empty())
        throw std::runtime_error("No image in the file");
    const int total = static_cast<int>(ids.size());
    for (int i = 0; i < total; ++i) {
        try {
            const Handle handle = handle_of(context.get(), ids[static_cast<std::size_t>(i)]);
            (void)decode(handle.get(), heif_colorspace_undefined, heif_chroma_undefined);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error("Image " + std::to_string(i + 1) + " of " + std::to_string(total) + ": " +
                                     error.what());
        }
        // Called outside the try block, so an exception from the callback is not relabelled as a
        // decoding error. An empty function is skipped.
        if (progress)
            progress(i + 1, total);
    }
}

void decode_primary_rgba(const std::string& path, const std::function<RgbaRows(int, int)>& prepare)
{
    const Context context = open_context(path);
    heif_image_handle* raw = nullptr;
    require(heif_context_get_primary_image_handle(context.get(), &raw));
    const Handle handle(raw);
    const Image image = decode(handle.get(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA);
    // The size is taken from the decoded image, since that is what the copy below reads.
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0)
        throw std::runtime_error("The primary image has no pixels");
    // The destination must have room for height rows of width * 4 bytes, each starting rows.stride
    // bytes after the last.
    const RgbaRows rows = prepare(width, height);
    // Copied row by row because the two strides may differ: at width 5, 20 bytes are copied per
    // row even if libheif pads its rows to 32.
    for (int y = 0; y < height; ++y)
        std::memcpy(rows.first_row + static_cast<std::size_t>(y) * rows.stride,
                    pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                    static_cast<std::size_t>(width) * 4);
}

// The order must match the members of HeifModule, as the initialisers are positional.
const HeifModule TABLE{inspect, decode_all, decode_primary_rgba};

}  // namespace
}  // namespace tavrel

// The loader is given this name as the string HEIF_MODULE_ENTRY, so C linkage keeps it unmangled
// and default visibility keeps it exported. The table has static storage and lasts as long as the
// module stays loaded.
extern "C" __attribute__((visibility("default"))) const tavrel::HeifModule* tavrel_heif_module()
{
    return &tavrel::TABLE;
}
