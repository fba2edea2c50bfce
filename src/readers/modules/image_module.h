#pragma once

#include "readers/image_reader.h"
#include "readers/strict_image_decoder.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What the image module, libtavrel-image.so, offers the readers library:
// everything that needs Qt Gui. Qt's image plug-ins, QImage, the scaling and
// PNG encoding of a preview and the GUI application an SVG drawing needs
// bring over twenty shared objects (X11, xcb, EGL, fontconfig, DBus...), so
// only an image pays for loading them. The readers do the byte-level work
// around these calls; Qt's side is quiet (its log is kept for the error
// texts) and stays with the limits set here.

namespace tavrel {

// `vet(format)` gets the format Qt told from the content, in lower case,
// before Qt reads anything more of the file: the place to refuse what would
// hurt the libraries under Qt's plug-ins. An exception from it ends the call.
using FormatCheck = std::function<void(const std::string& format)>;
// Calls a decoder with the `prepare(width, height)` that gives it the rows
// to write the whole image into.
using RgbaDecode = std::function<void(const std::function<RgbaRows(int width, int height)>& prepare)>;

struct ImageModule {
    // Qt's reading of a raster image's header: its size, format (upper
    // case), the colour mode of the pixel layout Qt would decode to, and as
    // info the frame count (animated or multi-image files) and the file's
    // text entries. Throws with Qt's message, and refuses SVG drawings,
    // files of no size and files Qt knows no format of.
    ImageHeader (*read_header)(const std::string& path, const FormatCheck& vet);
    // Decodes a whole file held in memory with Qt, any warning its plug-in
    // logs counting as failure; `vet` runs once the size has passed the
    // pixel limit, before any pixel is decoded.
    void (*decode_strictly)(std::string_view bytes, const FormatCheck& vet);
    // The preview's image fitted to the box (see read_preview_image), read
    // by Qt's plug-ins (an animation gives its first frame), or written by
    // `decode`; nothing when no image comes out.
    std::optional<PreviewImage> (*fit_read_by_qt)(const std::string& path, int box_width, int box_height,
                                                  bool encode_png);
    std::optional<PreviewImage> (*fit_rgba)(const RgbaDecode& decode, int box_width, int box_height,
                                            bool encode_png);
};

inline constexpr const char* IMAGE_MODULE_FILE = "libtavrel-image.so";
inline constexpr const char* IMAGE_MODULE_ENTRY = "tavrel_image_module";

}  // namespace tavrel

extern "C" const tavrel::ImageModule* tavrel_image_module();
